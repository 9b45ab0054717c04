#include "backend/device_identity_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>


#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using backend::DeviceIdentityStore;
using platform::StoredSettings;

bool IsIdentifier(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(DeviceIdentityStore, CreatesEachIdentifierOnceAndSavesItAtOnce) {
  testing_support::TempDir dir;
  testing_support::LogCapture log;
  StoredSettings settings(dir / "settings.dat");
  EXPECT_EQ(DeviceIdentityStore::GetUUID(settings), "");
  const std::string uuid = DeviceIdentityStore::GetOrCreateUUID(settings);
  EXPECT_TRUE(IsIdentifier(uuid)) << uuid;
  EXPECT_EQ(uuid[12], '4') << "a version-4 UUID";
  EXPECT_NE(std::string("89ab").find(uuid[16]), std::string::npos) << "of the RFC 4122 variant";
  EXPECT_EQ(DeviceIdentityStore::GetOrCreateUUID(settings), uuid);
  EXPECT_EQ(DeviceIdentityStore::GetGUID(settings), "") << "the password is made on its own";

  StoredSettings reread(dir / "settings.dat");
  EXPECT_EQ(DeviceIdentityStore::GetUUID(reread), uuid) << "saved by the first call";
  const std::string guid = DeviceIdentityStore::GetOrCreateGUID(reread);
  EXPECT_TRUE(IsIdentifier(guid));
  EXPECT_NE(guid, uuid);
  EXPECT_EQ(DeviceIdentityStore::GetUUID(reread), uuid);

  struct stat info {};
  ASSERT_EQ(::stat((dir / "settings.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "the identity file is for its owner only";
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find(uuid), std::string::npos);
    EXPECT_EQ(line.text.find(guid), std::string::npos);
  }
}

TEST(DeviceIdentityStore, StoredValuesAreReturnedAsTheyAreAndEmptyMeansUnset) {
  testing_support::TempDir dir;
  StoredSettings settings(dir / "settings.dat");
  settings.SetString("uuid", "");
  const std::string made = DeviceIdentityStore::GetOrCreateUUID(settings);
  EXPECT_TRUE(IsIdentifier(made));
  settings.SetString("uuid", "ABC-def");
  settings.SetString("guid", "G");
  EXPECT_EQ(DeviceIdentityStore::GetOrCreateUUID(settings), "ABC-def");
  EXPECT_EQ(DeviceIdentityStore::GetOrCreateGUID(settings), "G");
}

TEST(DeviceIdentityStore, DebugIdentifierIsTheMd5OfTheIdentifierAndSuffix) {
  EXPECT_EQ(DeviceIdentityStore::GetHashString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(DeviceIdentityStore::GetHashString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(DeviceIdentityStore::GetHashString("\xE3\x81\x82"), "8c0c3027e3cfc3d644caab3847a505b0");
  testing_support::TempDir dir;
  StoredSettings settings(dir / "settings.dat");
  settings.SetString("uuid", "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(DeviceIdentityStore::GetOrCreateDebugUUID("", settings),
            DeviceIdentityStore::GetHashString("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(DeviceIdentityStore::GetOrCreateDebugUUID("x", settings),
            DeviceIdentityStore::GetHashString("0123456789abcdef0123456789abcdefx"));

  StoredSettings empty(dir / "other.dat");
  const std::string debug = DeviceIdentityStore::GetOrCreateDebugUUID("s", empty);
  EXPECT_TRUE(IsIdentifier(debug));
  EXPECT_EQ(debug, DeviceIdentityStore::GetHashString(DeviceIdentityStore::GetUUID(empty) + "s"))
      << "creates the identifier it hashes";
}

}  // namespace
