// Guards the content manifest reader on a manifest of 5,000 assets (50 episodes of 10 chapters):
// ParseManifest + CollectAssets must take at most 1.5x pugixml's load_buffer of the same text
// alone (BM_ManifestLoadBuffer_Pugixml, the yardstick, measured in the same run; pugixml is linked
// statically, as everywhere in the project). BM_ManifestVisit_Pugixml shows why the reader does
// not go through a DOM: it loads with the options a DOM reading of the manifest would use and
// walks every node and attribute once in the library's usual loops, reading names and values and
// keeping nothing, and that alone costs more than the allowance.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "backend/client/content_manifest.h"
#include "bench/common/process_cpu.h"

namespace {

std::string Manifest() {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ContentManifest data=\"drama.bytes\"><episodes>";
  int asset = 0;
  for (int e = 0; e < 50; ++e) {
    text += "<Episode><assets><Asset hash=\"" + std::string(32, 'a') + "\" path=\"images/ep" + std::to_string(e) +
            ".png\"/></assets><chapters>";
    for (int c = 0; c < 10; ++c) {
      const std::string chapter = "ep" + std::to_string(e) + "/ch" + std::to_string(c);
      text += "<Chapter path=\"" + chapter + ".bytes\" canvas=\"" + chapter + ".scene\"><assets>";
      for (int a = 0; a < 10; ++a, ++asset) {
        text += "<Asset hash=\"" + std::to_string(1000000000 + asset) + "0123456789abcdef012345\" path=\"assets/" +
                chapter + "/" + std::to_string(a) + ".png\"/>";
      }
      text += "</assets><metrics><Metric k=\"choice_" + std::to_string(c) + "\" v=\"metric\"/></metrics></Chapter>";
    }
    text += "</chapters></Episode>";
  }
  return text + "</episodes></ContentManifest>";
}

void BM_ManifestParseAndCollect(benchmark::State& state) {
  const std::string text = Manifest();
  size_t assets = 0;
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    const auto manifest = backend::client::ContentManifest::ParseManifest(text);
    const auto collected = manifest->CollectAssets();
    assets = collected.size();
    benchmark::DoNotOptimize(collected);
  }
  state.counters["assets"] = static_cast<double>(assets);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The reading alone, for the breakdown.
void BM_ManifestParse(benchmark::State& state) {
  const std::string text = Manifest();
  for (auto _ : state) {
    const auto manifest = backend::client::ContentManifest::ParseManifest(text);
    benchmark::DoNotOptimize(manifest);
  }
}

void BM_ManifestLoadBuffer_Pugixml(benchmark::State& state) {
  const std::string text = Manifest();
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

size_t Visit(const pugi::xml_node& node) {
  size_t seen = 1;
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    seen += std::string_view(attribute.name()).size() + std::string_view(attribute.value()).size();
  }
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) seen += Visit(child);
  return seen;
}

void BM_ManifestVisit_Pugixml(benchmark::State& state) {
  const std::string text = Manifest();
  for (auto _ : state) {
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_escapes | pugi::parse_doctype, pugi::encoding_utf8);
    if (!result) state.SkipWithError("the manifest does not load");
    benchmark::DoNotOptimize(Visit(document));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_ManifestParseAndCollect);
BENCHMARK(BM_ManifestParse);
BENCHMARK(BM_ManifestLoadBuffer_Pugixml);
BENCHMARK(BM_ManifestVisit_Pugixml);
