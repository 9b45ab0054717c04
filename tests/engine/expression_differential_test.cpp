// The store's evaluator compiles plans, caches queries and binds values; here it must answer as
// the plain evaluator does: every identifier's value written into the text, the text handed to
// XPath afresh on every call. Thousands of random statements, conditions and expressions, over
// variables with odd names and values that change between calls, with a fixed seed.

#include "engine/variable_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/unicode.h"

namespace {

using engine::VariableStore;

constexpr size_t npos = std::string_view::npos;

// Decodes whole UTF-8 characters, so spaces beyond ASCII are removed too. A malformed byte decodes
// to a negative value and ends the trimming, which leaves it in the text.
std::string_view TrimStart(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    int32_t next = static_cast<int32_t>(i);
    UChar32 c;
    U8_NEXT(text.data(), next, static_cast<int32_t>(text.size()), c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    i = static_cast<size_t>(next);
  }
  return text.substr(i);
}

// Works backwards by character. The end moves only once the character before it has proved to be a
// space, so a character is never cut in half.
std::string_view TrimEnd(std::string_view text) {
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(text.data(), 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(0, static_cast<size_t>(end));
}

std::string_view Trim(std::string_view text) { return TrimEnd(TrimStart(text)); }

// "from" must not be empty, or the position would never advance. Inserted text is not searched
// again, because the search goes on behind the match.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t found = text.find(from, at);
    if (found == npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, found - at)).append(to);
    at = found + from.size();
  }
}

// ASCII letters only: any other byte ends an identifier and is copied into the arithmetic as it
// stands.
bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// The script language by its rules, with nothing compiled, cached or bound.
class PlainStore {
 public:
  std::map<std::string, std::string> variables;
  std::map<std::string, std::string> overrides;

  // The three spellings of true come first, so a variable with such a name is never read.
  // Overrides then win over variables, and an unknown name gives an empty text.
  std::string GetValue(std::string_view name) const {
    if (name == "true" || name == "True" || name == "TRUE") return "1";
    if (name.empty()) return "";
    if (auto found = overrides.find(std::string(name)); found != overrides.end()) return found->second;
    if (auto found = variables.find(std::string(name)); found != variables.end()) return found->second;
    return "";
  }

  // Takes the text as a whole or not at all: "12a" and "--5" give 0, not a partial number. Only
  // ASCII spaces are skipped, and one sign is allowed.
  static int32_t IntValue(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    // Counted after the sign and including leading zeros. Eleven digits cannot overflow the 64-bit
    // sum, so the range can be checked afterwards.
    if (text.empty() || text.size() > 11) return 0;
    int64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + (c - '0');
    }
    // The sign is applied before the range check, so "-2147483648" is kept while "2147483648"
    // becomes 0.
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(value);
  }

  // NaN gives 0, both infinities give the minimum, and other values stop at the limits or lose
  // their fraction, so -1.5 becomes -1.
  static int32_t ToInt32(double value) {
    if (value != value) return 0;
    // Must come before the upper limit, or positive infinity would end up as the maximum.
    if (value == std::numeric_limits<double>::infinity() || value == -std::numeric_limits<double>::infinity())
      return std::numeric_limits<int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
  }

  // Rewrites the text as XPath: "7/2" becomes "number(7 div 2)", which is 3.5 and returns 3. The
  // spaces matter because XPath allows "-" inside a name. number() also turns a comparison into 1
  // or 0.
  static int32_t Calculate(std::string_view arithmetic) {
    std::string text = "number(";
    for (char c : arithmetic) {
      if (c == '+' || c == '-' || c == '*') {
        text.push_back(' ');
        text.push_back(c);
        text.push_back(' ');
      } else if (c == '/') {
        text.append(" div ");
      } else if (c == '%') {
        text.append(" mod ");
      } else {
        text.push_back(c);
      }
    }
    text.push_back(')');
    // The query takes a C string and would silently stop at the null character, evaluating only
    // the first part.
    if (text.find('\0') != npos) return 0;  // no XPath character
    static pugi::xml_document document;
    if (!document.first_child()) document.load_string("<r/>");
    try {
      const pugi::xpath_query query(text.c_str());
      return ToInt32(query.evaluate_number(document));
    } catch (...) {
      return 0;
    }
  }

  // Writes integers in place of names, with no space around them. With a = 5, "2a" turns into
  // "25"; with a = -3 it turns into "2-3", which is -1. Words such as "div" are looked up like any
  // other name and never act as operators.
  int32_t EvalInt(std::string_view expression) const {
    std::string text;
    for (size_t i = 0; i < expression.size();) {
      if (!IsIdentifierStart(expression[i])) {
        text.push_back(expression[i++]);
        continue;
      }
      size_t end = i;
      while (end < expression.size() && IsIdentifierPart(expression[end])) ++end;
      text.append(std::to_string(IntValue(GetValue(expression.substr(i, end - i)))));
      i = end;
    }
    return Calculate(text);
  }

  // An odd number of quotes before a position means it lies inside a string. Escaped quotes are
  // dropped first, since they neither open nor close one.
  static bool IsEscaped(std::string_view prefix) {
    const std::string plain = ReplaceAll(prefix, "\\\"", "");
    return std::count(plain.begin(), plain.end(), '"') % 2 == 1;
  }

  // Looks at UTF-16 units one by one, so a digit stored as a surrogate pair does not count as a
  // number. Empty text counts as numeric, and Eval then returns it unchanged.
  static bool IsNumeric(std::string_view text) {
    for (char16_t unit : platform::Utf8ToUtf16(text)) {
      const int8_t type = u_charType(unit);
      if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) return false;
    }
    return true;
  }

  // The order of the tests is the rule: join at "..", then quoted text, arithmetic, plain digits,
  // and last a variable named by the whole text. So "-5" is calculated, "007" stays "007", and
  // "1.5" is looked up as a name.
  std::string Eval(std::string_view expression) const {
    if (expression.empty()) return "";
    const std::string_view text = Trim(expression);
    for (size_t from = 0;;) {
      const size_t at = text.find("..", from);
      if (at == npos) break;
      // Splits at the first ".." outside quotes and evaluates each side by itself, so the right
      // side may hold further joins.
      if (!IsEscaped(text.substr(0, at))) return Eval(text.substr(0, at)) + Eval(text.substr(at + 2));
      from = at + 2;
    }
    if (!text.empty() && text.front() == '"' && text.back() == '"') {
      // A lone quote is both the first and the last character, so it passes the test above and
      // needs its own answer.
      if (text.size() < 2) return "";
      return ReplaceAll(text.substr(1, text.size() - 2), "\\\"", "\"");
    }
    if (text.find_first_of("*+-/%|&()") != npos) return std::to_string(EvalInt(text));
    if (IsNumeric(text)) return std::string(text);
    return GetValue(text);
  }

  // Lets an unset variable equal "0". Otherwise the texts must match exactly: "00" is not equal to
  // "0".
  static bool IsEquals(std::string_view a, std::string_view b) {
    return a == b || (a.empty() && b == "0") || (b.empty() && a == "0");
  }

  // Treats logic as arithmetic, so "(a == 1) && (b == 2)" is calculated as "(a = 1) * (b = 2)".
  // With both true that is 1, above zero and therefore true.
  bool MathCompare(std::string_view text) const {
    return EvalInt(ReplaceAll(ReplaceAll(ReplaceAll(text, "||", "+"), "&&", "*"), "==", "=")) > 0;
  }

  // Brackets without any quote send the whole text to arithmetic. Otherwise "||" is split before
  // "&&", so "&&" binds tighter. The left part is answered by recursion and the right part by the
  // next turn of the loop.
  bool Compare(std::string_view text) const {
    for (;;) {
      if (text.empty()) return false;
      if (text.find('(') != npos && text.find('"') == npos) return MathCompare(text);
      const size_t orAt = text.find("||");
      // An operator at the very start has no left side and is not split here.
      if (orAt != npos && orAt >= 1) {
        if (Compare(text.substr(0, orAt))) return true;
        text = text.substr(orAt + 2);
        continue;
      }
      const size_t andAt = text.find("&&");
      if (andAt != npos && andAt >= 1) {
        if (!Compare(text.substr(0, andAt))) return false;
        text = text.substr(andAt + 2);
        continue;
      }
      // Signed, with -1 for not found, so that one test for at least 1 rules out both a missing
      // operator and one at the start.
      const long e = text.find("==") == npos ? -1 : static_cast<long>(text.find("=="));
      const long n = text.find("!=") == npos ? -1 : static_cast<long>(text.find("!="));
      if (e >= 1 || n >= 1) {
        // The operator that comes first decides: in "a != b == c" they stand at 2 and 7, so the
        // text splits at "!=" and "b == c" is its right side.
        const bool notEquals = e < 1 || (n >= 0 && n < e);
        const size_t at = static_cast<size_t>(notEquals ? n : e);
        const bool equal = IsEquals(Eval(text.substr(0, at)), Eval(text.substr(at + 2)));
        return notEquals ? !equal : equal;
      }
      return MathCompare(text);
    }
  }

  // True means a variable was written. The first "=" makes it an assignment, whatever else the
  // text holds: "a += 1" sets a variable named "a +" to "1".
  bool Execute(std::string_view statement) {
    if (statement.empty()) return false;
    const size_t equals = statement.find('=');
    if (equals != npos && equals >= 1) {
      const std::string name(Trim(statement.substr(0, equals)));
      if (name.empty()) return false;
      // The right side is evaluated before the variable is touched, so a statement can read the
      // old value of the name it sets.
      variables[name] = Eval(statement.substr(equals + 1));
      return true;
    }
    const std::string_view text = Trim(statement);
    const bool increment = text.ends_with("++");
    if (!increment && !text.ends_with("--")) return false;
    const std::string name(TrimEnd(text.substr(0, text.size() - 2)));
    if (name.empty()) return false;
    // Calculated in 64 bits so that a step past either limit can be clamped instead of
    // overflowing. A value that is no integer counts as 0. The read may come from an override, but
    // the result goes into the variables.
    const int64_t value = int64_t{IntValue(GetValue(name))} + (increment ? 1 : -1);
    // Counters stop at the integer limits (the store's rule).
    variables[name] = std::to_string(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                         std::numeric_limits<int32_t>::max()));
    return true;
  }
};

// Control characters and bytes past ASCII written out, so a failure names its text.
std::string Shown(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up compare as large and the shift below gives a valid
    // index.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      static const char hex[] = "0123456789abcdef";
      out.append("\\x").push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// Names, values and pieces of text that stories and broken files hold.
const std::vector<std::string> Identifiers = {"a", "b", "gold", "name", "x1", "_t", "NaN", "Infinity", "e",
                                              "div", "mod", "and", "or", "number", "true", "True", "false"};
// Some literals are split in two because a hex escape would otherwise swallow the letter after it.
// The one with a null character is given its length, or it would end there.
const std::vector<std::string> OddNames = {
    "a b", "a\x01", "\x01" "a", "a\x1f" "b", "\x7f", "\xC3\xA9", "\xC3\xA9" "a", "a\xD9\xA1", "\xD9\xA3",
    "3.5", "007", "x\ty", "-", "NaN ", "a\x0b", "\x1c", "\xC2\x85" "a", "\xFF", std::string("z\0z", 3), "$a", "a:b"};
// Holds numbers on both sides of the 32-bit limits, along with signs, spaces and words that
// IntValue must turn into 0.
const std::vector<std::string> Values = {
    "5", "-3", "0", "-0", "007", "", "-", "+", "+7", "NaN", "Infinity", "-Infinity", "inf", "1e3", "2147483647",
    "-2147483648", "2147483648", "-2147483649", " 42 ", "\t9\n", "1.5", ".5", "5.", "Rook", "\"q\"", "'",
    "\xD9\xA3", "\xD9\xA1\xD9\xA2", "\xEF\xBC\x93", "3\x01", "\x0b" "7", "\x1c" "8", "- 5", "--5", "12a", "a",
    "(1)", "1 + 1", "true", "-1", "999999999", "-999999999", "1000000000", std::string("4\0", 2)};
const std::vector<std::string> Numbers = {"0", "1", "2", "3", "7", "10", "100", "2147483647", "2147483648",
                                          "0.5", ".5", "5.", "1e3", "007", "00", "4294967296"};
const std::vector<std::string> OtherDigits = {"\xD9\xA3", "\xEF\xBC\x93", "\xE2\x85\xAB", "\xC2\xBD", "\xE0\xA5\xA8",
                                              "\xF0\x9D\x9F\x99"};
const std::vector<std::string> QuotedPieces = {"a", "Rook", "NaN", "-", "5", "..", "\\\"", " ", "x y", "\xD9\xA3",
                                               "'", "true", "gold", "", "-5", "1e3", "\x01", "name", "0",
                                               " a ", "(gold)", "1 + b", " - NaN"};
const std::vector<std::string> Operators = {"+", "-", "*", "/", "%", "=", "!=", "==", "<", "<=", ">", ">=",
                                            "&&", "||", "|", "&", "..", "<>", "=>"};
const std::vector<std::string> Gaps = {"", " ", " ", "  ", "\t", "\n", "\xC2\xA0"};
const std::vector<std::string> Touching = {"\x01", "\x1f", "\xC3\xA9", "\xD9\xA1", "$", "@", ":", "\\", ".", "'",
                                           "\"", "0", "9", "_", "\x0b", "\x7f", "#", "[1]", "()", "*", "/", "%", "(*", "(/", ","};

// All choices draw from a single sequence, so adding, dropping or moving one draw changes
// everything generated after it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : _random(seed) {}

  size_t Below(size_t n) { return static_cast<size_t>(_random() % n); }
  bool Chance(size_t percent) { return Below(100) < percent; }
  const std::string& Pick(const std::vector<std::string>& list) { return list[Below(list.size())]; }

  std::string Name() { return Chance(80) ? Pick(Identifiers) : Pick(OddNames); }
  // Seven in ten values are small integers from -20 to 20; the rest come from the list of special
  // cases.
  std::string Value() { return Chance(70) ? std::to_string(static_cast<int>(Below(41)) - 20) : Pick(Values); }

  std::string Quoted() {
    const char quote = Chance(80) ? '"' : '\'';
    std::string text(1, quote);
    for (size_t k = Below(4); k > 0; --k) text += Pick(QuotedPieces);
    // One text in twenty is left without its closing quote.
    if (Chance(95)) text.push_back(quote);
    return text;
  }

  std::string Atom() {
    switch (Below(12)) {
      case 0:
      case 1:
        return Pick(Numbers);
      case 2:
      case 3:
      case 4:
        return Name();
      case 5:
        return Quoted();
      case 6:
        return Pick(OtherDigits);
      case 7:
        return Chance(50) ? Pick(Touching) + Name() : Name() + Pick(Touching);
      case 8:
        return Pick(Numbers) + Pick(Identifiers);  // "2a": the value joins the digits
      case 9:
        return Pick(OtherDigits) + Pick(Identifiers);
      case 10:
        return "-" + Name();
      default:
        return std::to_string(Below(9));
    }
  }

  // Beyond depth 3 only atoms are made, which bounds the nesting. Above that, four of the seven
  // branches join two expressions with an operator.
  std::string Expression(int depth = 0) {
    if (depth > 3 || Chance(30)) return Atom();
    switch (Below(7)) {
      case 0:
        return "(" + Pick(Gaps) + Expression(depth + 1) + Pick(Gaps) + ")";
      case 1:
        return "-" + Expression(depth + 1);
      case 2:  // no operator between: a negative value's minus becomes one
        return Expression(depth + 1) + Pick(Gaps) + Atom();
      default:
        return Expression(depth + 1) + Pick(Gaps) + Pick(Operators) + Pick(Gaps) + Expression(depth + 1);
    }
  }

  std::string Statement() {
    switch (Below(7)) {
      case 0:
        return Name() + Pick(Gaps) + "++";
      case 1:
        return Pick(Gaps) + Name() + Pick(Gaps) + "--" + Pick(Gaps);
      case 2:
        return Name() + " += 1";
      // Has no name before the "=", so both evaluators must refuse it, with or without a gap in
      // front.
      case 3:
        return Pick(Gaps) + "=" + Expression();
      default:
        return Name() + Pick(Gaps) + "=" + Pick(Gaps) + Expression();
    }
  }

 private:
  std::mt19937 _random;
};

// Goes on counting after the first 40 reports, so the log stays readable and the final check still
// sees the full number.
struct Mismatches {
  int count = 0;
  void Add(const std::string& what) {
    if (++count <= 40) ADD_FAILURE() << what;
  }
};

std::string State(const PlainStore& plain) {
  std::string text;
  for (const auto& [name, value] : plain.variables) text.append(" ").append(Shown(name)).append("=").append(Shown(value));
  return text;
}

void CompareVariables(const VariableStore& store, const PlainStore& plain, const std::string& after, Mismatches& out) {
  // Copied into an ordered map, so the order in which the store holds its variables has no effect
  // on the comparison.
  std::map<std::string, std::string> held(store.variables.begin(), store.variables.end());
  if (held != plain.variables) out.Add("variables differ after " + after + "\n store:" + [&] {
    PlainStore shown;
    shown.variables = held;
    return State(shown);
  }() + "\n plain:" + State(plain));
}

// The only way the test introduces new names, so that both sides start each comparison from the
// same values.
void SetBoth(VariableStore& store, PlainStore& plain, const std::string& name, const std::string& value,
             bool override) {
  if (override) {
    store.overrides[name] = value;
    plain.overrides[name] = value;
  } else {
    store.variables[name] = value;
    plain.variables[name] = value;
  }
}

// Runs one text through both and records any difference.
void RunBoth(Generator& random, VariableStore& store, PlainStore& plain, const std::string& text, Mismatches& out) {
  const std::string context = " on " + Shown(text) + " with" + State(plain);
  // Half of the texts go to Compare and a quarter each to Eval and EvalInt.
  switch (random.Below(4)) {
    case 0: {
      const std::string got = store.Eval(text);
      const std::string want = plain.Eval(text);
      if (got != want) out.Add("Eval gives " + Shown(got) + ", plain " + Shown(want) + context);
      break;
    }
    case 1: {
      const int32_t got = store.EvalInt(text);
      const int32_t want = plain.EvalInt(text);
      if (got != want) out.Add("EvalInt gives " + std::to_string(got) + ", plain " + std::to_string(want) + context);
      break;
    }
    default: {
      const bool got = store.Compare(text);
      const bool want = plain.Compare(text);
      if (got != want) out.Add(std::string("Compare gives ") + (got ? "true" : "false") + context);
    }
  }
}

TEST(ExpressionsAgainstPlainEvaluation, RandomTextsOverChangingValues) {
  Generator random(20261231);
  Mismatches mismatches;
  // A fixed set of texts run again and again, as a story's conditions are, so compiled plans
  // meet new values; then texts seen once.
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) texts.push_back(random.Expression());
  std::vector<std::string> statements;
  for (int i = 0; i < 150; ++i) statements.push_back(random.Statement());

  for (int round = 0; round < 8; ++round) {
    // Each round starts with empty stores but keeps the texts, so the same text meets different
    // variables. Every second round also has an override from the start.
    VariableStore store;
    PlainStore plain;
    for (int k = 0; k < 12; ++k) SetBoth(store, plain, random.Name(), random.Value(), false);
    if (round % 2 == 1) SetBoth(store, plain, random.Name(), random.Value(), true);
    for (int step = 0; step < 2500; ++step) {
      if (random.Chance(25)) SetBoth(store, plain, random.Name(), random.Value(), random.Chance(5));
      if (random.Chance(3)) {  // a value changed in place, as the application may
        const std::string name = random.Pick(Identifiers);
        if (auto found = store.variables.find(name); found != store.variables.end()) {
          // Writes through the iterator rather than by name, then copies the stored value across,
          // so that one random draw serves both sides.
          found->second = random.Value();
          plain.variables[name] = found->second;
        }
      }
      if (random.Chance(15)) {
        // The conditional yields a temporary string, and the reference keeps it alive to the end
        // of the block.
        const std::string& statement =
            random.Chance(70) ? statements[random.Below(statements.size())] : random.Statement();
        const bool got = store.Execute(statement);
        const bool want = plain.Execute(statement);
        if (got != want) mismatches.Add("Execute differs on " + Shown(statement));
        // Checked after every statement, so a difference is reported with the statement that
        // caused it.
        CompareVariables(store, plain, Shown(statement), mismatches);
        continue;
      }
      const std::string text = random.Chance(75) ? texts[random.Below(texts.size())] : random.Expression();
      RunBoth(random, store, plain, text, mismatches);
    }
  }
  EXPECT_EQ(mismatches.count, 0);
}

TEST(ExpressionsAgainstPlainEvaluation, CalculateOverRandomArithmetic) {
  Generator random(7);
  Mismatches mismatches;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // One to five operands with an operator between each pair. The pieces go in without any name
    // lookup, so many texts are not valid XPath, and both sides must agree on those as well.
    for (size_t k = 1 + random.Below(5); k > 0; --k) {
      text += random.Chance(80) ? random.Pick(Numbers) : random.Pick(Touching);
      if (k > 1) text += random.Pick(Gaps) + random.Pick(Operators) + random.Pick(Gaps);
    }
    if (random.Chance(20)) text = "(" + text + ")";
    const int32_t got = VariableStore::Calculate(text);
    const int32_t want = PlainStore::Calculate(text);
    if (got != want) mismatches.Add("Calculate gives " + std::to_string(got) + ", plain " + std::to_string(want) +
                                    " on " + Shown(text));
  }
  EXPECT_EQ(mismatches.count, 0);
}

}  // namespace
