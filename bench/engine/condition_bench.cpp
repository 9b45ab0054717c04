// Budget: testing a typical condition through the variable store stays within 1.5x of evaluating
// the already compiled XPath query of its rewritten form, so a condition checked every frame is
// not parsed again. BM_Compare repeats it with unchanged values (the store reuses the last
// result); BM_CompareChangingValues changes a value on every call, so each call evaluates.

#include <benchmark/benchmark.h>

#include "bench/engine/interleaved_main.h"

#include <string>

#include <pugixml.hpp>

#include "engine/variable_store.h"

namespace {

constexpr const char* Condition = "gold + bonus * 2 > 10";

void Fill(engine::VariableStore& store) {
  for (int i = 0; i < 30; ++i) store.variables.insert_or_assign("flag" + std::to_string(i), std::to_string(i));
  store.variables.insert_or_assign("gold", "5");
  store.variables.insert_or_assign("bonus", "3");
}

void BM_Compare(benchmark::State& state) {
  engine::VariableStore store;
  Fill(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.Compare(Condition));
}
BENCHMARK(BM_Compare)->Repetitions(12)->ReportAggregatesOnly(true);

void BM_CompareChangingValues(benchmark::State& state) {
  engine::VariableStore store;
  Fill(store);
  std::string& gold = store.variables.at("gold");
  bool odd = false;
  for (auto _ : state) {
    gold[0] = (odd = !odd) ? '5' : '6';  // two texts, each compiled once
    benchmark::DoNotOptimize(store.Compare(Condition));
  }
}
BENCHMARK(BM_CompareChangingValues)->Repetitions(12)->ReportAggregatesOnly(true);

void BM_PrecompiledXPath(benchmark::State& state) {
  pugi::xml_document document;
  document.load_string("<r/>");
  // What the store evaluates for the condition above with gold 5 and bonus 3.
  const pugi::xpath_query query("number(5  +  3  *  2 > 10)");
  for (auto _ : state) benchmark::DoNotOptimize(query.evaluate_number(document) > 0.0);
}
BENCHMARK(BM_PrecompiledXPath)->Repetitions(12)->ReportAggregatesOnly(true);

// For contrast: the same condition parsed on every call.
void BM_ParsedEveryTime(benchmark::State& state) {
  pugi::xml_document document;
  document.load_string("<r/>");
  for (auto _ : state) {
    const pugi::xpath_query query("number(5  +  3  *  2 > 10)");
    benchmark::DoNotOptimize(query.evaluate_number(document) > 0.0);
  }
}
BENCHMARK(BM_ParsedEveryTime)->Repetitions(12)->ReportAggregatesOnly(true);

}  // namespace
