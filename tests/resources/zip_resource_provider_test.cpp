/*
 * Tests ZipResourceProvider on archives made in three ways: MakeZip lets libzip write ordinary
 * ones, RawZip lays out bytes for names libzip would not write, and some tests patch or build
 * records by hand. The Load and List helpers turn the provider's callbacks into plain return
 * values to compare. Most tests also hold a LogCapture, created before the provider, because
 * opening an archive can itself log. What is checked throughout is that a bad entry costs that
 * entry alone, while a broken archive leaves a provider that still answers, with nothing in it.
 */
#include "resources/zip_resource_provider.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using resources::Bytes;
using resources::ZipResourceProvider;

// A name that ends in '/' makes a folder entry, for which content and store are ignored.
struct Item {
  std::string name;
  std::string content;
  bool store = false;  // stored, not deflated
};

// An archive written by libzip itself.
Bytes MakeZip(const std::vector<Item>& items) {
  // Pass at least one item: libzip writes no file for an archive without entries, and the result
  // of ReadFile is dereferenced unchecked. The bytes are read before temp is destroyed.
  testing_support::TempDir temp;
  const std::string path = (temp / "a.zip").string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const Item& item : items) {
    if (!item.name.empty() && item.name.back() == '/') {
      zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_RAW);
      continue;
    }
    // libzip frees the copy, except an empty one, which it never takes.
    char* copy = nullptr;
    if (!item.content.empty()) {
      copy = static_cast<char*>(std::malloc(item.content.size()));
      std::memcpy(copy, item.content.data(), item.content.size());
    }
    // The last argument, 1, hands the buffer to libzip, which releases it with free(); that is why
    // it comes from malloc. The raw name flag lets names through that are not UTF-8. zip_file_add
    // refuses a name that is already present, so exact duplicates need RawZip.
    zip_source_t* source = zip_source_buffer(archive, copy, item.content.size(), copy ? 1 : 0);
    const zip_int64_t index = zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_RAW);
    EXPECT_GE(index, 0) << item.name;
    if (item.store) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // libzip reads the sources and writes the archive during zip_close, so the file is complete only
  // after this succeeds.
  EXPECT_EQ(zip_close(archive), 0);
  return *platform::ReadFile(path);
}

// Returns nullopt for no data and "" for an empty entry, a difference the tests rely on. The
// callback captures locals by reference, which works because it runs before LoadDataImplementation
// returns.
std::optional<std::string> Load(ZipResourceProvider& provider, std::string_view name) {
  std::optional<std::string> text;
  bool called = false;
  provider.LoadDataImplementation(name, [&](std::optional<Bytes> bytes) {
    called = true;
    if (bytes) text = std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  });
  EXPECT_TRUE(called) << "zip loads answer during the call";
  return text;
}

// An empty result means that nothing was listed; the call itself must still report true.
std::vector<std::string> List(ZipResourceProvider& provider, std::string_view subPath) {
  std::vector<std::string> names;
  EXPECT_TRUE(provider.ListImplementation(subPath, [&](auto listed) { names = *listed; }));
  return names;
}

// Offsets of a one-entry stored archive: the local header's CRC and sizes, and the same in the
// central directory.
size_t Find(const Bytes& bytes, uint32_t signature, size_t from = 0) {
  // Writing the bound as i + 4 keeps it from wrapping when the array is shorter than four bytes.
  // The value is compared in host byte order, so on a little-endian machine 0x04034b50 matches the
  // bytes 50 4B 03 04. No match gives npos, which the callers use unchecked as an offset, so the
  // record must be present.
  for (size_t i = from; i + 4 <= bytes.size(); ++i) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + i, 4);
    if (value == signature) return i;
  }
  return std::string::npos;
}

// Writes in host byte order without a bounds check: at + 4 must not pass the end of the array.
void Put32(Bytes& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST(ZipResourceProvider, FindsEntriesWithoutRegardToCaseAndTheFirstOfEqualNamesWins) {
  auto provider = std::make_shared<ZipResourceProvider>(MakeZip({{"images/", ""},
                                                                  {"Images/BG.png", "first"},
                                                                  {"images/bg.PNG", "second"},
                                                                  {"images2/x.png", "x"},
                                                                  {"empty.txt", ""},
                                                                  {"ÄPFEL/Ü.txt", "umlaut"},
                                                                  {"Latin1\xC4.TXT", "not utf-8"}}));
  ASSERT_TRUE(provider->IsOpen());
  // Both spellings of this name fold to "images/bg.png", and the entry stored earlier answers for
  // it.
  EXPECT_EQ(Load(*provider, "images/bg.png"), "first");
  EXPECT_EQ(Load(*provider, "IMAGES/BG.PNG"), "first");
  EXPECT_EQ(Load(*provider, "äpfel/ü.txt"), "umlaut") << "letters outside ASCII fold too";
  EXPECT_EQ(Load(*provider, "empty.txt"), "") << "an empty entry is an empty array";
  EXPECT_EQ(Load(*provider, "LATIN1\xC4.txt"), "not utf-8") << "a name that is no UTF-8 keeps its bytes";
  EXPECT_EQ(Load(*provider, "/images/bg.png"), std::nullopt) << "only letter case is folded";
  EXPECT_EQ(Load(*provider, "images\\bg.png"), std::nullopt);
  EXPECT_EQ(Load(*provider, "images/"), std::nullopt) << "folders are no entries";
  EXPECT_EQ(Load(*provider, ""), std::nullopt);
  // The listing keeps archive order and gives the folded spelling. The folder entry and the second
  // bg.png are absent.
  EXPECT_EQ(List(*provider, ""),
            (std::vector<std::string>{"images/bg.png", "images2/x.png", "empty.txt", "äpfel/ü.txt", "latin1\xC4.txt"}));
  EXPECT_EQ(List(*provider, "Images/"), (std::vector<std::string>{"bg.png"}));
  // The sub path is a plain prefix, not a folder name: "images" also matches "images2/x.png" and
  // leaves "2/x.png".
  EXPECT_EQ(List(*provider, "images"), (std::vector<std::string>{"/bg.png", "2/x.png"}));
}

TEST(ZipResourceProvider, NamesThatLeadOutOfTheirFolderAreLeftOutAndLoggedOnce) {
  testing_support::LogCapture log;
  auto provider = std::make_shared<ZipResourceProvider>(MakeZip({{"../evil.txt", "1"},
                                                                  {"a/../../evil.txt", "2"},
                                                                  {"/etc/passwd", "3"},
                                                                  {"a\\..\\evil.txt", "4"},
                                                                  {"C:evil.txt", "5"},
                                                                  {"good/..name.txt", "6"},
                                                                  {"good.txt", "7"}}));
  // Five of the seven names are refused. "good/..name.txt" stays because its second part merely
  // starts with dots and is not "..".
  EXPECT_EQ(provider->Keys(), (std::vector<std::string>{"good/..name.txt", "good.txt"}));
  EXPECT_EQ(Load(*provider, "../evil.txt"), std::nullopt);
  EXPECT_EQ(log.Count(platform::Log::Level::Warning), 1u);
  // One warning carries the total, so an archive full of such names cannot flood the log.
  EXPECT_TRUE(log.Contains("left out: 5"));
  // A ".." part is refused wherever it stands, even in "a/..", which stays inside. A colon counts
  // as a drive only after a single first letter, so "ab:c" passes below.
  for (const char* name : {"../a", "a/..", "/a", "a\\b", "c:x", "C:/x"}) EXPECT_FALSE(ZipResourceProvider::IsSafeName(name)) << name;
  // The explicit length keeps the NUL in the name; built from the literal alone, the view would
  // end after "a".
  EXPECT_FALSE(ZipResourceProvider::IsSafeName(std::string_view("a\0b", 3)));
  for (const char* name : {"a", "a/b", "..a", "a..b/c", "ab:c"}) EXPECT_TRUE(ZipResourceProvider::IsSafeName(name)) << name;
}

// An archive written byte by byte, its members stored, so that it can hold what no zip
// writer would put there.
struct RawMember {
  std::string name;  // the bytes as stored
  std::string content;
  uint16_t flags = 0;
};

// Local headers with their content go to out while the matching central records gather in
// directory, which is appended at the end with the closing record. Each field is written twice
// from the same member, so the two copies agree. Nothing checks names or duplicates, and sizes
// must fit the 16-bit and 32-bit fields.
Bytes RawZip(const std::vector<RawMember>& members) {
  std::string out;
  std::string directory;
  // Writes the lowest byte first on any host: 0x04034b50 with 4 bytes gives 50 4B 03 04.
  const auto put = [](std::string& to, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  for (const RawMember& m : members) {
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.content.data()), static_cast<uInt>(m.content.size())));
    // Taken before the header is written, since the central record must point at its first byte. A
    // member "ok.txt" holding "O" takes 30 + 6 + 1 bytes, so the one after it starts 37 further
    // on.
    const size_t offset = out.size();
    put(out, 0x04034b50, 4);
    put(out, 20, 2);
    put(out, m.flags, 2);
    put(out, 0, 2);  // stored
    put(out, 0, 4);  // time and date
    put(out, crc, 4);
    // Compressed and uncompressed size, equal because the content is stored.
    put(out, m.content.size(), 4);
    put(out, m.content.size(), 4);
    put(out, m.name.size(), 2);
    put(out, 0, 2);
    out += m.name + m.content;
    put(directory, 0x02014b50, 4);
    put(directory, 20, 2);
    put(directory, 20, 2);
    put(directory, m.flags, 2);
    put(directory, 0, 2);
    put(directory, 0, 4);
    put(directory, crc, 4);
    put(directory, m.content.size(), 4);
    put(directory, m.content.size(), 4);
    put(directory, m.name.size(), 2);
    for (int field = 0; field < 3; ++field) put(directory, 0, 4);  // extra, comment, disk, attributes
    put(directory, offset, 4);
    directory += m.name;
  }
  // Must be read before the directory is appended, or the end record would point past it.
  const size_t directoryAt = out.size();
  out += directory;
  put(out, 0x06054b50, 4);
  put(out, 0, 4);
  put(out, members.size(), 2);
  put(out, members.size(), 2);
  put(out, directory.size(), 4);
  put(out, directoryAt, 4);
  put(out, 0, 2);
  const auto* begin = reinterpret_cast<const std::byte*>(out.data());
  return Bytes(begin, begin + out.size());
}

TEST(ZipResourceProvider, NamesAreReadAsStoredAndABadOneIsLeftOutNotTheArchive) {
  using namespace std::string_literals;
  // Bit 11 of the flags, by which an entry declares its name to be UTF-8.
  constexpr uint16_t Utf8 = 0x0800;
  struct Case {
    const char* why;
    std::vector<RawMember> members;
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::optional<std::string>>> loads;
    const char* logged;  // the warning, or none
  };
  // The NUL case asks for "evil" and "evil .txt" to show that the name is neither cut at the NUL
  // nor given a space for it. Repeated names, also those equal after folding, are dropped without
  // a warning. C0 AE is an overlong form of '.', which a lenient decoder would turn into
  // "../up.txt"; ED A0 80 encodes a surrogate. C3 84 folds to C3 A4, so that key comes back in
  // lower case. Without the flag, the byte FF is kept and just the ASCII letters fold.
  const Case cases[] = {
      {"a NUL inside a name",
       {{"evil\0.txt"s, "E"}, {"dir/\0/x"s, "D"}, {"ok.txt", "O"}},
       {"ok.txt"},
       {{"evil .txt", std::nullopt}, {"evil", std::nullopt}, {"evil\0.txt"s, std::nullopt}, {"ok.txt", "O"}},
       "left out: 2"},
      {"two members of one name",
       {{"a.txt", "first"}, {"a.txt", "second"}, {"A.TXT", "third"}, {"b.txt", "B"}},
       {"a.txt", "b.txt"},
       {{"a.txt", "first"}, {"b.txt", "B"}},
       nullptr},
      {"names flagged UTF-8 that are not",
       {{"bad\xFF.txt", "X", Utf8},
        {"\xC0\xAE\xC0\xAE/up.txt", "overlong dots", Utf8},
        {"\xED\xA0\x80.txt", "a surrogate", Utf8},
        {"\xC3\x84pfel.txt", "apple", Utf8},
        {"ok.txt", "O", Utf8}},
       {"\xC3\xA4pfel.txt", "ok.txt"},
       {{"bad\xFF.txt", std::nullopt}, {"\xC3\x84PFEL.TXT", "apple"}, {"ok.txt", "O"}},
       "flagged UTF-8 but are not were left out: 3"},
      {"the same bytes without the flag are kept as they are",
       {{"bad\xFF.txt", "X"}, {"ok.txt", "O"}},
       {"bad\xFF.txt", "ok.txt"},
       {{"BAD\xFF.TXT", "X"}},
       nullptr},
  };
  testing_support::TempDir temp;
  for (const Case& c : cases) {
    const Bytes zip = RawZip(c.members);
    ASSERT_TRUE(platform::WriteFileFlushed(temp / "raw.zip", zip, false));
    // The provider has one constructor for a path and one for bytes, and both must give the same
    // keys, contents and log lines.
    for (const bool fromFile : {false, true}) {
      // A fresh capture for each round, made before the provider, so the counts below include what
      // opening logs and nothing from earlier rounds.
      testing_support::LogCapture log;
      auto provider = fromFile ? std::make_shared<ZipResourceProvider>((temp / "raw.zip").string())
                               : std::make_shared<ZipResourceProvider>(zip);
      const std::string why = std::string(c.why) + (fromFile ? ", from a file" : ", from bytes");
      ASSERT_TRUE(provider->IsOpen()) << why;
      EXPECT_EQ(provider->Keys(), c.keys) << why;
      EXPECT_EQ(List(*provider, ""), c.keys) << why;
      for (const auto& [name, content] : c.loads) EXPECT_EQ(Load(*provider, name), content) << why << ": " << name;
      EXPECT_EQ(log.Count(platform::Log::Level::Error), 0u) << why;
      EXPECT_EQ(log.Count(platform::Log::Level::Warning), c.logged ? 1u : 0u) << why;
      if (c.logged) EXPECT_TRUE(log.Contains(c.logged)) << why;
    }
  }
}

TEST(ZipResourceProvider, ADamagedEntryGivesNoneWithOneLogLine) {
  struct Case {
    const char* why;
    // Changes the archive bytes in place, before the provider sees them.
    std::function<void(Bytes&)> damage;
    const char* logged;
  };
  const std::string content(5000, 'z');
  // A local header has 30 fixed bytes and then the name, so 30 + 5 + 100 lies within the content
  // of "a.txt", and + 30 is the first letter of the name. The uncompressed size is at + 24 in the
  // central record and at + 22 in the local header.
  const Case cases[] = {
      {"a flipped byte fails the CRC",
       [](Bytes& zip) { zip[Find(zip, 0x04034b50) + 30 + 5 + 100] ^= std::byte{1}; }, "Unable to extract zip entry a.txt"},
      {"a recorded size above the cap",
       [](Bytes& zip) {
         const size_t central = Find(zip, 0x02014b50);
         // Both copies of the size are changed alike, so the headers still agree and the size
         // itself is what gets refused.
         Put32(zip, central + 24, 200u * 1024 * 1024);
         Put32(zip, Find(zip, 0x04034b50) + 22, 200u * 1024 * 1024);
       },
       "larger than allowed"},
      {"a recorded size shorter than the data",
       [](Bytes& zip) {
         Put32(zip, Find(zip, 0x02014b50) + 24, 100);
         Put32(zip, Find(zip, 0x04034b50) + 22, 100);
       },
       "Unable to extract zip entry a.txt"},
      {"a local header that names another member",
       [](Bytes& zip) { zip[Find(zip, 0x04034b50) + 30] = std::byte{'b'}; }, "its local header does not match"},
  };
  for (const Case& c : cases) {
    // Stored, so the flipped byte changes the content directly instead of breaking a deflate
    // stream.
    Bytes zip = MakeZip({{"a.txt", content, true}});
    c.damage(zip);
    testing_support::LogCapture log;
    auto provider = std::make_shared<ZipResourceProvider>(zip);
    EXPECT_EQ(Load(*provider, "a.txt"), std::nullopt) << c.why;
    // Exactly one error: a failed load must not be reported again at a second level.
    EXPECT_EQ(log.Count(platform::Log::Level::Error), 1u) << c.why;
    EXPECT_TRUE(log.Contains(c.logged)) << c.why;
  }
}

TEST(ZipResourceProvider, AnEncryptedEntryGivesNone) {
  if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "this libzip cannot encrypt";
  testing_support::TempDir temp;
  const std::string path = (temp / "sealed.zip").string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // libzip gets no ownership here (last argument 0) and reads the buffer at zip_close, so it must
  // live until then. The size leaves out the closing NUL.
  static const char Secret[] = "secret text";
  const zip_int64_t index = zip_file_add(archive, "secret.txt", zip_source_buffer(archive, Secret, sizeof Secret - 1, 0), 0);
  ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "password"), 0);
  zip_file_add(archive, "plain.txt", zip_source_buffer(archive, "plain", 5, 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
  testing_support::LogCapture log;
  auto provider = std::make_shared<ZipResourceProvider>(path);
  EXPECT_EQ(Load(*provider, "secret.txt"), std::nullopt);
  EXPECT_TRUE(log.Contains("Unable to extract zip entry secret.txt: encrypted"));
  // Encryption belongs to the single entry, so its neighbour in the same archive still loads.
  EXPECT_EQ(Load(*provider, "plain.txt"), "plain");
}

TEST(ZipResourceProvider, ABombAboveTheCapIsRefusedBeforeItIsInflated) {
  // One byte above the cap, the smallest content that must be refused.
  const std::string zeros(static_cast<size_t>(ZipResourceProvider::maxEntryBytes) + 1, '\0');
  const Bytes zip = MakeZip({{"bomb.bin", zeros}, {"small.txt", "ok"}});
  // The zeros deflate to less than 1 MiB, so the size of the archive gives no hint of what it
  // unpacks to.
  EXPECT_LT(zip.size(), 1024u * 1024u);
  testing_support::LogCapture log;
  auto provider = std::make_shared<ZipResourceProvider>(zip);
  EXPECT_EQ(Load(*provider, "bomb.bin"), std::nullopt);
  EXPECT_TRUE(log.Contains("larger than allowed"));
  EXPECT_EQ(Load(*provider, "small.txt"), "ok");
}

TEST(ZipResourceProvider, AnArchiveThatFailsToOpenLogsOnceAndServesNothing) {
  testing_support::TempDir temp;
  {
    testing_support::LogCapture log;
    auto missing = std::make_shared<ZipResourceProvider>((temp / "missing.zip").string());
    EXPECT_FALSE(missing->IsOpen());
    EXPECT_TRUE(log.Contains("Unable to read zip file " + (temp / "missing.zip").string() + " error: "));
    // A provider that did not open can still be called: loads give none and the listing succeeds
    // with no names.
    EXPECT_EQ(Load(*missing, "a"), std::nullopt);
    EXPECT_TRUE(List(*missing, "").empty());
  }
  {
    testing_support::LogCapture log;
    auto garbage = std::make_shared<ZipResourceProvider>(Bytes(100, std::byte{7}));
    EXPECT_FALSE(garbage->IsOpen());
    // Counts lines of all levels, so a second message of any kind would fail here.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("Unable to read zip, error: "));
  }
  // A path works as well as bytes.
  const Bytes zip = MakeZip({{"a.txt", "from a file"}});
  ASSERT_TRUE(platform::WriteFileFlushed(temp / "ok.zip", zip, false));
  auto fromFile = std::make_shared<ZipResourceProvider>((temp / "ok.zip").string());
  EXPECT_EQ(Load(*fromFile, "A.TXT"), "from a file");
}

TEST(ZipResourceProvider, TooManyDeclaredEntriesAreRefusedBeforeTheDirectoryIsRead) {
  // An end record that declares more entries than allowed, the rest of the archive missing.
  Bytes end(22, std::byte{0});
  Put32(end, 0, 0x06054b50);
  const uint16_t many = 0xFFFF;
  std::memcpy(end.data() + 8, &many, 2);
  std::memcpy(end.data() + 10, &many, 2);
  // 0xFFFF without a zip64 record is 65535, within the cap: it fails as a broken archive.
  testing_support::LogCapture log;
  auto plain = std::make_shared<ZipResourceProvider>(end);
  EXPECT_FALSE(plain->IsOpen());
  // A zip64 record that declares a million entries.
  Bytes zip64(56 + 20, std::byte{0});
  Put32(zip64, 0, 0x06064b50);
  const uint64_t million = 1000000;
  std::memcpy(zip64.data() + 32, &million, 8);
  Put32(zip64, 56, 0x07064b50);
  const uint64_t offset = 0;
  std::memcpy(zip64.data() + 56 + 8, &offset, 8);
  // The ordinary end record goes last, right behind the locator, where a reader looks for it. Its
  // count of 0xFFFF now means that the real number is in the zip64 record.
  zip64.insert(zip64.end(), end.begin(), end.end());
  testing_support::LogCapture capped;
  auto huge = std::make_shared<ZipResourceProvider>(zip64);
  EXPECT_FALSE(huge->IsOpen());
  // The message quotes the declared number, which shows that the count was taken from the zip64
  // record and not from the 65535 of the ordinary one.
  EXPECT_TRUE(capped.Contains("it lists 1000000 entries, more than allowed"));
}

}  // namespace
