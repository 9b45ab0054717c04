// Parsing story texts with tags and breaking Japanese lines, over 10,000 lines of mixed text; the
// per-line cost is what a screen of text pays.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commands/markup_text.h"
#include "commands/text_formatter.h"

namespace {

// Makes a fixed set of lines from six samples and times two text steps over it. The parsing
// benchmark builds a MarkupText per line and asks for half of its visible text; the breaking
// benchmark strips the tags before its timed loop, so that it measures line breaking alone.
std::vector<std::string> MixedLines() {
  const char* latin[] = {"<b>Mia</b> looked at the <color=#ff0000ff>red</color> door and sighed.",
                         "\"Are you coming?\" <i>she asked</i>, <size=40>quietly</size>.",
                         "Nothing but rain... and the <color=#8080ffff>blue</color> light."};
  const char* japanese[] = {"<color=#ff0000ff>今日は</color>とても良い天気ですね。散歩に行きましょうか？",
                            "「<b>待って</b>！」と彼女は叫んだ……でも、誰もいなかった。",
                            "ちょっと<i>休憩</i>しよう。ずっと歩きっぱなしだったから、足が痛いんだ。"};
  std::vector<std::string> lines;
  lines.reserve(10000);
  // The scripts alternate and the samples repeat every six lines: japanese 0, latin 1, japanese 2,
  // latin 0, japanese 1, latin 2. All six are used equally often, give or take one.
  for (int i = 0; i < 10000; ++i) lines.emplace_back(i % 2 ? latin[i % 3] : japanese[i % 3]);
  return lines;
}

void BM_MarkupParse(benchmark::State& state) {
  const std::vector<std::string> lines = MixedLines();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      commands::MarkupText text(line);
      benchmark::DoNotOptimize(text.VisibleLength());
      // The cut is taken in visible characters, rounded down: a length of 11 asks for 5.
      std::string typed = text.GetTypedText(text.VisibleLength() / 2);
      benchmark::DoNotOptimize(typed);
    }
  }
  // Counting lines rather than passes makes the reported rate lines per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_MarkupParse)->Unit(benchmark::kMillisecond);

void BM_BreakLines(benchmark::State& state) {
  std::vector<std::string> plain;
  for (const std::string& line : MixedLines()) plain.push_back(commands::MarkupText(line).GetPlainText());
  for (auto _ : state) {
    for (const std::string& line : plain) {
      std::string broken = commands::TextFormatter::BreakLines(line, 18);
      benchmark::DoNotOptimize(broken);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_BreakLines)->Unit(benchmark::kMillisecond);

}  // namespace
