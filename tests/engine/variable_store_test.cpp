#include "engine/variable_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using engine::VariableStore;

constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();

class Variables : public ::testing::Test {
 protected:
  void SetUp() override {
    store.variables = {{"gold", "5"}, {"name", "Rook"}, {"flag", "1"}, {"code", "007"}};
  }
  std::string Value(const std::string& name) {
    auto found = store.variables.find(name);
    return found == store.variables.end() ? "<unset>" : found->second;
  }
  VariableStore store;
};

TEST_F(Variables, StatementsRunInOrder) {
  struct Case {
    const char* statement;
    bool written;
    const char* name;
    const char* value;  // afterwards; "<unset>" when absent
  };
  const Case cases[] = {
      {"gold = gold + 3", true, "gold", "8"},
      {"gold++", true, "gold", "9"},
      {"gold--", true, "gold", "8"},
      {"  visits ++ ", true, "visits", "1"},
      {"x == 5", true, "x", ""},  // split at the first '='
      {"gold", false, "gold", "8"},
      {"= 5", false, "gold", "8"},
      {"   = 5", false, "gold", "8"},
      {"++", false, "gold", "8"},
      {"", false, "gold", "8"},
      {"x += 1", true, "x +", "1"},  // no compound forms
      {"greeting = \"Hi, \" .. name", true, "greeting", "Hi, Rook"},
      {"title = \"A..B\"", true, "title", "A..B"},
      {"quote = \"say \\\"hi\\\" \\n\"", true, "quote", "say \"hi\" \\n"},
      {"sum = gold .. \"+\" .. flag", true, "sum", "8+1"},
      {"big = 2147483647", true, "big", "2147483647"},
      {"big++", true, "big", "2147483647"},  // stops at the limit rather than wrapping
      {"small = -2147483647 - 1", true, "small", "-2147483648"},
      {"small--", true, "small", "-2147483648"},
      {"ratio = 7 / 2", true, "ratio", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(store.Execute(c.statement), c.written);
    EXPECT_EQ(Value(c.name), c.value);
  }
  EXPECT_EQ(Value("gold"), "8");
}

TEST_F(Variables, ExpressionsFollowXPathNumbers) {
  store.variables["neg"] = "-3";
  store.variables["\xF0\x9D\x9F\x99"] = "named";  // U+1D7D9, a digit outside the 16-bit range
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"7 / 2", "3"},
      {"-7 % 3", "-1"},
      {"2 + 3 * 4", "14"},
      {"(2 + 3) * 4", "20"},
      {"5 / 0", "-2147483648"},
      {"-5 / 0", "-2147483648"},
      {"0 / 0", "0"},
      {"5 % 0", "0"},
      {"007", "007"},
      {"  007  ", "007"},
      {"3.5", ""},  // a name
      {"0.5 * 3", "1"},
      {"gold * 2", "10"},
      {"gold - neg", "8"},
      {"2 * neg", "-6"},
      {"2neg + 0", "-1"},  // names are replaced as text: 2-3 + 0
      {"neg", "-3"},
      {"missing + 1", "1"},
      {"true + 1", "2"},
      {"name + 1", "1"},  // a non-number text counts 0
      {"2147483647 + 1", "2147483647"},
      {"-2147483647 - 2", "-2147483648"},
      {"1 | 2", "0"},
      {"1 & 2", "0"},
      {"(gold == 5)", "0"},
      {"(gold = 5)", "1"},
      {"gold > 4", ""},  // no operator character: a name
      {"\"quoted\"", "quoted"},
      {"\"", ""},
      {"\"a\" .. \"b\" .. gold", "ab5"},
      {"\"x..y\" .. \"..\"", "x..y.."},
      {"\xD9\xA3", "\xD9\xA3"},                  // Arabic-Indic three (Nd)
      {"\xE2\x85\xAB", "\xE2\x85\xAB"},          // Roman numeral twelve (Nl)
      {"\xC2\xBD", "\xC2\xBD"},                  // one half (No)
      {"\xF0\x9D\x9F\x99", "named"},             // surrogates are no numbers
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(store.Eval(c.expression), c.value);
  }
}

TEST_F(Variables, ConditionsCombineLeftToRight) {
  store.variables["gold"] = "8";
  struct Case {
    const char* condition;
    bool holds;
  };
  const Case cases[] = {
      {"gold > 4", true},
      {"gold >= 8 && flag", true},
      {"missing == 0", true},
      {"missing != 0", false},
      {"missing == \"\"", true},
      {"missing", false},
      {"true", true},
      {"false", false},
      {"code == 7", false},
      {"code == 007", true},
      {"code > 6", true},
      {"gold == 8", true},
      {"gold != 8", false},
      {"gold == 5", false},
      {"(gold > 4) || (gold < 2)", true},
      {"(gold > 4) && (gold < 2)", false},
      {"flag || missing", true},
      {"missing || missing", false},
      {"flag && missing || flag", true},
      {"missing && flag || missing", false},
      {"||flag", false},  // an operator at the very start is no operator
      {"name == \"Rook\"", true},
      {"name == \"Pawn\"", false},
      {"name == \"Pawn\" || flag", true},
      {"(name == \"Pawn\")", true},  // both sides fail as arithmetic and read 0
      {"name != \"Pawn\"", true},
      {"gold + flag * 2 > 9", true},
      {"2147483647 + 1 > 2147483647", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(store.Compare(c.condition), c.holds);
  }
}

TEST_F(Variables, RepeatedConditionSeesNewValues) {
  // The compiled condition is reused; the values are read anew each time.
  EXPECT_FALSE(store.Compare("gold + flag > 10"));
  store.variables["gold"] = "10";
  EXPECT_TRUE(store.Compare("gold + flag > 10"));
  store.variables["gold"] = "5";
  EXPECT_FALSE(store.Compare("gold + flag > 10"));
  store.overrides["gold"] = "100";  // looked up first
  EXPECT_TRUE(store.Compare("gold + flag > 10"));
  EXPECT_EQ(store.GetValue("gold"), "100");
  store.overrides.erase("gold");
  EXPECT_FALSE(store.Compare("gold + flag > 10"));
  store.variables.at("flag")[0] = '6';  // changed in place: same key, same storage
  EXPECT_TRUE(store.Compare("gold + flag > 10"));
  store.variables.at("flag") = "1";
  EXPECT_FALSE(store.Compare("gold + flag > 10"));
  store.variables.erase("gold");
  EXPECT_EQ(store.Eval("gold + 1"), "1");
  store.variables = {{"gold", "20"}};  // a whole new map
  EXPECT_TRUE(store.Compare("gold + flag > 10"));
}

TEST_F(Variables, BoundValuesReadAsTheirTextWouldInEveryPlace) {
  // Values go into the one compiled query as variables; each case gives what the value's text
  // put in place of the name gives, negative values and names beside numbers included.
  struct Case {
    const char* expression;
    const char* value;  // of a
    int32_t result;
  };
  const Case cases[] = {
      {"a * 2 - 1", "7", 13},       {"a * 2 - 1", "-7", -15},   {"2 - a * 3", "-5", 17},
      {"a % 3", "-5", -2},          {"a / 2", "-7", -3},        {"-a", "-4", 4},
      {"a - a", "-2147483648", 0},  {"2a", "5", 25},            {"2a", "-5", -3},
      {"a.5 * 2", "3", 7},          {"1 + a > 2", "2", 1},      {"a + b", "4", 4},
      {"a a", "1", 0},
  };
  for (int round = 0; round < 2; ++round) {  // the second round reuses the compiled plans
    for (const Case& c : cases) {
      store.variables["a"] = c.value;
      EXPECT_EQ(store.EvalInt(c.expression), c.result) << c.expression << " with a = " << c.value;
    }
  }
  // Thousands of value combinations, as a condition checked every frame sees them.
  for (int gold = -1500; gold <= 1500; ++gold) {
    store.variables["gold"] = std::to_string(gold);
    ASSERT_EQ(store.Compare("gold + flag * 2 > 10"), gold + 2 > 10) << gold;
  }
}

TEST_F(Variables, ValuesReadAsTheirTextInEveryPlace) {
  // Names inside quoted text, names beside characters that join their value into a longer token,
  // and negative values after an operand give what the values' text put in place gives.
  store.variables["neg"] = "-3";
  struct Case {
    std::string expression;
    const char* value;
  };
  const Case cases[] = {
      {"(\"a\" = \"a\")", "1"},                    // both literals read "0"
      {"(name = \"Rook\")", "1"},                  // 0 = "0"
      {"(\"NaN\" = 0)", "1"},                      // "0" = 0
      {"(\"gold\" = 5)", "1"},
      {"(' gold ' = 5)", "1"},                     // " 5 " = 5
      {"(\"-gold\" = -5)", "0"},                   // " - 5" is no number
      {"(\"1 + neg\" = 0)", "0"},
      {"(flag neg)", "-2"},                        // 1 - 3
      {"(2 neg)", "-1"},
      {"((flag) neg)", "-2"},
      {"(flag neg neg)", "-5"},                    // 1 - 3 - 3
      {"(flag -neg)", "4"},                        // 1 - -3
      {"(neg * neg)", "9"},                        // -3 * -3
      // Arabic-Indic one and the value make one XPath name, which selects nothing: false = false.
      {"((\xD9\xA1" "gold = 1) = (\xD9\xA1" "flag = 2))", "1"},
      {std::string("1)\0(", 4), "0"},             // a NUL is no XPath character
      {std::string("gold\0 + 1", 8), "0"},
  };
  for (int round = 0; round < 2; ++round) {  // the second round reuses the compiled plans
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expression);
      EXPECT_EQ(store.Eval(c.expression), c.value);
    }
  }
}

TEST_F(Variables, LookupsAndConversions) {
  store.overrides["item"] = "1";
  EXPECT_EQ(store.GetValue("item"), "1");
  EXPECT_EQ(store.GetValue("True"), "1");
  EXPECT_EQ(store.GetValue("TRUE"), "1");
  EXPECT_EQ(store.GetValue("tRUE"), "");
  EXPECT_EQ(store.GetValue(""), "");

  struct IntCase {
    const char* text;
    int32_t value;
  };
  for (const IntCase& c : {IntCase{" 42 ", 42}, IntCase{"+7", 7}, IntCase{"-0", 0}, IntCase{"1.5", 0},
                           IntCase{"2147483647", IntMax}, IntCase{"2147483648", 0}, IntCase{"-2147483648", IntMin},
                           IntCase{"-2147483649", 0}, IntCase{"", 0}, IntCase{"12a", 0}, IntCase{"- 5", 0},
                           IntCase{"\t9\n", 9}, IntCase{"99999999999999999999", 0}}) {
    EXPECT_EQ(VariableStore::IntValue(c.text), c.value) << c.text;
  }

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(VariableStore::ToInt32(nan), 0);
  EXPECT_EQ(VariableStore::ToInt32(inf), IntMin);
  EXPECT_EQ(VariableStore::ToInt32(-inf), IntMin);
  EXPECT_EQ(VariableStore::ToInt32(3e10), IntMax);
  EXPECT_EQ(VariableStore::ToInt32(-3e10), IntMin);
  EXPECT_EQ(VariableStore::ToInt32(-2.9), -2);
  EXPECT_EQ(VariableStore::ToInt32(2147483647.9), IntMax);

  EXPECT_EQ(VariableStore::Calculate("7/2"), 3);
  EXPECT_EQ(VariableStore::Calculate("-7%3"), -1);
  EXPECT_EQ(VariableStore::Calculate(""), 0);
  EXPECT_EQ(VariableStore::Calculate("1 +"), 0);
  EXPECT_EQ(VariableStore::Calculate("\"12\" + 1"), 13);
  EXPECT_EQ(store.EvalInt("gold * 3"), 15);
}

TEST_F(Variables, HostileTextsEndWithoutCrashing) {
  std::string chain;
  for (int i = 0; i < 20000; ++i) chain += "missing || ";
  chain += "flag";
  EXPECT_TRUE(store.Compare(chain));

  std::string ands;
  for (int i = 0; i < 20000; ++i) ands += "flag && ";
  ands += "missing";
  EXPECT_FALSE(store.Compare(ands));

  std::string dots;
  for (int i = 0; i < 20000; ++i) dots += "\"a\" .. ";
  dots += "gold";
  EXPECT_EQ(store.Eval(dots), std::string(20000, 'a') + "5");

  const std::string nested = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(store.Eval(nested), "0");  // deeper than the evaluator takes
  EXPECT_FALSE(store.Compare(nested + " > 0"));

  EXPECT_EQ(store.Eval("\xFF\xFE gold"), "");  // malformed UTF-8 is a name like any other
  EXPECT_TRUE(store.Execute("\xFF=\xFE"));  // any non-empty name may be assigned
}

}  // namespace
