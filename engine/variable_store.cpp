#include "engine/variable_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <pugixml.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/unicode.h"
#include "platform/out_of_memory.h"

namespace engine {

namespace {

constexpr size_t CacheLimit = 1024;  // per cache; a full cache starts again from empty
constexpr std::string_view OperatorChars = "*+-/%|&()";

// ---- texts ----

bool IsWhiteSpace(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

std::string_view TrimStart(std::string_view text) {
  int32_t i = 0;
  const int32_t length = static_cast<int32_t>(text.size());
  while (i < length) {
    int32_t next = i;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !IsWhiteSpace(c)) break;
    i = next;
  }
  return text.substr(static_cast<size_t>(i));
}

std::string_view TrimEnd(std::string_view text) {
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(text.data(), 0, previous, c);
    if (c < 0 || !IsWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(0, static_cast<size_t>(end));
}

std::string_view Trim(std::string_view text) { return TrimEnd(TrimStart(text)); }

// Every UTF-16 unit is a Unicode number (Nd, Nl or No); surrogates are not.
bool IsNumeric(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c < '0' || c > '9') return false;
  }
  if (ascii) return true;
  for (char16_t unit : platform::Utf8ToUtf16(text)) {
    const int8_t type = u_charType(unit);
    if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) return false;
  }
  return true;
}

// Characters that end an XPath token whatever stands beside them.
bool Separates(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '(':
    case ')':
    case '=':
    case '!':
    case '<':
    case '>':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '|':
    case '&':
      return true;
    default:
      return false;
  }
}

// Characters that, standing before a value, are always an operator or an opening parenthesis:
// a minus after them is a negation. ('*', '/' and '%' are not: XPath may read '*', "div" and
// "mod" as names.)
bool IsOperatorBefore(char c) {
  switch (c) {
    case '(':
    case '+':
    case '-':
    case '=':
    case '!':
    case '<':
    case '>':
    case '|':
    case '&':
      return true;
    default:
      return false;
  }
}

bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (;;) {
    const size_t found = text.find(from, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at));
    out.append(to);
    at = found + from.size();
  }
  out.append(text.substr(at));
  return out;
}

long Position(size_t found) { return found == std::string_view::npos ? -1 : static_cast<long>(found); }

// The arithmetic rewrite: spaces around + - *, '/' as div and '%' as mod.
void AppendRewritten(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '+':
      case '-':
      case '*':
        out.push_back(' ');
        out.push_back(c);
        out.push_back(' ');
        break;
      case '/':
        out.append(" div ");
        break;
      case '%':
        out.append(" mod ");
        break;
      default:
        out.push_back(c);
    }
  }
}

void AppendInt(std::string& out, int64_t value) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  uint64_t v = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) out.push_back('-');
  while (n > 0) out.push_back(digits[--n]);
}

std::string IntText(int32_t value) {
  std::string text;
  AppendInt(text, value);
  return text;
}

// IntValue, with the common short run of digits taken at once.
inline int32_t ParseInt(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (!digits.empty() && digits.size() <= 9) {
    int32_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return VariableStore::IntValue(text);
      value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
  }
  return VariableStore::IntValue(text);
}

bool IsEquals(std::string_view a, std::string_view b) {
  return a == b || (a.empty() && b == "0") || (b.empty() && a == "0");
}

// ---- compiled XPath ----

// A NUL is no XPath character, and the query would end at it: such a text is rejected.
bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

struct Query {
  std::optional<pugi::xpath_query> query;  // none: the evaluator rejected the text
};
using QueryPtr = std::shared_ptr<const Query>;

class QueryCache {
 public:
  QueryCache() { _document.load_string("<r/>"); }

  QueryPtr Get(const std::string& text) {
    auto found = _queries.find(text);
    if (found != _queries.end()) return found->second;
    if (_queries.size() >= CacheLimit) _queries.clear();
    auto made = std::make_shared<Query>();
    try {
      if (!HoldsNul(text)) made->query.emplace(text.c_str());
    } catch (...) {
      platform::RethrowOutOfMemory();
      made->query.reset();  // syntax or type error
    }
    QueryPtr shared = std::move(made);
    _queries.emplace(text, shared);
    return shared;
  }

  int32_t Evaluate(const Query& query) const {
    if (!query.query) return 0;
    return Evaluate(*query.query);
  }
  int32_t Evaluate(const pugi::xpath_query& query) const {
    try {
      return VariableStore::ToInt32(query.evaluate_number(_document));
    } catch (...) {
      platform::RethrowOutOfMemory();
      return 0;
    }
  }

 private:
  pugi::xml_document _document;
  std::unordered_map<std::string, QueryPtr, TextHash, std::equal_to<>> _queries;
};

// What running a plan needs: the store and its compiled queries.
struct Context {
  const VariableStore& store;
  QueryCache& queries;
};

// ---- plans ----

// Arithmetic with its identifiers pulled out: the XPath text is the rewritten literal parts with
// each identifier's integer value between them. It is compiled once per pattern of signs, with
// the values bound as XPath variables ($v0, $v1, ...), so new values need no new query. Bound
// values read as their text would only where that text is a token of its own: a name inside a
// string literal ("(\"a\" = \"a\")"), or against a character that would join its value into a
// longer number or name ("2a" with a = 5 reads 25), makes the plan compile the text with the
// values in it instead, one query per value combination; such a plan keeps its last values and
// their result, as the evaluation depends on nothing else.
// Where each name's value lives is kept too, and looked up again only after names were added to
// or removed from the maps.
struct IntPlan {
  static constexpr std::string_view Call = "number(";
  struct Name {
    std::string name;
    const std::string* value = nullptr;  // in overrides or variables; null when absent
    bool signs = false;                   // bound as its magnitude, its minus in the query's text
    uint64_t overridesVersion = 0;
    uint64_t variablesVersion = 0;
  };

  std::vector<std::string> parts;  // rewritten, one more than names
  std::vector<Name> names;
  std::vector<int32_t> lastValues;
  bool evaluated = false;
  QueryPtr lastQuery;
  int32_t lastResult = 0;
  std::string scratch;
  bool bindable = true;
  // Parentheses that close as they open: the text parses alone exactly when it parses inside
  // number(...), and evaluating it as a number is what number() does, so bound queries leave
  // that call out.
  bool balanced = true;
  struct BoundForm {
    uint64_t negatives = 0;                  // bit k: names[k]'s value is below 0
    std::optional<pugi::xpath_query> query;  // none: the evaluator rejected the text
  };
  static constexpr size_t FormLimit = 16;  // a full list starts again from empty
  std::unique_ptr<pugi::xpath_variable_set> bindings;  // made on the first run of a bindable plan
  std::vector<pugi::xpath_variable*> slots;
  std::vector<BoundForm> forms;
  size_t lastForm = 0;

  explicit IntPlan(std::string_view expression) {
    std::string part(Call);
    char quote = 0;     // the quote of the XPath literal the scan is in
    char before = '(';  // the last character before the scan that is no XPath white space
    long depth = 0;     // of parentheses outside literals
    size_t i = 0;
    while (i < expression.size()) {
      if (!IsIdentifierStart(expression[i])) {
        // Identifiers start at any letter, also right after digits ("2a"), as a pattern search would.
        const size_t start = i;
        for (; i < expression.size() && !IsIdentifierStart(expression[i]); ++i) {
          const char c = expression[i];
          if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
          } else if (c == quote) {
            quote = 0;
          }
          if (c != ' ' && c != '\t' && c != '\n' && c != '\r') before = c;
          if (quote == 0 && c == '(') ++depth;
          if (quote == 0 && c == ')' && --depth < 0) balanced = false;
        }
        AppendRewritten(part, expression.substr(start, i - start));
        continue;
      }
      const size_t start = i;
      while (i < expression.size() && IsIdentifierPart(expression[i])) ++i;
      std::string_view name = expression.substr(start, i - start);
      // A value bound as a variable reads as its text would only where that text stands as a
      // token of its own: not inside a string literal, and not against a character that would
      // join it into a longer number or name ("2a", "a.5", "\u00e9a").
      if (quote != 0 || (start > 0 && !Separates(expression[start - 1])) ||
          (i < expression.size() && !Separates(expression[i])))
        bindable = false;
      const char previous = before;
      before = 'a';  // an operand
      if (name == "true" || name == "True" || name == "TRUE") {
        part.push_back('1');
        continue;
      }
      parts.push_back(std::move(part));
      part.clear();
      names.push_back(Name{std::string(name)});
      // After an operand a negative value's minus subtracts; after an operator it negates,
      // as a signed bound value does.
      names.back().signs = !IsOperatorBefore(previous);
    }
    part.push_back(')');
    parts.push_back(std::move(part));
    lastValues.resize(names.size());
    if (names.size() > 64) bindable = false;  // one sign bit each
    balanced = balanced && depth == 0 && quote == 0;
  }

  static std::string_view ValueOf(Name& name, const VariableStore& store, uint64_t overrides, uint64_t variables) {
    if (name.overridesVersion != overrides || name.variablesVersion != variables) [[unlikely]] {
      name.value = nullptr;
      if (auto found = store.overrides.find(name.name); found != store.overrides.end()) {
        name.value = &found->second;
      } else if (auto value = store.variables.find(name.name); value != store.variables.end()) {
        name.value = &value->second;
      }
      name.overridesVersion = overrides;
      name.variablesVersion = variables;
    }
    return name.value ? std::string_view(*name.value) : std::string_view();
  }

  // The query for one pattern of signs: a negative value reads " - N" in the substituted text,
  // a minus that an operand before it turns into a subtraction ("a b" with b = -6 is a - 6), so
  // for such names the query keeps that minus in its text and binds only N.
  const pugi::xpath_query* BoundQuery(uint64_t negatives) {
    if (lastForm < forms.size() && forms[lastForm].negatives == negatives) [[likely]]
      return forms[lastForm].query ? &*forms[lastForm].query : nullptr;
    size_t found = 0;
    while (found < forms.size() && forms[found].negatives != negatives) ++found;
    if (found == forms.size()) {
      if (forms.size() >= FormLimit) forms.clear();
      std::string text;
      for (size_t k = 0; k < names.size(); ++k)
        text.append(parts[k]).append((negatives >> k) & 1 ? " - $v" : " $v").append(std::to_string(k)).append(" ");
      text.append(parts.back());
      if (balanced) text = text.substr(Call.size(), text.size() - Call.size() - 1);
      BoundForm& form = forms.emplace_back();
      form.negatives = negatives;
      try {
        if (!HoldsNul(text)) form.query.emplace(text.c_str(), bindings.get());
      } catch (...) {
        platform::RethrowOutOfMemory();
        form.query.reset();  // syntax or type error, whatever the values
      }
      found = forms.size() - 1;
    }
    lastForm = found;
    return forms[found].query ? &*forms[found].query : nullptr;
  }

  int32_t Run(const Context& context) {
    const uint64_t overrides = context.store.overrides.KeyVersion();
    const uint64_t variables = context.store.variables.KeyVersion();
    if (bindable) [[likely]] {
      if (!bindings) [[unlikely]] {
        bindings = std::make_unique<pugi::xpath_variable_set>();
        for (size_t k = 0; k < names.size(); ++k)
          slots.push_back(bindings->add(("v" + std::to_string(k)).c_str(), pugi::xpath_type_number));
      }
      // Only values that changed are bound again.
      uint64_t negatives = 0;
      for (size_t k = 0; k < names.size(); ++k) {
        const int32_t value = ParseInt(ValueOf(names[k], context.store, overrides, variables));
        const bool negative = value < 0 && names[k].signs;
        negatives |= static_cast<uint64_t>(negative) << k;
        if (value != lastValues[k] || !evaluated) [[unlikely]] {
          lastValues[k] = value;
          slots[k]->set(negative ? -static_cast<double>(value) : static_cast<double>(value));
        }
      }
      evaluated = true;
      const pugi::xpath_query* query = BoundQuery(negatives);
      return query ? context.queries.Evaluate(*query) : 0;
    }
    bool same = evaluated;
    for (size_t k = 0; k < names.size(); ++k) {
      const int32_t value = ParseInt(ValueOf(names[k], context.store, overrides, variables));
      if (lastValues[k] != value) {
        lastValues[k] = value;
        same = false;
      }
    }
    if (same) return lastResult;
    evaluated = true;
    {
      scratch.clear();
      for (size_t k = 0; k < names.size(); ++k) {
        scratch.append(parts[k]);
        const int32_t value = lastValues[k];
        // The rewrite that a substituted text would get: "-5" reads " - 5".
        if (value < 0) {
          scratch.append(" - ");
          AppendInt(scratch, -static_cast<int64_t>(value));
        } else {
          AppendInt(scratch, value);
        }
      }
      scratch.append(parts.back());
      lastQuery = context.queries.Get(scratch);
    }
    lastResult = context.queries.Evaluate(*lastQuery);
    return lastResult;
  }
};

// One piece of an expression that holds no concatenation.
struct EvalLeaf {
  enum Kind : uint8_t { Literal, Name, Arithmetic } kind = Literal;
  std::string text;
  std::unique_ptr<IntPlan> arithmetic;
};

struct EvalPlan {
  std::vector<EvalLeaf> leaves;  // their values, concatenated

  std::string Run(const Context& context) const {
    if (leaves.size() == 1) return RunLeaf(leaves.front(), context);
    std::string out;
    for (const EvalLeaf& leaf : leaves) out.append(RunLeaf(leaf, context));
    return out;
  }

  static std::string RunLeaf(const EvalLeaf& leaf, const Context& context) {
    switch (leaf.kind) {
      case EvalLeaf::Literal:
        return leaf.text;
      case EvalLeaf::Name:
        return std::string(context.store.ValueView(leaf.text));
      case EvalLeaf::Arithmetic:
        return IntText(leaf.arithmetic->Run(context));
    }
    return {};
  }
};

EvalLeaf CompileLeaf(std::string_view text) {
  EvalLeaf leaf;
  text = Trim(text);
  if (!text.empty() && text.front() == '"' && text.back() == '"') {
    if (text.size() >= 2) leaf.text = ReplaceAll(text.substr(1, text.size() - 2), "\\\"", "\"");
    return leaf;
  }
  if (text.find_first_of(OperatorChars) != std::string_view::npos) {
    leaf.kind = EvalLeaf::Arithmetic;
    leaf.arithmetic = std::make_unique<IntPlan>(text);
    return leaf;
  }
  if (IsNumeric(text)) {
    leaf.text.assign(text);
    return leaf;
  }
  leaf.kind = EvalLeaf::Name;
  leaf.text.assign(text);
  return leaf;
}

// Splits at each ".." outside quoted text; the part after it is an expression of its own.
std::unique_ptr<EvalPlan> CompileEval(std::string_view expression) {
  auto plan = std::make_unique<EvalPlan>();
  for (;;) {
    if (expression.empty()) {
      plan->leaves.push_back(EvalLeaf{});
      return plan;
    }
    const std::string_view text = Trim(expression);
    // Quote parity of the prefix, counting quotes not preceded by a backslash.
    bool inQuotes = false;
    size_t counted = 0;
    size_t search = 0;
    size_t split = std::string_view::npos;
    for (;;) {
      const size_t found = text.find("..", search);
      if (found == std::string_view::npos) break;
      for (; counted < found; ++counted)
        if (text[counted] == '"' && (counted == 0 || text[counted - 1] != '\\')) inQuotes = !inQuotes;
      if (!inQuotes) {
        split = found;
        break;
      }
      search = found + 2;
    }
    if (split == std::string_view::npos) {
      plan->leaves.push_back(CompileLeaf(text));
      return plan;
    }
    plan->leaves.push_back(CompileLeaf(text.substr(0, split)));
    expression = text.substr(split + 2);
  }
}

struct CondPlan {
  enum StepKind : uint8_t { Or, And };
  struct Step {
    StepKind kind;
    std::unique_ptr<CondPlan> left;
  };
  enum EndKind : uint8_t { False, Math, Equals, NotEquals };

  std::vector<Step> steps;
  EndKind end = False;
  std::unique_ptr<IntPlan> math;
  std::unique_ptr<EvalPlan> a;
  std::unique_ptr<EvalPlan> b;

  bool Run(const Context& context) const {
    for (const Step& step : steps) {
      const bool left = step.left->Run(context);
      if (step.kind == Or && left) return true;
      if (step.kind == And && !left) return false;
    }
    switch (end) {
      case False:
        return false;
      case Math:
        return math->Run(context) > 0;
      case Equals:
        return IsEquals(a->Run(context), b->Run(context));
      case NotEquals:
        return !IsEquals(a->Run(context), b->Run(context));
    }
    return false;
  }
};

std::unique_ptr<IntPlan> CompileMath(std::string_view text) {
  const std::string rewritten = ReplaceAll(ReplaceAll(ReplaceAll(text, "||", "+"), "&&", "*"), "==", "=");
  return std::make_unique<IntPlan>(rewritten);
}

// "||" binds loosest, then "&&", then one equality test; the right side is walked in a loop, and
// the left side of an operator holds no operator of its kind, so nesting stays shallow.
std::unique_ptr<CondPlan> CompileCondition(std::string_view text) {
  auto plan = std::make_unique<CondPlan>();
  for (;;) {
    if (text.empty()) {
      plan->end = CondPlan::False;
      return plan;
    }
    if (text.find('(') != std::string_view::npos && text.find('"') == std::string_view::npos) {
      plan->end = CondPlan::Math;
      plan->math = CompileMath(text);
      return plan;
    }
    const long orAt = Position(text.find("||"));
    if (orAt >= 1) {
      plan->steps.push_back({CondPlan::Or, CompileCondition(text.substr(0, static_cast<size_t>(orAt)))});
      text = text.substr(static_cast<size_t>(orAt) + 2);
      continue;
    }
    const long andAt = Position(text.find("&&"));
    if (andAt >= 1) {
      plan->steps.push_back({CondPlan::And, CompileCondition(text.substr(0, static_cast<size_t>(andAt)))});
      text = text.substr(static_cast<size_t>(andAt) + 2);
      continue;
    }
    const long e = Position(text.find("=="));
    const long n = Position(text.find("!="));
    if (e >= 1 || n >= 1) {
      const bool notEquals = e < 1 || (n >= 0 && n < e);
      const size_t at = static_cast<size_t>(notEquals ? n : e);
      plan->end = notEquals ? CondPlan::NotEquals : CondPlan::Equals;
      plan->a = CompileEval(text.substr(0, at));
      plan->b = CompileEval(text.substr(at + 2));
      return plan;
    }
    plan->end = CondPlan::Math;
    plan->math = CompileMath(text);
    return plan;
  }
}

// Texts compared eight bytes at a time: a condition's text is short, and a call to memcmp costs
// more than the comparison.
inline bool SameText(std::string_view a, std::string_view b) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  if (size < 8) return a == b;
  const auto word = [](const char* at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  size_t at = 0;
  for (; at + 8 <= size; at += 8)
    if (word(a.data() + at) != word(b.data() + at)) return false;
  return at == size || word(a.data() + size - 8) == word(b.data() + size - 8);
}

// Compiled plans by their text. Callers mostly pass the same text object again and again (a
// command's condition), so a few recent texts are found by address first, confirmed by content.
template <class Plan>
class PlanCache {
 public:
  template <class Compile>
  Plan& Get(std::string_view text, Compile compile) {
    Recent& recent = _recent[(reinterpret_cast<uintptr_t>(text.data()) >> 3) % RecentCount];
    if (recent.plan && recent.data == text.data() && SameText(recent.text, text)) [[likely]] return *recent.plan;
    Plan* plan = nullptr;
    if (auto found = _plans.find(text); found != _plans.end()) {
      plan = found->second.get();
    } else {
      if (_plans.size() >= CacheLimit) {
        _plans.clear();
        for (Recent& r : _recent) r.plan = nullptr;
      }
      plan = _plans.emplace(std::string(text), compile(text)).first->second.get();
    }
    recent.data = text.data();
    recent.text.assign(text);
    recent.plan = plan;
    return *plan;
  }

 private:
  static constexpr size_t RecentCount = 8;
  struct Recent {
    const char* data = nullptr;
    std::string text;
    Plan* plan = nullptr;
  };
  std::unordered_map<std::string, std::unique_ptr<Plan>, TextHash, std::equal_to<>> _plans;
  Recent _recent[RecentCount];
};

}  // namespace

struct VariableStore::Plans {
  QueryCache queries;
  PlanCache<CondPlan> conditions;
  PlanCache<EvalPlan> expressions;
  PlanCache<IntPlan> arithmetic;
};

VariableStore::VariableStore() : _plans(std::make_unique<Plans>()) {}

VariableStore::~VariableStore() = default;

std::string_view VariableStore::ValueView(std::string_view name) const {
  if (name == "true" || name == "True" || name == "TRUE") return "1";
  if (name.empty()) return {};
  if (!overrides.empty()) {
    auto found = overrides.find(name);
    if (found != overrides.end()) return found->second;
  }
  auto found = variables.find(name);
  if (found != variables.end()) return found->second;
  return {};
}

std::string VariableStore::GetValue(std::string_view name) const { return std::string(ValueView(name)); }

int32_t VariableStore::IntValue(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t i = 0;
  size_t end = text.size();
  while (i < end && isSpace(text[i])) ++i;
  while (end > i && isSpace(text[end - 1])) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == end) return 0;
  int64_t value = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > int64_t{1} << 31) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return 0;
  return static_cast<int32_t>(value);
}

int32_t VariableStore::ToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (std::isinf(value)) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // truncates toward zero; in range here
}

int32_t VariableStore::Calculate(std::string_view arithmetic) {
  std::string text = "number(";
  AppendRewritten(text, arithmetic);
  text.push_back(')');
  thread_local QueryCache queries;
  return queries.Evaluate(*queries.Get(text));
}

int32_t VariableStore::EvalInt(std::string_view expression) {
  const Context context{*this, _plans->queries};
  return _plans->arithmetic.Get(expression, [](std::string_view t) { return std::make_unique<IntPlan>(t); })
      .Run(context);
}

std::string VariableStore::Eval(std::string_view expression) {
  if (expression.empty()) return {};
  const Context context{*this, _plans->queries};
  return _plans->expressions.Get(expression, CompileEval).Run(context);
}

bool VariableStore::Compare(std::string_view condition) {
  if (condition.empty()) return false;
  const Context context{*this, _plans->queries};
  const CondPlan& plan = _plans->conditions.Get(condition, CompileCondition);
  // The common single comparison, without the walk over no steps.
  if (plan.steps.empty() && plan.end == CondPlan::Math) return plan.math->Run(context) > 0;
  return plan.Run(context);
}

bool VariableStore::Execute(std::string_view statement) {
  if (statement.empty()) return false;
  const size_t equals = statement.find('=');
  if (equals != std::string_view::npos && equals >= 1) {
    const std::string_view name = Trim(statement.substr(0, equals));
    if (name.empty()) return false;
    std::string value = Eval(statement.substr(equals + 1));
    variables.insert_or_assign(std::string(name), std::move(value));
    return true;
  }
  const std::string_view text = Trim(statement);
  const bool increment = text.ends_with("++");
  if (!increment && !text.ends_with("--")) return false;
  const std::string_view name = TrimEnd(text.substr(0, text.size() - 2));
  if (name.empty()) return false;
  const int64_t value = static_cast<int64_t>(IntValue(ValueView(name))) + (increment ? 1 : -1);
  // A counter stops at the integer limits rather than wrapping to the other sign.
  const int32_t stored = static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                                  std::numeric_limits<int32_t>::max()));
  variables.insert_or_assign(std::string(name), IntText(stored));
  return true;
}

}  // namespace engine
