/*
 * Checks the static functions of ResourceProvider: decoding bytes to text, loading bytes and text,
 * listing names, finding local paths and joining paths. The current provider is global state, so
 * the fixture installs a fresh in-memory one before a test and clears it afterwards, while the
 * test that wants none clears it itself. Results come back through callbacks that run inside the
 * call, except when the provider is set to defer, where the world has to be stepped first. Several
 * tests preload an output with "stale" or an older result, so that a failing call is seen to clear
 * it.
 */
#include "resources/resource_provider.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/world.h"
#include "resources/memory_resource_provider.h"

namespace {

using resources::Bytes;
using resources::MemoryResourceProvider;
using resources::ResourceProvider;

// Takes ints so that character literals and values above 127, such as 0xFF, can stand in one
// braced list; the cast turns each into a single byte.
Bytes Of(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

// Copies exactly the view's length. A literal converted to a view ends at its first zero byte,
// which is why the cases with zeros inside use the list form above.
Bytes Of(std::string_view text) {
  const auto* begin = reinterpret_cast<const std::byte*>(text.data());
  return Bytes(begin, begin + text.size());
}

// Installs a provider for one test and takes it away again.
class ProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    memory = std::make_shared<MemoryResourceProvider>();
    // The fixture keeps its own pointer to the installed object, so a test can still configure it
    // after this call and read its counters.
    ResourceProvider::SetProvider(memory);
  }
  void TearDown() override { ResourceProvider::SetProvider(nullptr); }

  std::shared_ptr<MemoryResourceProvider> memory;
};

struct DecodeCase {
  const char* name;
  Bytes bytes;
  // Because -1 is taken as the marker for the full length, the case for a negative size has to use
  // another value, -5.
  int32_t size;  // -1: the array's length
  std::string expected;
};

TEST(DecodeText, DetectsMarksAndTrimsZeroUnits) {
  // FF FE 00 00 starts like a UTF-16LE mark but is taken as UTF-32LE. The surrogate pair D83D DE00
  // gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in UTF-8. The UTF-32BE case expects
  // 12 bytes: two zeros, two replacement characters of three bytes, three zeros and the A. Some
  // literals are split after \xBD because a following b or A would be read as part of the hex
  // escape.
  const std::vector<DecodeCase> cases = {
      {"empty", {}, -1, ""},
      {"only zeros", Of({0, 0, 0, 0}), -1, ""},
      {"plain UTF-8", Of("h\xC3\xA9llo"), -1, "h\xC3\xA9llo"},
      {"UTF-8 mark", Of({0xEF, 0xBB, 0xBF, 'h', 'i'}), -1, "hi"},
      {"UTF-8 mark alone", Of({0xEF, 0xBB, 0xBF}), -1, ""},
      {"half a UTF-8 mark", Of({0xEF, 0xBB}), -1, "\xEF\xBF\xBD"},
      {"UTF-8 trailing zeros", Of({'a', 'b', 0, 0, 0}), -1, "ab"},
      {"UTF-8 zeros inside stay", Of({'a', 0, 'b', 0}), -1, std::string("a\0b", 3)},
      {"malformed UTF-8", Of({'a', 0xFF, 'b', 0xC3}), -1, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
      {"UTF-16BE", Of({0xFE, 0xFF, 0x00, 'A', 0x00, 0xE9}), -1, "A\xC3\xA9"},
      {"UTF-16LE", Of({0xFF, 0xFE, 'A', 0x00, 0xE9, 0x00}), -1, "A\xC3\xA9"},
      // Trimming zero bytes would cut the high byte of the last unit.
      {"UTF-16LE ending in a zero byte", Of({0xFF, 0xFE, 'A', 0x00, 'B', 0x00}), -1, "AB"},
      {"UTF-16LE zero padding", Of({0xFF, 0xFE, 'A', 0x00, 0x00, 0x00, 0x00, 0x00}), -1, "A"},
      {"UTF-16LE odd zero padding", Of({0xFF, 0xFE, 'A', 0x00, 0x00}), -1, "A"},
      {"UTF-16BE zero padding", Of({0xFE, 0xFF, 0x00, 'A', 0x00, 0x00, 0x00}), -1, "A"},
      {"UTF-16LE surrogate pair", Of({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), -1, "\xF0\x9F\x98\x80"},
      {"UTF-16LE lone surrogate", Of({0xFF, 0xFE, 0x3D, 0xD8, 'A', 0x00}), -1, "\xEF\xBF\xBD" "A"},
      {"UTF-16LE half unit", Of({0xFF, 0xFE, 'A', 0x00, 'B'}), -1, "A\xEF\xBF\xBD"},
      {"UTF-16 mark alone", Of({0xFE, 0xFF}), -1, ""},
      {"UTF-32LE", Of({0xFF, 0xFE, 0, 0, 'A', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00}), -1, "A\xF0\x9F\x98\x80"},
      {"UTF-32LE zero padding", Of({0xFF, 0xFE, 0, 0, 'A', 0, 0, 0, 0, 0, 0}), -1, "A"},
      {"UTF-32LE out of range", Of({0xFF, 0xFE, 0, 0, 0x00, 0x00, 0x11, 0x00}), -1, "\xEF\xBF\xBD"},
      {"UTF-32BE mark reads as UTF-8", Of({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 'A'}), -1,
       std::string("\0\0\xEF\xBF\xBD\xEF\xBF\xBD\0\0\0A", 12)},
      {"lone FE", Of({0xFE}), -1, "\xEF\xBF\xBD"},
      {"FE without FF", Of({0xFE, 'A'}), -1, "\xEF\xBF\xBD" "A"},
      {"size below the length", Of("abcdef"), 2, "ab"},
      {"size above the length", Of("abc"), 100, "abc"},
      {"negative size", Of("abc"), -5, ""},
  };
  for (const DecodeCase& c : cases) {
    // An explicit size goes through unchanged and is cut to the array: 100 for three bytes yields
    // all three, and -5 yields empty text.
    const int32_t size = c.size == -1 ? static_cast<int32_t>(c.bytes.size()) : c.size;
    EXPECT_EQ(ResourceProvider::DecodeText(&c.bytes, size), c.expected) << c.name;
  }
  // No array at all gives no text, unlike an empty array, which gives an empty string.
  EXPECT_EQ(ResourceProvider::DecodeText(nullptr, 4), std::nullopt);
}

TEST(ResourceProvider, WithoutProviderOrNameEverythingAnswersNoneAtOnce) {
  ResourceProvider::SetProvider(nullptr);
  // The callbacks count into a local that is checked before the test returns, so an answer that
  // came later would leave the total below 4.
  int answers = 0;
  ResourceProvider::LoadData("a", [&](std::optional<Bytes> bytes) {
    EXPECT_FALSE(bytes);
    ++answers;
  });
  // The lambda's parameters select the overload that lends a buffer. Without a resource it gets a
  // null pointer, size 0 and an empty release function, so a receiver has to test release before
  // calling it.
  ResourceProvider::LoadData("a", [&](Bytes* bytes, int32_t size, std::function<void()> release) {
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(release);
    ++answers;
  });
  ResourceProvider::LoadText("a", [&](std::optional<std::string> text) {
    EXPECT_FALSE(text);
    ++answers;
  });
  EXPECT_FALSE(ResourceProvider::List("a", [&](std::optional<std::vector<std::string>> names) {
    EXPECT_FALSE(names);
    ++answers;
  }));
  std::string local = "stale";
  EXPECT_FALSE(ResourceProvider::TryGetLocalPath("a", local));
  EXPECT_EQ(local, "");
  EXPECT_EQ(answers, 4);
}

TEST_F(ProviderTest, EmptyNameNeverReachesTheProvider) {
  // An entry and a local path really exist under the empty name, so the refusals below can't be
  // explained by a missing resource. The load count of 0 shows that the name was turned down
  // before the provider was asked.
  memory->Add("", Of("x"));
  memory->SetLocalPath("", "/somewhere");
  int answers = 0;
  ResourceProvider::LoadData("", [&](std::optional<Bytes> bytes) {
    EXPECT_FALSE(bytes);
    ++answers;
  });
  ResourceProvider::LoadText(memory, "", [&](std::optional<std::string> text) {
    EXPECT_FALSE(text);
    ++answers;
  });
  std::string local;
  EXPECT_FALSE(ResourceProvider::TryGetLocalPath("", local));
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(memory->LoadCount(), 0);
}

TEST_F(ProviderTest, LoadsBytesAndText) {
  memory->Add("zeros", Of({0, 0, 0}));
  memory->Add("le", Of({0xFF, 0xFE, 'o', 0, 'k', 0}));
  std::vector<std::optional<std::string>> texts;
  // "zeros" decodes to empty text while "missing" gives no value, and the comparison below keeps
  // these two outcomes apart.
  for (const char* name : {"zeros", "le", "missing"}) {
    ResourceProvider::LoadText(name, [&](std::optional<std::string> text) { texts.push_back(std::move(text)); });
  }
  EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{"", "ok", std::nullopt}));

  std::optional<Bytes> bytes;
  ResourceProvider::LoadData("le", [&](std::optional<Bytes> b) { bytes = std::move(b); });
  // Loading as data leaves the byte order mark and the zero bytes in place; decoding belongs to
  // the text load.
  EXPECT_EQ(bytes, Of({0xFF, 0xFE, 'o', 0, 'k', 0}));
}

TEST_F(ProviderTest, LentBufferIsCopiedToItsSizeAndReleasedByText) {
  memory->SetLendsBuffer(true);
  memory->AddText("a.txt", "hello");

  std::optional<Bytes> kept;
  ResourceProvider::LoadData("a.txt", [&](std::optional<Bytes> bytes) { kept = std::move(bytes); });
  // The lender scribbles over its buffer once the callback returns: what we kept is our own.
  EXPECT_EQ(kept, Of("hello"));

  std::optional<std::string> text;
  ResourceProvider::LoadText("a.txt", [&](std::optional<std::string> t) { text = std::move(t); });
  EXPECT_EQ(text, "hello") << "only the first `size` bytes of the lent buffer are the resource";
  // Two loads have run by now, yet the count is 1, so a new caller of the lending overload must
  // not expect the bytes load to show up in it.
  EXPECT_EQ(memory->ReleaseCount(), 1) << "the text load hands the buffer back";
}

TEST_F(ProviderTest, DeferredAnswerComesOnceInALaterFrame) {
  platform::World world;
  memory->SetDeferred(true);
  memory->AddText("a", "later");
  std::vector<std::optional<std::string>> texts;
  ResourceProvider::LoadText("a", [&](std::optional<std::string> text) { texts.push_back(std::move(text)); });
  EXPECT_TRUE(texts.empty());
  // The provider stays alive for its pending answer even when nobody else holds it.
  ResourceProvider::SetProvider(nullptr);
  // Together with clearing the global provider this drops both references the test side holds,
  // before any frame has run.
  memory.reset();
  world.Step(1.0 / 30);
  world.Step(1.0 / 30);
  // Comparing the whole list, not just its last element, also catches a second delivery.
  EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{"later"}));
}

TEST_F(ProviderTest, ListPrefixesTheSubPathOnRequest) {
  memory->AddText("a/x", "1");
  memory->AddText("a/y", "2");
  memory->AddText("b/z", "3");
  std::optional<std::vector<std::string>> names;
  const auto keep = [&](std::optional<std::vector<std::string>> n) { names = std::move(n); };
  EXPECT_TRUE(ResourceProvider::List("a", keep, true));
  EXPECT_EQ(names, (std::vector<std::string>{"a/x", "a/y"}));
  EXPECT_TRUE(ResourceProvider::List("a", keep, false));
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));

  // A provider that cannot list.
  struct Plain final : ResourceProvider {
    // Overrides loading alone, so List runs the base class's version, which returns false and
    // still calls back with no value.
    void LoadDataImplementation(std::string_view, BytesCallback onLoaded) override { onLoaded(std::nullopt); }
  };
  ResourceProvider::SetProvider(std::make_shared<Plain>());
  names = std::vector<std::string>{"stale"};
  EXPECT_FALSE(ResourceProvider::List("a", keep, true));
  EXPECT_EQ(names, std::nullopt);
}

TEST_F(ProviderTest, LocalPathComesFromTheCurrentProvider) {
  memory->SetLocalPath("clip.ogg", "/data/clip.ogg");
  std::string local;
  EXPECT_TRUE(ResourceProvider::TryGetLocalPath("clip.ogg", local));
  EXPECT_EQ(local, "/data/clip.ogg");
  // The variable still holds the path found above, so the check after this one proves that a
  // failed lookup empties it.
  EXPECT_FALSE(ResourceProvider::TryGetLocalPath("other.ogg", local));
  EXPECT_EQ(local, "");
}

TEST(ResourceProvider, JoinPath) {
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"", "x", "x"}, {"a", "", "a"}, {"a", "/x", "/x"}, {"a", "x", "a/x"}, {"a/", "x", "a/x"}, {"a/b", "c/d", "a/b/c/d"},
  };
  // An empty side yields the other side unchanged, a name starting with a slash replaces the
  // folder ("a" and "/x" give "/x"), and a folder that already ends in a slash gets no second one.
  for (const auto& c : cases) EXPECT_EQ(ResourceProvider::JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

}  // namespace
