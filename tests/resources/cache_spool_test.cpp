#include "resources/cache_spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <vector>

#include "platform/file_io.h"
#include "resources/digest.h"
#include "tests/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using resources::CacheSpool;

// Against the plain form: the file that lands holds exactly the bytes added since the last
// start-over, in order, and the digest is their MD5, whatever the sizes of body and pieces.
TEST(CacheSpool, LandsExactlyTheBytesAddedSinceTheLastStartOver) {
  testing_support::TempDir temp;
  std::mt19937 random(20261231);
  const size_t sizes[] = {0, 1, 16384, 100 * 1024, (1u << 20) + 777, 3u << 20};
  for (int round = 0; round < 60; ++round) {
    const size_t size = round < 6 ? sizes[round] : random() % (2u << 20);
    std::vector<std::byte> body(size);
    for (auto& b : body) b = static_cast<std::byte>(random());
    const std::string target = (temp / ("f" + std::to_string(round))).string();
    auto spool = CacheSpool::Create(target);
    ASSERT_TRUE(spool);
    // Sometimes a first attempt that is thrown away, longer or shorter than the body.
    if (round % 3 == 1) {
      std::vector<std::byte> junk(random() % (3u << 20), std::byte{0x5A});
      for (size_t at = 0; at < junk.size();) {
        const size_t piece = std::min<size_t>(junk.size() - at, 1 + random() % 70000);
        ASSERT_TRUE(spool->Add(std::span(junk).subspan(at, piece)));
        at += piece;
      }
      ASSERT_TRUE(spool->StartOver());
    }
    // Pieces smaller and larger than the spool gathers; a digest taken on the way leaves the
    // stream going on.
    const size_t largestPiece = round % 4 == 3 ? 300000 : 40000;
    bool checkedMidway = false;
    for (size_t at = 0; at < body.size();) {
      const size_t piece = std::min<size_t>(body.size() - at, 1 + random() % largestPiece);
      ASSERT_TRUE(spool->Add(std::span(body).subspan(at, piece)));
      at += piece;
      if (!checkedMidway && at >= body.size() / 2) {
        checkedMidway = true;
        EXPECT_EQ(spool->Digest(), resources::Md5(std::span(body).first(at))) << round;
      }
    }
    EXPECT_EQ(spool->Digest(), resources::Md5(body)) << round;
    EXPECT_FALSE(fs::exists(target)) << "nothing is named before the commit";
    EXPECT_TRUE(spool->Written());
    spool->Commit(round % 2 == 0);
    spool.reset();
    EXPECT_TRUE(CacheSpool::IsLanding(target) || fs::exists(target));
    ASSERT_TRUE(CacheSpool::WaitFor(target)) << round;
    EXPECT_FALSE(CacheSpool::IsLanding(target));
    const auto landed = platform::ReadFile(target);
    ASSERT_TRUE(landed) << round;
    EXPECT_TRUE(*landed == body) << round << ": " << landed->size() << " bytes of " << body.size();
    EXPECT_FALSE(fs::exists(target + ".tmp")) << round;
  }
}

TEST(CacheSpool, AnUncommittedOrBrokenFileNeverLands) {
  testing_support::TempDir temp;
  const std::vector<std::byte> body(300 * 1024, std::byte{7});
  {
    // Dropped after its pieces, some of them already on disk.
    const std::string target = (temp / "dropped").string();
    auto spool = CacheSpool::Create(target);
    ASSERT_TRUE(spool->Add(body));
    ASSERT_TRUE(spool->Add(std::vector<std::byte>(2u << 20, std::byte{1})));
    spool.reset();
    EXPECT_TRUE(CacheSpool::WaitFor(target)) << "nothing was committed, so nothing is awaited";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".tmp"));
  }
  {
    // A folder that does not exist: the writes fail, the commit lands nothing.
    const std::string target = (temp / "missing" / "f").string();
    auto spool = CacheSpool::Create(target);
    ASSERT_TRUE(spool);
    spool->Add(body);
    EXPECT_FALSE(spool->Written());
    EXPECT_TRUE(spool->WriteFailed());
    EXPECT_FALSE(spool->Add(body));
    spool->Commit(false);
    EXPECT_FALSE(CacheSpool::WaitFor(target));
    EXPECT_FALSE(fs::exists(target));
  }
  {
    // Many commits at once all land, with their own bytes.
    std::vector<std::string> targets;
    for (int i = 0; i < 40; ++i) {
      targets.push_back((temp / ("many" + std::to_string(i))).string());
      auto spool = CacheSpool::Create(targets.back());
      ASSERT_TRUE(spool->Add(std::vector<std::byte>(1000 + i, static_cast<std::byte>(i))));
      spool->Commit(false);
    }
    CacheSpool::WaitForAll();
    for (int i = 0; i < 40; ++i) {
      EXPECT_FALSE(CacheSpool::IsLanding(targets[i]));
      const auto landed = platform::ReadFile(targets[i]);
      ASSERT_TRUE(landed);
      EXPECT_TRUE(*landed == std::vector<std::byte>(1000 + i, static_cast<std::byte>(i))) << i;
    }
  }
}

}  // namespace
