/*
 * Finds the picture's width and height by walking nested boxes, each led by its size and type,
 * without decoding a pixel. Every step narrows a view of the same bytes, from "meta" through
 * "iprp" and "ipco" to "ispe", and a missing box makes the answer none. The views borrow the
 * file's bytes, which must outlive them.
 */
#include "resources/heic_image_probe.h"

#include <limits>

#include "platform/log.h"
#include "resources/image_reading_internal.h"

namespace resources {

// Positions are 32-bit, so only the first 2^31 - 1 bytes of a larger file are viewed.
HeicImageProbe::BoxReader::BoxReader(std::span<const std::byte> file)
    : start(0),
      length(file.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                 ? std::numeric_limits<int32_t>::max()
                 : static_cast<int32_t>(file.size())),
      _file(file) {}

std::optional<HeicImageProbe::BoxReader> HeicImageProbe::BoxReader::Find(std::string_view type) const {
  // 64-bit sums: a size near 2^31 must not wrap around into the view.
  const int64_t viewEnd = static_cast<int64_t>(start) + length;
  // A box starting in the last 8 bytes could hold no content, so the walk stops before it; in a
  // view under 8 bytes it never starts.
  const int64_t end = viewEnd - 8;
  int64_t offset = start;
  while (offset < end) {
    const auto size = static_cast<int32_t>(image::U32BE(_file, static_cast<size_t>(offset)));
    // Sizes from 0x80000000 up became negative in the cast and are refused here along with 0.
    if (size < 1 || size > viewEnd - offset) return std::nullopt;
    // A box smaller than its own header has no content to view; the walk steps over it.
    if (size >= 8 && MatchType(_file, type, static_cast<size_t>(offset) + 4)) {
      // A box at 100 with size 24 gives a view that starts at 108 and is 16 long.
      return BoxReader(_file, static_cast<int32_t>(offset + 8), size - 8);
    }
    offset += size;
  }
  return std::nullopt;
}

std::optional<HeicImageProbe::BoxReader> HeicImageProbe::BoxReader::Skip(int32_t count) const {
  if (count < 0 || count >= length) return std::nullopt;
  return BoxReader(_file, start + count, length - count);
}

bool HeicImageProbe::IsHeic(std::span<const std::byte> bytes) {
  return bytes.size() >= 12 && MatchType(bytes, "typ", 5) && (MatchType(bytes, "heic", 8) || MatchType(bytes, "mif1", 8));
}

std::unique_ptr<platform::Texture2D> HeicImageProbe::Load(std::span<const std::byte> bytes) {
  if (!bytes.empty() && ProbeSize(bytes)) platform::Log::Error("resources", "HEIC is not supported on this platform");
  return nullptr;
}

std::optional<HeicImageProbe::Size> HeicImageProbe::ProbeSize(std::span<const std::byte> bytes) {
  const BoxReader file(bytes);
  auto meta = file.Find("meta");
  // "meta" and "ispe" open with four bytes of version and flags; unskipped, those of "meta" would
  // be read as the size of its first inner box.
  if (meta) meta = meta->Skip(4);
  if (!meta) return std::nullopt;
  auto ispe = meta->Find("iprp");
  if (ispe) ispe = ispe->Find("ipco");
  if (ispe) ispe = ispe->Find("ispe");
  if (ispe) ispe = ispe->Skip(4);
  // Both size fields must lie inside the box, not merely inside the file.
  if (!ispe || ispe->length < 8) return std::nullopt;
  const auto at = static_cast<size_t>(ispe->start);
  // Only the low 16 bits count, so neither side can be negative or above 65535, and a field of
  // 0x00010000 reads as 0 and gives none.
  const Size size{static_cast<int32_t>(image::U32BE(bytes, at) & 0xFFFFu),
                  static_cast<int32_t>(image::U32BE(bytes, at + 4) & 0xFFFFu)};
  if (size.width > 0 && size.height != 0) return size;
  return std::nullopt;
}

bool HeicImageProbe::MatchType(std::span<const std::byte> bytes, std::string_view type, size_t offset) {
  return image::MatchTag(bytes, offset, type);
}

}  // namespace resources
