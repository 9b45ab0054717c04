/*
 * Checks how Convert replaces a Content record with a Text, which carries the words, and a
 * WaitInput, which keeps the record's id and time. The table cases convert short lists and compare
 * the strings from Describe, so both the order and the times of the commands are covered. The
 * second test looks at the Text fields that those strings leave out.
 */
#include "engine/legacy_command_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/flow_commands.h"
#include "engine/scene_commands.h"
#include "engine/ui_commands.h"
#include "tests/engine/chapter_support.h"

namespace {

using chapter_test::Make;
using engine::LegacyCommandConverter;

std::shared_ptr<engine::Content> Line(std::string id, float time, std::string text) {
  auto content = Make<engine::Content>(std::move(id), time);
  content->speaker = "Ann";
  content->text = std::move(text);
  return content;
}

// "Text:line@time", "Wait:id@time>next", "id@time" for anything else, "null".
std::vector<std::string> Describe(const engine::CommandList& list) {
  // The null check comes first because the last branch dereferences the pointer. Three characters
  // of the time are kept, "3.000000" giving "3.0", so the cases use times below 10.
  std::vector<std::string> out;
  for (const auto& c : list) {
    if (!c) {
      out.push_back("null");
    } else if (auto* text = dynamic_cast<engine::Text*>(c.get())) {
      out.push_back("Text:" + text->text + "@" + std::to_string(text->startTime).substr(0, 3));
    } else if (auto* wait = dynamic_cast<engine::WaitInput*>(c.get())) {
      out.push_back("Wait:" + wait->id + "@" + std::to_string(wait->startTime).substr(0, 3) + ">" + wait->nextID);
    } else {
      out.push_back(c->id + "@" + std::to_string(c->startTime).substr(0, 3));
    }
  }
  return out;
}

TEST(LegacyCommandConverterTest, ContentBecomesTextAndWait) {
  struct Case {
    const char* name;
    engine::CommandList input;
    std::vector<std::string> expected;
  };
  // The Text goes to the front of its block and takes the time found there: with "scene" at 0 and
  // the line at 2 it gets 0.0, while the wait stays at 2.0. A WaitInput ends a block, so the line
  // after W keeps its own 4.0. The wait's nextID is the id of the next command that is not null,
  // or "s2" when none follows.
  const std::vector<Case> cases = {
      {"two lines",
       {Line("A", 0, "a"), Line("B", 3, "b")},
       {"Text:a@0.0", "Wait:A@0.0>B", "Text:b@3.0", "Wait:B@3.0>s2"}},
      {"line from the block start",
       {Make<engine::AddObject>("scene", 0), Line("C", 2, "c")},
       {"Text:c@0.0", "scene@0.0", "Wait:C@2.0>s2"}},
      {"after a blocking record",
       {Make<engine::WaitInput>("W", 1), Line("C", 4, "c")},
       {"Wait:W@1.0>", "Text:c@4.0", "Wait:C@4.0>s2"}},
      {"no content", {Make<engine::Jump>("j", 1), nullptr}, {"j@1.0", "null"}},
      // Null places (unknown types) at the block start or after the line must not be read.
      {"null at the block start", {nullptr, Line("C", 2, "c")}, {"Text:c@2.0", "null", "Wait:C@2.0>s2"}},
      {"null after the line",
       {Line("A", 1, "a"), nullptr, Make<engine::Jump>("j", 5)},
       {"Text:a@1.0", "Wait:A@1.0>j", "null", "j@5.0"}},
      {"null last", {Line("A", 1, "a"), nullptr}, {"Text:a@1.0", "Wait:A@1.0>s2", "null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::CommandList before = c.input;
    const engine::CommandList out = LegacyCommandConverter::Convert(c.input, "s2");
    EXPECT_EQ(Describe(out), c.expected);
    EXPECT_EQ(Describe(c.input), Describe(before));  // the stored list stays as it was
  }
}

TEST(LegacyCommandConverterTest, TextsGetFreshIdsAndTheSpeaker) {
  const engine::CommandList out = LegacyCommandConverter::Convert({Line("A", 0, "a")}, "");
  // Stops the test here on a wrong size, since out[0] and out[1] are read below.
  ASSERT_EQ(out.size(), 2u);
  auto* text = dynamic_cast<engine::Text*>(out[0].get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->speaker, "Ann");
  EXPECT_EQ(text->id.size(), 36u);
  EXPECT_FALSE(text->disableTyping);
  EXPECT_EQ(dynamic_cast<engine::WaitInput*>(out[1].get())->nextID, "");
}

}  // namespace
