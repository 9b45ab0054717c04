// Budget: a condition tested again with new values (every frame, as a story's variables change)
// stays within 1.5x of a precompiled pugixml query with the values bound as XPath variables, the
// same arithmetic the store evaluates. The store compiles each condition once and binds the
// values; it keeps the result of unchanged values, so every call here changes one.

#include <benchmark/benchmark.h>

#include "bench/common/process_cpu.h"
#include "bench/engine/interleaved_main.h"

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/variable_store.h"

namespace {

constexpr const char* Condition = "gold + bonus * 2 > 10";
constexpr int Values = 1000;

void Fill(engine::VariableStore& store) {
  for (int i = 0; i < 30; ++i) store.variables.insert_or_assign("flag" + std::to_string(i), std::to_string(i));
  store.variables.insert_or_assign("gold", "5");
  store.variables.insert_or_assign("bonus", "3");
}

// The texts a story would write, made before the timing starts.
std::vector<std::string> ValueTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < Values; ++i) texts.push_back(std::to_string(i - Values / 2));
  return texts;
}

void BM_CompareChangingValues(benchmark::State& state) {
  engine::VariableStore store;
  Fill(store);
  const std::vector<std::string> texts = ValueTexts();
  std::string& gold = store.variables.at("gold");
  size_t i = 0;
  int64_t passed = 0;
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    gold = texts[i];
    i = i + 1 == texts.size() ? 0 : i + 1;
    passed += store.Compare(Condition) ? 1 : 0;
  }
  benchmark::DoNotOptimize(passed);
  state.counters["passed"] = static_cast<double>(passed);
}
BENCHMARK(BM_CompareChangingValues)->Repetitions(12)->DisplayAggregatesOnly(true);

// The yardstick: the query compiled once, the values bound as numbers on every call.
void BM_PrecompiledXPathWithVariables(benchmark::State& state) {
  pugi::xml_document document;
  document.load_string("<r/>");
  pugi::xpath_variable_set variables;
  pugi::xpath_variable* gold = variables.add("gold", pugi::xpath_type_number);
  pugi::xpath_variable* bonus = variables.add("bonus", pugi::xpath_type_number);
  const pugi::xpath_query query("number($gold + $bonus * 2 > 10)", &variables);
  int i = 0;
  int64_t passed = 0;
  const bench_cpu::ProcessCpu processCpu(state);
  for (auto _ : state) {
    gold->set(static_cast<double>(i - Values / 2));
    bonus->set(3.0);
    i = i + 1 == Values ? 0 : i + 1;
    passed += query.evaluate_number(document) > 0.0 ? 1 : 0;
  }
  benchmark::DoNotOptimize(passed);
  state.counters["passed"] = static_cast<double>(passed);
}
BENCHMARK(BM_PrecompiledXPathWithVariables)->Repetitions(12)->DisplayAggregatesOnly(true);

// For contrast: the rewritten text with the values in it, parsed on every call.
void BM_ParsedEveryTime(benchmark::State& state) {
  pugi::xml_document document;
  document.load_string("<r/>");
  int i = 0;
  int64_t passed = 0;
  std::string text;
  for (auto _ : state) {
    text = "number(" + std::to_string(i - Values / 2) + "  +  3  *  2 > 10)";
    i = i + 1 == Values ? 0 : i + 1;
    const pugi::xpath_query query(text.c_str());
    passed += query.evaluate_number(document) > 0.0 ? 1 : 0;
  }
  benchmark::DoNotOptimize(passed);
}
BENCHMARK(BM_ParsedEveryTime)->Repetitions(12)->DisplayAggregatesOnly(true);

}  // namespace
