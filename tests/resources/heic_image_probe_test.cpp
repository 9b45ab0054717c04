/*
 * Builds small HEIC files in memory, box by box, and checks brand detection, the size lookup and
 * the bounds of the box reader. Box frames any content with a size and a type, and Ftyp, Ispe and
 * Heic nest such boxes into the path meta, iprp, ipco, ispe that ProbeSize follows. Damaged
 * variants must give nothing instead of a read outside the data.
 */
#include "resources/heic_image_probe.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/common/log_capture.h"
#include "tests/resources/image_test_support.h"

namespace {

using image_test::Builder;
using image_test::Bytes;
using resources::HeicImageProbe;

// The size field counts the whole box, header included. A full box has four more bytes for version
// and flags, so an ispe with two 4-byte sides is 8 + 4 + 8 = 20 bytes.
Bytes Box(std::string_view type, const Bytes& content, bool fullBox = false) {
  Builder b;
  b.U32BE(static_cast<uint32_t>(8 + (fullBox ? 4 : 0) + content.size())).Text(type);
  if (fullBox) b.U32(0);
  b.Append(content);
  return b.Take();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// "mif1" is listed as a compatible brand whatever the main brand is. The "avif" case therefore
// shows that the main brand decides.
Bytes Ftyp(std::string_view brand) {
  Builder b;
  b.Text(brand).U32(0).Text("mif1");
  return Box("ftyp", b.Take());
}

Bytes Ispe(uint32_t width, uint32_t height) {
  Builder b;
  b.U32BE(width).U32BE(height);
  return Box("ispe", b.Take(), true);
}

// The hdlr box comes before iprp, so the reader has to step over a sibling to find the image
// properties.
Bytes Heic(const Bytes& ipcoContent, std::string_view brand = "heic") {
  const Bytes hdlr = Box("hdlr", Bytes(20, std::byte{0}), true);
  const Bytes iprp = Box("iprp", Box("ipco", ipcoContent));
  return Concat({Ftyp(brand), Box("meta", Concat({hdlr, iprp}), true), Box("mdat", Bytes(32, std::byte{7}))});
}

TEST(HeicImageProbe, RecognisesHeicAndMif1Brands) {
  const Bytes colr = Box("colr", Bytes(12, std::byte{1}));
  EXPECT_TRUE(HeicImageProbe::IsHeic(Heic(Ispe(4, 3), "heic")));
  EXPECT_TRUE(HeicImageProbe::IsHeic(Heic(Ispe(4, 3), "mif1")));
  EXPECT_FALSE(HeicImageProbe::IsHeic(Heic(Ispe(4, 3), "avif")));
  Bytes eleven = Heic(Ispe(4, 3));
  // The main brand fills bytes 8 to 11, so eleven bytes cut off its last letter.
  eleven.resize(11);
  EXPECT_FALSE(HeicImageProbe::IsHeic(eleven));
}

TEST(HeicImageProbe, ReadsTheSizeFromTheImageSpatialExtent) {
  const Bytes colr = Box("colr", Bytes(12, std::byte{1}));
  // Puts another property ahead of ispe, so the search must pass over boxes of other types.
  auto size = HeicImageProbe::ProbeSize(Heic(Concat({colr, Ispe(4032, 3024)})));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 4032);
  EXPECT_EQ(size->height, 3024);

  // 66176 is 0x10280, and its lower 16 bits are 0x0280 = 640. For 65536 they are 0, which is no
  // usable width.
  size = HeicImageProbe::ProbeSize(Heic(Ispe(65536 + 640, 480)));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 640) << "only the lower 16 bits count";
  EXPECT_FALSE(HeicImageProbe::ProbeSize(Heic(Ispe(65536, 480)))) << "a width of 0 after the cut";
}

TEST(HeicImageProbe, MissingBoxesFailQuietly) {
  testing_support::LogCapture log;
  EXPECT_FALSE(HeicImageProbe::ProbeSize(Concat({Ftyp("heic"), Box("mdat", Bytes(40, std::byte{0}))})));
  EXPECT_FALSE(HeicImageProbe::ProbeSize(Heic(Box("colr", Bytes(12, std::byte{1})))));
  EXPECT_EQ(HeicImageProbe::Load(Heic(Box("colr", Bytes(12, std::byte{1})))), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(HeicImageProbe, LoadGivesNoTextureAndSaysWhyWhenTheSizeIsKnown) {
  testing_support::LogCapture log;
  // Load gives null here as well as for a file without a size; only the log line tells the two
  // apart.
  EXPECT_EQ(HeicImageProbe::Load(Heic(Ispe(4032, 3024))), nullptr);
  EXPECT_TRUE(log.Contains("HEIC is not supported on this platform"));
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(HeicImageProbe, BoxesSmallerThanTheirHeaderNeverGiveAView) {
  Builder small;
  small.U32BE(4).Text("ispe").Fill(16);  // a 4-byte box whose type happens to match
  const Bytes file = small.Take();
  HeicImageProbe::BoxReader reader(file);
  EXPECT_FALSE(reader.Find("ispe"));

  Builder zero;
  // In the container format a size of 0 means "up to the end of the file", but this reader does
  // not accept it. The next size, 0x80000010, is negative when read as a signed 32-bit number.
  zero.U32BE(0).Text("meta").Fill(16);
  const Bytes zeroFile = zero.Take();
  EXPECT_FALSE(HeicImageProbe::BoxReader(zeroFile).Find("meta"));
  Builder negative;
  negative.U32BE(0x80000010u).Text("meta").Fill(16);
  const Bytes negativeFile = negative.Take();
  EXPECT_FALSE(HeicImageProbe::BoxReader(negativeFile).Find("meta"));
  Builder past;
  // The box claims 64 bytes, but the file has only 8 + 16 = 24.
  past.U32BE(64).Text("meta").Fill(16);
  const Bytes pastFile = past.Take();
  EXPECT_FALSE(HeicImageProbe::BoxReader(pastFile).Find("meta")) << "a box running past the file";
}

TEST(HeicImageProbe, AnIspeBoxTooShortForItsFieldsFails) {
  // Six bytes where width and height need eight. In the first file an mdat box follows, so a read
  // past the box would stay inside the file and take that box's header for the height.
  const Bytes truncatedIspe = Box("ispe", Bytes(6, std::byte{0x11}), true);
  EXPECT_FALSE(HeicImageProbe::ProbeSize(Heic(truncatedIspe)));
  // The file ends right after the box: its fields would lie past the data.
  Bytes file = Concat({Ftyp("heic"), Box("meta", Box("iprp", Box("ipco", truncatedIspe)), true)});
  EXPECT_FALSE(HeicImageProbe::ProbeSize(file));
}

TEST(HeicImageProbe, SkipKeepsInsideTheView) {
  const Bytes file(32, std::byte{0});
  // A view of bytes 8 to 17. Skipping 4 moves the start to 12 and leaves 6, so the end stays at
  // 18. Skipping all 10 would leave an empty view and gives none.
  const HeicImageProbe::BoxReader view(file, 8, 10);
  const auto skipped = view.Skip(4);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->start, 12);
  EXPECT_EQ(skipped->length, 6);
  EXPECT_FALSE(view.Skip(10));
  EXPECT_FALSE(view.Skip(-1));
}

}  // namespace
