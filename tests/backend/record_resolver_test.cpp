#include "backend/record_resolver.h"

#include <gtest/gtest.h>

#include "backend/app_record_resolver.h"
#include "backend/message_pack_codec.h"
#include "backend/records/app_record_types.h"
#include "storage/binary_serializer.h"
#include "tests/backend/test_support.h"

namespace {

using namespace backend;
using backend_test::Hex;
using backend_test::ToHex;

// Calls f once per type, in list order. The type is passed explicitly because no argument exists
// to deduce it from, so f must be a lambda with a template parameter list. An empty list makes no
// call.
template <class... Ts, class F>
void ForEachType(TypeList<Ts...>, F&& f) {
  (f.template operator()<Ts>(), ...);
}

TEST(RecordTypeTable, ListsEveryAppTypeOnceWithItsShape) {
  // Equal counts alone would not show that the same types are meant, so each one is also looked up
  // in the loop below.
  EXPECT_EQ(RecordTypeTable::Get().Count(), AppRecordTypes::Count);
  int collections = 0, maps = 0, arrays = 0;
  ForEachType(AppRecordTypes{}, [&]<class T>() {
    if constexpr (storage::Record<T>) {
      (storage::ShapeOf<T>() == storage::RecordShape::Map ? maps : arrays)++;
    } else {
      ++collections;
    }
    EXPECT_GE(RecordTypeTable::Get().IndexOf(FormatterTypeId<T>()), 0) << TypeNameOf<T>();
  });
  // These three add up to 173 types. Adding or removing an app type, or changing a record between
  // map and array, means changing the matching number here.
  EXPECT_EQ(collections, 20);
  EXPECT_EQ(maps, 110);
  EXPECT_EQ(arrays, 43);
  // -1 is the answer for a type outside the table; plain text is served by the standard types
  // instead.
  EXPECT_EQ(RecordTypeTable::Get().IndexOf(FormatterTypeId<std::string>()), -1);
}

// One declaration serves both formats: every record's default instance makes the round trip
// through MessagePack and through the binary object format.
TEST(RecordTypeTable, EveryTypeRoundTripsADefaultInstance) {
  ForEachType(AppRecordTypes{}, [&]<class T>() {
    // No resolver is passed, so this also shows that the default one covers the members each type
    // needs.
    const auto bytes = Encode(T{});
    const std::optional<T> back = Decode<T>(bytes);
    ASSERT_TRUE(back) << TypeNameOf<T>();
    // Comparing the encoded bytes avoids needing an equality operator on the records.
    EXPECT_EQ(ToHex(Encode(*back)), ToHex(bytes)) << TypeNameOf<T>();
    // Collections are tried in MessagePack only; the binary format is given records.
    if constexpr (storage::Record<T>) {
      const auto file = storage::BinarySerializer::Serialize(T{});
      ASSERT_TRUE(file) << TypeNameOf<T>();
      const std::optional<T> fromFile = storage::BinarySerializer::Deserialize<T>(*file);
      ASSERT_TRUE(fromFile) << TypeNameOf<T>();
      EXPECT_EQ(ToHex(Encode(*fromFile)), ToHex(bytes)) << TypeNameOf<T>();
    }
  });
}

TEST(AppRecordResolver, KeepsOneFormatterPerTypeAndAnswersNothingElse) {
  AppRecordResolver resolver;
  const auto* first = resolver.GetFormatter<UserStatus>();
  ASSERT_NE(first, nullptr);
  // The same address twice shows that the formatter is kept, not built again for each request.
  EXPECT_EQ(resolver.GetFormatter<UserStatus>(), first);
  EXPECT_NE(resolver.GetFormatter<std::vector<std::string>>(), nullptr);
  EXPECT_EQ(resolver.GetFormatter<std::string>(), nullptr);
  EXPECT_EQ(resolver.GetFormatter<backend_test::Sample>(), nullptr);
  EXPECT_EQ(resolver.GetFormatter<backend_test::Sample>(), nullptr);  // "none" is kept too
  // A fresh formatter from the table each time it is asked.
  EXPECT_NE(RecordTypeTable::GetFormatter<UserStatus>(), RecordTypeTable::GetFormatter<UserStatus>());
  EXPECT_EQ(RecordTypeTable::GetFormatter<backend_test::Sample>(), nullptr);
}

TEST(DefaultResolver, AsksTheAppRecordsThenTheStandardTypes) {
  EXPECT_EQ(ToHex(Encode(std::string("hi"))), "a2 68 69");
  // -33 is one below what a single byte can hold (-32), so it takes the d0 form, where df is 223 -
  // 256.
  EXPECT_EQ(ToHex(Encode(int32_t{-33})), "d0 df");
  EXPECT_EQ(ToHex(Encode(std::vector<int32_t>{1, 200})), "92 01 cc c8");
  // Equal addresses show that the default resolver asks the shared app resolver and not an
  // instance of its own.
  EXPECT_EQ(DefaultResolver().GetFormatter<UserStatus>(), AppRecordResolver::Shared().GetFormatter<UserStatus>());
  // Caught by hand because the message is checked too: it must name the type that has no
  // formatter.
  try {
    (void)Encode(backend_test::Unlisted{});
    FAIL() << "no raise";
  } catch (const FormatterError& error) {
    EXPECT_STREQ(error.what(), "No formatter for Test.Unlisted");
  }
  EXPECT_THROW(Decode<backend_test::Unlisted>(Hex("80")), FormatterError);
}

TEST(DefaultResolver, CanBeReplacedAndRestored) {
  // Affects every later call that passes no resolver, in other tests as well, until nullptr brings
  // the built-in default back.
  SetDefaultResolver(&backend_test::TestResolver());
  EXPECT_EQ(ToHex(Encode(backend_test::Inner{})), "82 a5 6c 65 76 65 6c 00 a5 6c 61 62 65 6c c0");
  SetDefaultResolver(nullptr);
  // The built-in default does not know Inner, so the exception proves that the replacement is
  // gone.
  EXPECT_THROW((void)Encode(backend_test::Inner{}), FormatterError);
}

// Writes every Inner as true, to show which resolver of a chain answered.
class MarkerFormatter final : public IRecordFormatter<backend_test::Inner> {
 public:
  // The record is ignored, so even a null one is written as true.
  void Write(MessagePackWriter& writer, const backend_test::Inner*, IRecordResolver&) const override {
    writer.WriteBool(true);
  }
  // A level of 1 cannot come from a default Inner, whose level is 0, so it shows that this
  // formatter did the reading.
  void ReadInto(MessagePackReader& reader, IRecordResolver&, backend_test::Inner& fresh) const override {
    fresh.level = reader.ReadBool() ? 1 : 0;
  }
};

class MarkerResolver final : public IRecordResolver {
 public:
  // Answers for one type and returns null for others, which lets a chain go on to its next
  // resolver. The pointer refers to a member, so this resolver must outlive its use.
  const FormatterBase* Find(const FormatterRequest& request) override {
    return request.typeId == FormatterTypeId<backend_test::Inner>() ? &_formatter : nullptr;
  }

 private:
  MarkerFormatter _formatter;
};

TEST(CompositeResolver, TheFirstThatAnswersWinsForNestedValuesToo) {
  MarkerResolver marker;
  // The marker comes first because the test resolver also knows Inner and would otherwise answer.
  CompositeResolver chain({&marker, &backend_test::TestResolver()});
  backend_test::Sample sample;
  sample.inner = backend_test::Inner{};
  // Sample itself comes from the second resolver, but its inner member is looked up through the
  // whole chain again, so the marker gets it.
  const auto bytes = Encode(sample, chain);
  EXPECT_NE(ToHex(bytes).find("a5 69 6e 6e 65 72 c3"), std::string::npos);  // "inner": true
  const auto back = Decode<backend_test::Sample>(bytes, chain);
  ASSERT_TRUE(back && back->inner);
  EXPECT_EQ(back->inner->level, 1);
  // A chain without resolvers is allowed and finds nothing.
  CompositeResolver none({});
  EXPECT_EQ(none.GetFormatter<backend_test::Inner>(), nullptr);
}

}  // namespace
