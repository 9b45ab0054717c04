/*
 * Drives UserDataStore against a real folder and checks what it leaves on disk. The packed form
 * under test is a 12-byte header of three little-endian 32-bit fields, N (stream length), L
 * (content length) and a CRC-32, followed by a raw deflate stream. Tests either go through Write
 * and Read, or lay bytes down with WriteRaw to stage damage. Options given to Configure hold for
 * the calls after it until the next Configure.
 */
#include "storage/user_data_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>

#include "platform/file_io.h"
#include "tests/common/log_capture.h"
#include "tests/storage/user_data_fixture.h"

namespace {

using storage::UserDataStore;
using storage_test::Bytes;

// Overwrites four bytes in place, lowest first: value 3 at offset 4 gives 03 00 00 00 in bytes 4
// to 7. The vector is not grown, so at + 4 must not exceed its size.
void PutU32(std::vector<std::byte>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

// Inverse of PutU32. Each byte is widened to uint32_t before the shift, so that a top byte of 0x80
// or more does not land in the sign bit of an int.
uint32_t GetU32(const std::vector<std::byte>& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
  return value;
}

// Takes the checksum from the header that Pack builds, so it follows whatever Pack computes; the
// literal for "hello" in the packing test is what ties it to CRC-32.
uint32_t CrcOf(const std::vector<std::byte>& content) { return GetU32(UserDataStore::Pack(content), 8); }

// Goes past the store: nothing is packed, checked or rotated. A failed ASSERT leaves only this
// helper, and the calling test runs on.
void WriteRaw(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(platform::WriteFileFlushed(path, bytes, false));
}

std::vector<std::byte> RawFile(const std::filesystem::path& path) { return platform::ReadFile(path).value_or(Bytes("<none>")); }

class UserDataStoreTest : public storage_test::UserDataTest {};

TEST_F(UserDataStoreTest, WritesReadBackAndRotateIntoTheBackup) {
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", Bytes("first")));
  EXPECT_EQ(UserDataStore::Read("cfg.dat"), Bytes("first"));
  EXPECT_FALSE(std::filesystem::exists(PathOf("cfg.dat.backup")));

  ASSERT_TRUE(UserDataStore::Write("cfg.dat", Bytes("second")));
  // Only one older version is kept: the second write moves "first" to the backup, and this third
  // one replaces it there with "second".
  ASSERT_TRUE(UserDataStore::WriteText("cfg.dat", "third \xE3\x81\x82"));
  EXPECT_EQ(UserDataStore::ReadText("cfg.dat"), "third \xE3\x81\x82");
  // Passing false reads the named file alone, without falling back to a backup.
  EXPECT_EQ(UserDataStore::ReadFile("cfg.dat.backup", false), Bytes("second"));
  EXPECT_EQ(FilesOnDisk(), (std::vector<std::string>{"data/usrdata/cfg.dat", "data/usrdata/cfg.dat.backup"}))
      << "no temporary file stays behind";
}

TEST_F(UserDataStoreTest, OwnerOnlyWritesKeepTheFileAndItsBackupFromOtherUsers) {
  namespace fs = std::filesystem;
  const fs::perms others = fs::perms::group_all | fs::perms::others_all;
  ASSERT_TRUE(UserDataStore::WriteOwnerOnly("ug", Bytes("first")));
  ASSERT_TRUE(UserDataStore::WriteOwnerOnly("ug", Bytes("second")));
  EXPECT_EQ(UserDataStore::Read("ug"), Bytes("second"));
  EXPECT_EQ(fs::status(PathOf("ug")).permissions() & others, fs::perms::none);
  EXPECT_EQ(fs::status(PathOf("ug.backup")).permissions() & others, fs::perms::none);

  // A writer of the tests' own (the full-disk stand-in) gets the same mode applied.
  UserDataStore::Options options;
  options.writeTemporary = [](const fs::path& path, std::span<const std::byte> data, bool flush) {
    return platform::WriteFileFlushed(path, data, flush);
  };
  UserDataStore::Configure(options);
  ASSERT_TRUE(UserDataStore::WriteOwnerOnly("ug", Bytes("third")));
  EXPECT_EQ(fs::status(PathOf("ug")).permissions() & others, fs::perms::none);
}

TEST_F(UserDataStoreTest, PacksWithLengthsCrcAndRawDeflate) {
  const std::vector<std::byte> packed = UserDataStore::Pack(Bytes("hello"));
  ASSERT_GE(packed.size(), 12u);
  EXPECT_EQ(GetU32(packed, 0), packed.size() - 12);
  EXPECT_EQ(GetU32(packed, 4), 5u);
  EXPECT_EQ(GetU32(packed, 8), 0x3610A686u) << "the CRC-32 of zip and zlib";

  // No input still yields a stream: 12 header bytes plus 2 give the 14 below, while L and the CRC
  // are both 0.
  const std::vector<std::byte> empty = UserDataStore::Pack({});
  EXPECT_EQ(GetU32(empty, 4), 0u);
  EXPECT_EQ(GetU32(empty, 8), 0u);
  EXPECT_EQ(empty.size(), 14u) << "the deflate stream of no input";
  EXPECT_EQ(GetU32(empty, 0), 2u);
}

TEST_F(UserDataStoreTest, EmptyContentReadsAsEmptyNotAsNothing) {
  // Puts other content in the backup: were the empty file taken for damaged, the read below would
  // return this text.
  ASSERT_TRUE(UserDataStore::Write("a", Bytes("kept in the backup")));
  ASSERT_TRUE(UserDataStore::Write("a", {}));
  std::optional<std::vector<std::byte>> read = UserDataStore::Read("a");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->empty());
  EXPECT_EQ(UserDataStore::Pack({}), RawFile(PathOf("a")));

  ASSERT_TRUE(UserDataStore::WriteText("b", ""));
  EXPECT_EQ(UserDataStore::ReadText("b"), "");
}

// The current file is replaced by each case's bytes, next to a good backup.
struct DamageCase {
  const char* name;
  std::vector<std::byte> file;
  std::optional<std::vector<std::byte>> own;  // what the file itself reads as; none: damaged
  size_t limit = 0;                           // the content-length limit; 0: default
};

std::vector<DamageCase> DamageCases() {
  const std::vector<std::byte> payload = Bytes("payload, payload, payload");
  const std::vector<std::byte> good = UserDataStore::Pack(payload);
  auto with = [&](size_t at, uint32_t value) {
    std::vector<std::byte> bytes = good;
    PutU32(bytes, at, value);
    return bytes;
  };
  // 25 payload bytes and 7 zeros make 32. The reader takes L as the size of the result, so a
  // stream ending early leaves zeros at the end: with a CRC over all 32 bytes that is accepted,
  // with the CRC of the 25 it is not.
  std::vector<std::byte> padded = payload;
  padded.resize(payload.size() + 7);
  std::vector<std::byte> shortStreamGoodCrc = with(4, static_cast<uint32_t>(padded.size()));
  PutU32(shortStreamGoodCrc, 8, CrcOf(padded));
  std::vector<std::byte> corrupt = good;
  std::fill(corrupt.begin() + 12, corrupt.end(), std::byte{0xFF});
  // N keeps its old value, so the added bytes lie past 12 + N and are ignored.
  std::vector<std::byte> trailing = good;
  for (std::byte b : Bytes("trailing junk")) trailing.push_back(b);
  // A stored block: any valid raw deflate stream reads.
  std::vector<std::byte> stored(12);
  PutU32(stored, 4, 3);
  PutU32(stored, 8, CrcOf(Bytes("abc")));
  // 0x01 marks a final stored block, 03 00 is its length and FC FF the complement of that, then
  // come the three bytes themselves. The int{} casts give the list one element type, which its
  // deduction requires.
  for (int b : {0x01, 0x03, 0x00, 0xFC, 0xFF, int{'a'}, int{'b'}, int{'c'}}) stored.push_back(static_cast<std::byte>(b));
  PutU32(stored, 0, static_cast<uint32_t>(stored.size() - 12));

  // Lifts the content limit for the huge N, leaving the check of N itself to refuse it: 0x7FFFFFFF
  // + 12 would overflow a signed 32-bit sum. The case just past the end uses size - 11, one more
  // than the size - 12 bytes present.
  const auto max = std::numeric_limits<size_t>::max();
  return {
      {"missing header bytes", {good.begin(), good.begin() + 11}, std::nullopt},
      {"empty file", {}, std::nullopt},
      {"N past the end", with(0, static_cast<uint32_t>(good.size() - 11)), std::nullopt},
      {"N negative", with(0, 0xFFFFFFFFu), std::nullopt},
      {"N huge: 12 + N does not wrap", with(0, 0x7FFFFFFFu), std::nullopt, max},
      {"L negative", with(4, 0x80000000u), std::nullopt},
      {"L huge", with(4, 0x7FFFFFFFu), std::nullopt},
      {"L above the limit setting", good, std::nullopt, 8},
      {"bad CRC", with(8, GetU32(good, 8) ^ 1u), std::nullopt},
      {"corrupt stream", corrupt, std::nullopt},
      {"stream longer than L", with(4, static_cast<uint32_t>(payload.size() - 1)), std::nullopt},
      {"stream shorter than L, CRC of its bytes only", with(4, static_cast<uint32_t>(padded.size())), std::nullopt},
      {"stream shorter than L, CRC of the whole buffer", shortStreamGoodCrc, padded},
      {"bytes after the stream", trailing, payload},
      {"empty content", UserDataStore::Pack({}), std::vector<std::byte>{}},
      {"header only, L 0", std::vector<std::byte>(12), std::vector<std::byte>{}},
      {"stored deflate block", stored, Bytes("abc")},
  };
}

TEST_F(UserDataStoreTest, DamagedFilesFallBackToTheBackup) {
  for (const DamageCase& damage : DamageCases()) {
    SCOPED_TRACE(damage.name);
    UserDataStore::Options options;
    if (damage.limit) options.maxContentLength = damage.limit;
    // Set anew for each case, so that a limit does not carry over to the next. Even the limit of 8
    // lets the 6-byte "backup" through.
    UserDataStore::Configure(options);
    WriteRaw(PathOf("en/save.data.backup"), UserDataStore::Pack(Bytes("backup")));
    WriteRaw(PathOf("en/save.data"), damage.file);
    EXPECT_EQ(UserDataStore::ReadFile("en/save.data", false), damage.own);
    EXPECT_EQ(UserDataStore::Read("en/save.data"), damage.own.value_or(Bytes("backup")));

    std::filesystem::remove(PathOf("en/save.data.backup"));
    EXPECT_EQ(UserDataStore::Read("en/save.data"), damage.own) << "no backup: nothing";
  }
}

TEST_F(UserDataStoreTest, MissingFileReadsTheBackup) {
  ASSERT_TRUE(UserDataStore::Write("ug", Bytes("old")));
  ASSERT_TRUE(UserDataStore::Write("ug", Bytes("new")));
  std::filesystem::remove(PathOf("ug"));
  EXPECT_EQ(UserDataStore::Read("ug"), Bytes("old"));
  EXPECT_EQ(UserDataStore::Read("never-written"), std::nullopt);
}

TEST_F(UserDataStoreTest, DamagedFileIsNotRotatedOverTheBackup) {
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", Bytes("good")));
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", Bytes("newer")));
  std::vector<std::byte> damaged = RawFile(PathOf("cfg.dat"));
  // Byte 8 is the lowest of the CRC; a XOR with a non-zero value is sure to change it.
  damaged[8] ^= std::byte{0x55};
  WriteRaw(PathOf("cfg.dat"), damaged);
  EXPECT_EQ(UserDataStore::Read("cfg.dat"), Bytes("good"));

  ASSERT_TRUE(UserDataStore::Write("cfg.dat", Bytes("replacement")));
  EXPECT_EQ(UserDataStore::Read("cfg.dat"), Bytes("replacement"));
  // Rotating the damaged file would have overwritten "good", the last readable version at that
  // moment.
  EXPECT_EQ(UserDataStore::ReadFile("cfg.dat.backup", false), Bytes("good"));
}

TEST_F(UserDataStoreTest, CreatesMissingSubfolders) {
  ASSERT_TRUE(UserDataStore::WriteText("ja/backlog2", "line"));
  EXPECT_TRUE(std::filesystem::is_directory(Folder() / "ja"));
  EXPECT_EQ(UserDataStore::ReadText("ja/backlog2"), "line");
}

TEST_F(UserDataStoreTest, RefusesNamesThatCouldLeaveTheFolder) {
  testing_support::LogCapture log;
  // Accepted names have at most one folder, a language code, before the file name. The last entry
  // states its length of 8 because the embedded NUL would otherwise end it at "en".
  const std::vector<std::string> names = {
      "",
      "/etc/passwd",
      "..",
      "../cfg.dat",
      "en/../../escape",
      "en/..",
      "..\\cfg.dat",
      "en\\save.data",
      "a/b/save.data",
      "en/",
      "/",
      ".",
      "./cfg.dat",
      "en//save.data",
      "seventeen_chars_x/save.data",
      "e n/save.data",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/save.data",
      std::string("en\0/../x", 8),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(UserDataStore::Write(name, Bytes("x")));
    EXPECT_FALSE(UserDataStore::WriteText(name, "x"));
    EXPECT_EQ(UserDataStore::Read(name), std::nullopt);
    EXPECT_FALSE(UserDataStore::PathOf(name));
  }
  EXPECT_TRUE(FilesOnDisk().empty());
  EXPECT_TRUE(log.Contains("Refused user-data file name \"../cfg.dat\""));

  for (const char* code : {"en", "ja", "zh-Hant", "pt_BR", "sixteen_chars_xx"}) EXPECT_TRUE(UserDataStore::IsLanguageCode(code)) << code;
  EXPECT_TRUE(UserDataStore::PathOf("sixteen_chars_xx/save.data"));
  EXPECT_TRUE(UserDataStore::PathOf("save.data"));
}

TEST_F(UserDataStoreTest, FullDiskKeepsThePreviousVersion) {
  ASSERT_TRUE(UserDataStore::Write("en/save.data", Bytes("older")));
  ASSERT_TRUE(UserDataStore::Write("en/save.data", Bytes("current")));
  UserDataStore::Options options;
  options.writeTemporary = [](const std::filesystem::path& path, std::span<const std::byte> data, bool flush) {
    // The disk fills half-way through the temporary file.
    (void)platform::WriteFileFlushed(path, data.first(data.size() / 2), flush);
    return false;
  };
  UserDataStore::Configure(options);
  // Rotating ahead of the temporary file would show here: the first failure would already have put
  // "current" in the backup in place of "older".
  EXPECT_FALSE(UserDataStore::Write("en/save.data", Bytes("lost")));
  EXPECT_FALSE(UserDataStore::Write("en/save.data", Bytes("lost again")));
  EXPECT_EQ(UserDataStore::Read("en/save.data"), Bytes("current"));
  EXPECT_EQ(UserDataStore::ReadFile("en/save.data.backup", false), Bytes("older"));
  EXPECT_EQ(FilesOnDisk(), (std::vector<std::string>{"data/usrdata/en/save.data", "data/usrdata/en/save.data.backup"}));

  UserDataStore::Configure({});
  ASSERT_TRUE(UserDataStore::Write("en/save.data", Bytes("space again")));
  EXPECT_EQ(UserDataStore::ReadFile("en/save.data.backup", false), Bytes("current"));
}

TEST_F(UserDataStoreTest, FailedRotationWritesNothing) {
  ASSERT_TRUE(UserDataStore::Write("cfg.dat", Bytes("current")));
  // A folder with something in it cannot be replaced by renaming a file onto it, so the rotation
  // step fails.
  std::filesystem::create_directories(PathOf("cfg.dat.backup") / "in-the-way");
  EXPECT_FALSE(UserDataStore::Write("cfg.dat", Bytes("new")));
  EXPECT_EQ(UserDataStore::ReadFile("cfg.dat", false), Bytes("current"));
  EXPECT_FALSE(std::filesystem::exists(platform::TemporaryPathFor(PathOf("cfg.dat"))));
}

TEST_F(UserDataStoreTest, FolderThatCannotBeMadeFailsTheWrite) {
  WriteRaw(PathOf("en"), Bytes("a file where the folder should be"));
  EXPECT_FALSE(UserDataStore::Write("en/save.data", Bytes("x")));
}

TEST_F(UserDataStoreTest, RefusesContentTheReaderWouldCallDamaged) {
  UserDataStore::Options options;
  options.maxContentLength = 16;
  UserDataStore::Configure(options);
  ASSERT_TRUE(UserDataStore::Write("a", Bytes("small")));
  // 17 bytes against a limit of 16. Content this long would be written only to be refused on the
  // next read, so the store rejects it up front and the file keeps "small".
  EXPECT_FALSE(UserDataStore::Write("a", Bytes("seventeen bytes!!")));
  EXPECT_EQ(UserDataStore::Read("a"), Bytes("small"));
}

}  // namespace
