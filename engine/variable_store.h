#pragma once

// The script variables and the small expression language of the scripts: statements
// (assignment, increment, decrement), conditions and expressions over text values. Arithmetic
// and comparisons are rewritten into XPath 1.0 and evaluated with number(). Nothing here throws
// or logs for bad input: failures show as false, 0, "0" or the empty text.
//
// Each distinct statement, condition or expression is compiled once into a plan and each
// distinct XPath text once into a query, so a condition tested every frame is not parsed again.
// Main thread only (one store per thread at most uses a store's caches).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/variable_map.h"

namespace engine {

class VariableStore {
 public:
  VariableStore();
  ~VariableStore();
  VariableStore(const VariableStore&) = delete;
  VariableStore& operator=(const VariableStore&) = delete;

  VariableMap variables;
  // Consulted before `variables`, never written by scripts (owned items: id -> "1").
  VariableMap overrides;

  // Runs one assignment, increment or decrement; true if a variable was written.
  bool Execute(std::string_view statement);
  bool Compare(std::string_view condition);
  std::string Eval(std::string_view expression);
  int32_t EvalInt(std::string_view expression);
  std::string GetValue(std::string_view name) const;
  // Evaluates arithmetic whose names are already numbers.
  static int32_t Calculate(std::string_view arithmetic);

  // The 32-bit decimal value of a text (white space around and a sign allowed), else 0.
  static int32_t IntValue(std::string_view text);
  // XPath's double to a 32-bit integer: truncated, NaN 0, infinities INT_MIN, else clamped.
  static int32_t ToInt32(double value);

  // Read by the plans: `name`'s value without a copy, valid until the maps change.
  std::string_view ValueView(std::string_view name) const;

 private:
  struct Plans;
  std::unique_ptr<Plans> _plans;
};

}  // namespace engine
