/*
 * Reads a Windows bitmap from a little-endian stream into headers, channel masks, an optional
 * colour table and pixels. Both decoding entry points run DecodeStream, which parses the headers
 * in file order, picks one pixel layout and checks the size before a PixelDecoder takes memory.
 * The pixels land either in the picture or straight in a buffer laid out as texture data, and keep
 * the file's row order until a later step flips top-down pictures. An unsupported kind gives an
 * empty result, while broken or truncated data raises ImageReadError, into which Guarded also
 * turns the stream's errors.
 */
#include "resources/bmp_decoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "backend/bit_stream_reader.h"
#include "resources/image_reading_internal.h"

namespace resources {
namespace {

using platform::Color32;

// The file starts with the bytes 0x42 0x4D, the letters BM, which a little-endian 16-bit read
// turns into this value.
constexpr uint16_t BmpMagic = 0x4D42;

// Takes a channel out of a pixel value through its mask, scaled to 0..255 whatever the mask's
// width, so that 5-, 6- and 10-bit fields show at full range.
class Channel {
 public:
  // A zero mask is handled apart because countr_zero would give 32, and shifting a 32-bit value by
  // 32 is undefined. Mask 0x03E0 gives shift 5 and maximum 31.
  explicit Channel(uint32_t mask) : _mask(mask), _shift(mask ? std::countr_zero(mask) : 0), _max(mask ? mask >> _shift : 0) {}

  bool Present() const { return _mask != 0; }
  uint8_t operator()(uint32_t value) const {
    if (_max == 0) return 0;
    const uint64_t field = (value & _mask) >> _shift;
    if (_max == 0xFF) return static_cast<uint8_t>(field);
    // Adding half the maximum rounds to nearest: a 5-bit field of 16 gives (16 * 255 + 15) / 31 =
    // 132, and 31 gives 255. The 64-bit field keeps the product from overflowing with masks up to
    // 32 bits wide.
    return static_cast<uint8_t>((field * 255 + _max / 2) / _max);
  }

 private:
  uint32_t _mask;
  int _shift;
  uint64_t _max;
};

// The texture's RGBA32 bytes are Color32s in a row: pixels decoded for a texture can go straight
// into its memory.
static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1 && offsetof(Color32, r) == 0 && offsetof(Color32, a) == 3);

// Writes the pixels of one picture. Masked, Indexed and RunLength are alternatives, and each
// allocates before it writes through _out. The picture's headers, masks and table must be complete
// and the stream must stand at the pixel data by then.
class PixelDecoder {
 public:
  // Pixels go into the picture, or, with `texture` given, into level 0 of an RGBA32 texture's data
  // with a full mip chain, which `texture` is made to hold.
  PixelDecoder(backend::LittleEndianReader& stream, BmpPicture& picture, std::vector<std::byte>* texture)
      : _stream(stream),
        _picture(picture),
        _texture(texture),
        _width(static_cast<size_t>(picture.Width())),
        _height(static_cast<size_t>(picture.Height())) {}

  // Every unencoded row needs its bytes: rows cut short make the file unreadable before any
  // pixel memory is taken.
  void RequireRows(uint64_t rowSize) {
    // The padding of the last row counts too, so a file that leaves it out is refused.
    if (rowSize * _height > _stream.Remaining()) throw ImageReadError("bitmap rows run past the end of the data");
    Allocate();
  }
  // Zero filling matters: pixels the data skips or never reaches stay transparent black. _out is
  // only a view, so the vector behind it must not be resized while pixels are written.
  void Allocate() {
    if (!_texture) {
      _picture.pixels.assign(_width * _height, Color32{});
      _out = _picture.pixels;
      return;
    }
    const int w = static_cast<int>(_width);
    const int h = static_cast<int>(_height);
    _texture->assign(platform::Texture2D::DataSize(platform::TextureFormat::RGBA32, w, h,
                                                   platform::Texture2D::FullMipCount(w, h)),
                     std::byte{0});
    // The view covers level 0 only; the smaller levels behind it stay zero during decoding.
    _out = std::span<Color32>(reinterpret_cast<Color32*>(_texture->data()), _width * _height);
  }

  void Masked(int bytesPerPixel) {
    // Rows are padded to a multiple of 4 bytes. Five 24-bit pixels take 15 bytes, and (120 + 31) /
    // 32 * 4 = 16, which leaves 1 byte of padding.
    const uint64_t rowSize = bytesPerPixel == 4 ? 4 * _width : ((8ull * bytesPerPixel * _width + 31) / 32) * 4;
    RequireRows(rowSize);
    const Channel red(_picture.redMask), green(_picture.greenMask), blue(_picture.blueMask);
    // Pixels are opaque when this mask is zero, and 3-byte pixels are opaque whatever it holds.
    const Channel alpha(_picture.alphaMask);
    const auto padding = static_cast<size_t>(rowSize - static_cast<uint64_t>(bytesPerPixel) * _width);
    Color32* out = _out.data();
    for (size_t y = 0; y < _height; ++y) {
      const std::span<const std::byte> row = _stream.Bytes(static_cast<size_t>(bytesPerPixel) * _width);
      const std::byte* p = row.data();
      for (size_t x = 0; x < _width; ++x, p += bytesPerPixel) {
        uint32_t value = std::to_integer<uint32_t>(p[0]) | std::to_integer<uint32_t>(p[1]) << 8;
        if (bytesPerPixel >= 3) value |= std::to_integer<uint32_t>(p[2]) << 16;
        if (bytesPerPixel == 4) value |= std::to_integer<uint32_t>(p[3]) << 24;
        *out++ = {red(value), green(value), blue(value),
                  bytesPerPixel != 3 && alpha.Present() ? alpha(value) : uint8_t{255}};
      }
      _stream.Skip(padding);
    }
  }

  void Indexed(int bits) {
    const uint64_t rowSize = ((static_cast<uint64_t>(bits) * _width + 31) / 32) * 4;
    RequireRows(rowSize);
    // The table is present here and in RunLength: DecodeStream fills it whenever a pixel has 8
    // bits or fewer.
    const auto& table = *_picture.colourTable;
    // Padding counts from the end of the last byte in use. Ten 1-bit pixels use 2 bytes of a
    // 4-byte row, so 2 are skipped; Flush has to come first to finish a partly read byte.
    const auto padding = static_cast<size_t>(rowSize - (static_cast<uint64_t>(bits) * _width + 7) / 8);
    backend::BitStreamReader bitReader(_stream);
    for (size_t y = 0; y < _height; ++y) {
      for (size_t x = 0; x < _width; ++x) {
        const uint32_t index = bitReader.ReadBits(bits);
        // A table may hold fewer entries than the bit depth can address, so every index is
        // checked.
        if (index >= table.size()) return;
        _out[y * _width + x] = table[index];
      }
      bitReader.Flush();
      _stream.Skip(padding);
    }
  }

  // The encoded length does not follow from the picture's size, so no row check is possible up
  // front; put checks each write instead.
  void RunLength(bool fourBit) {
    Allocate();
    const auto& table = *_picture.colourTable;
    const size_t total = _out.size();
    size_t x = 0;
    size_t y = 0;
    const auto put = [&](uint32_t index) {
      if (index >= table.size()) throw ImageReadError("run-length index outside the colour table");
      // Rows may be stepped past by moves; the sums stay far below overflow at bounded sizes.
      const size_t at = y * _width + x;
      if (y >= _height || at >= total) throw ImageReadError("run-length data writes past the picture");
      _out[at] = table[index];
      ++x;
    };
    // Data that stops between commands without an end marker is accepted, and the pixels not
    // reached stay transparent.
    while (_stream.Remaining() >= 2) {
      const uint8_t count = _stream.U8();
      const uint8_t value = _stream.U8();
      if (count > 0) {
        // In 4-bit data the two halves of the byte alternate, high half first: count 5 with value
        // 0x3A writes 3, 10, 3, 10, 3.
        for (unsigned i = 0; i < count; ++i) put(fourBit ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      } else if (value == 0) {
        x = 0;
        ++y;
      } else if (value == 1) {
        return;
      } else if (value == 2) {
        // A move: the next two bytes are added to the column and the row, and the pixels passed
        // over stay as allocated.
        x += _stream.U8();
        y += _stream.U8();
      } else {
        // From 3 up, the value counts literal pixels. Five 4-bit pixels take 3 bytes, and since
        // that is odd one filler byte follows, which must be skipped or the next command would be
        // read from the wrong place.
        const unsigned byteCount = fourBit ? (value + 1u) / 2 : value;
        const std::span<const std::byte> literal = _stream.Bytes(byteCount);
        for (unsigned i = 0; i < value; ++i) {
          const uint8_t byte = std::to_integer<uint8_t>(literal[fourBit ? i / 2 : i]);
          put(fourBit ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
        }
        if (byteCount % 2 == 1) _stream.Skip(1);
      }
      // A long run of moves must not walk the position into overflow.
      if (y > _height) y = _height;
      // Both limits still lie outside the picture, so a write from a clamped position is refused
      // just as before clamping.
      if (x > total) x = total;
    }
  }

 private:
  backend::LittleEndianReader& _stream;
  BmpPicture& _picture;
  std::vector<std::byte>* _texture;
  std::span<Color32> _out;
  size_t _width;
  size_t _height;
};

// The kinds whose rows are stored unencoded; they differ only in where the masks come from.
bool IsPlain(int32_t compression) {
  return compression == static_cast<int32_t>(BmpCompression::BI_RGB) ||
         compression == static_cast<int32_t>(BmpCompression::BI_BITFIELDS) ||
         compression == static_cast<int32_t>(BmpCompression::BI_ALPHABITFIELDS);
}

std::optional<BmpPicture> DecodeStream(const BmpDecoder& decoder, backend::LittleEndianReader& stream,
                                       std::vector<std::byte>* texture) {
  BmpPicture picture;
  BmpFileHeader& file = picture.fileHeader;
  stream.Seek(0);
  file.magic = stream.U16();
  if (file.magic != BmpMagic) return std::nullopt;
  file.fileSize = stream.U32();
  file.reserved = stream.U32();
  file.pixelDataOffset = stream.U32();

  BmpInfoHeader& info = picture.infoHeader;
  info.headerSize = stream.U32();
  if (info.headerSize < 40) return std::nullopt;
  info.width = stream.I32();
  info.height = stream.I32();
  info.planes = stream.U16();
  info.bitsPerPixel = stream.U16();
  info.compression = stream.I32();
  info.imageSize = stream.U32();
  info.horizontalResolution = stream.I32();
  info.verticalResolution = stream.I32();
  info.coloursUsed = stream.U32();
  info.coloursImportant = stream.U32();
  stream.Skip(info.headerSize - 40);

  const int32_t compression = info.compression;
  const bool rle8 = compression == static_cast<int32_t>(BmpCompression::BI_RLE8);
  const bool rle4 = compression == static_cast<int32_t>(BmpCompression::BI_RLE4);
  if (!IsPlain(compression) && !rle8 && !rle4) return std::nullopt;
  // 14 is the size of the file header read above: 2 + 4 + 4 + 4 bytes.
  stream.Seek(14 + static_cast<size_t>(info.headerSize));

  const unsigned bits = info.bitsPerPixel;
  // Five bits per channel for 16-bit pixels; deeper ones keep the 8-bit masks BmpPicture starts
  // with.
  if (bits <= 23) {
    picture.redMask = 0x7C00;
    picture.greenMask = 0x03E0;
    picture.blueMask = 0x001F;
  }
  const bool bitFields = compression == static_cast<int32_t>(BmpCompression::BI_BITFIELDS) ||
                         compression == static_cast<int32_t>(BmpCompression::BI_ALPHABITFIELDS);
  // Headers of 52 bytes and more carry the masks inside; shorter ones are followed by them.
  const size_t afterHeader = stream.Position();
  if (bitFields) {
    if (info.headerSize >= 52) stream.Seek(14 + 40);
    picture.redMask = stream.U32();
    picture.greenMask = stream.U32();
    picture.blueMask = stream.U32();
  }
  if (decoder.alphaFromSpareBits) {
    // The 32-bit case stands apart because shifting by the full width is undefined. With the
    // default 16-bit masks the spare bits are 0xFFFF ^ 0x7FFF = 0x8000.
    const uint32_t all = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    picture.alphaMask = all ^ (picture.redMask | picture.greenMask | picture.blueMask);
  }
  // An explicit alpha mask replaces the one worked out from spare bits.
  if (compression == static_cast<int32_t>(BmpCompression::BI_ALPHABITFIELDS)) {
    if (info.headerSize >= 56) stream.Seek(14 + 52);
    picture.alphaMask = stream.U32();
  }
  // With a 124-byte header, reading three masks leaves the stream at 66, and this returns it to
  // 138, where the colour table starts. Masks read past the end of a shorter header are not read
  // again.
  if (info.headerSize >= 52) stream.Seek(std::max(afterHeader, stream.Position()));

  if (info.coloursUsed != 0 || bits <= 8) {
    const uint64_t entries = info.coloursUsed != 0 ? info.coloursUsed : uint64_t{1} << bits;
    // Checked before reserve, so a huge declared count cannot claim memory the data does not back.
    if (entries * 4 > stream.Remaining()) throw ImageReadError("bitmap colour table runs past the end of the data");
    const bool tableAlpha = decoder.paletteAlpha || decoder.alphaFromSpareBits;
    auto& table = picture.colourTable.emplace();
    table.reserve(static_cast<size_t>(entries));
    for (uint64_t i = 0; i < entries; ++i) {
      const std::span<const std::byte> entry = stream.Bytes(4);
      // Entries are stored blue, green, red, then a fourth byte.
      table.push_back({image::U8(entry, 2), image::U8(entry, 1), image::U8(entry, 0),
                       tableAlpha ? image::U8(entry, 3) : uint8_t{255}});
    }
  }
  stream.Seek(file.pixelDataOffset);

  enum class Kind { None, Masked32, Masked24, Masked16, Rle8, Rle4, Indexed };
  Kind kind = Kind::None;
  const bool plain = IsPlain(compression);
  if (plain && bits == 32) kind = Kind::Masked32;
  else if (plain && bits == 24) kind = Kind::Masked24;
  else if (plain && bits == 16) kind = Kind::Masked16;
  else if (rle8 && bits == 8) kind = Kind::Rle8;
  else if (rle4 && bits == 4) kind = Kind::Rle4;
  else if (plain && bits <= 8) kind = Kind::Indexed;
  // Also reached when depth and compression do not match, such as BI_RLE8 with 4 bits.
  if (kind == Kind::None) return std::nullopt;

  // Widened first because the absolute value of the lowest int32_t does not fit in 32 bits.
  // PixelDecoder's size products rely on this check having passed.
  image::CheckDecodedSize(std::abs(static_cast<int64_t>(info.width)), std::abs(static_cast<int64_t>(info.height)), "BMP");
  PixelDecoder pixels(stream, picture, texture);
  switch (kind) {
    case Kind::Masked32: pixels.Masked(4); break;
    case Kind::Masked24: pixels.Masked(3); break;
    case Kind::Masked16: pixels.Masked(2); break;
    case Kind::Rle8: pixels.RunLength(false); break;
    case Kind::Rle4: pixels.RunLength(true); break;
    case Kind::Indexed: pixels.Indexed(static_cast<int>(bits)); break;
    case Kind::None: break;
  }
  return picture;
}

}  // namespace

int BmpPicture::Width() const { return static_cast<int>(std::abs(static_cast<int64_t>(infoHeader.width))); }
int BmpPicture::Height() const { return static_cast<int>(std::abs(static_cast<int64_t>(infoHeader.height))); }

std::unique_ptr<platform::Texture2D> BmpPicture::ToTexture() {
  const int w = Width();
  const int h = Height();
  auto texture = platform::Texture2D::Create(w, h, platform::TextureFormat::RGBA32, true, true);
  if (!texture) return nullptr;
  if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return nullptr;
  if (infoHeader.height < 0) {
    const auto rowLength = static_cast<std::ptrdiff_t>(w);
    // With 5 rows, 0 and 4 then 1 and 3 change places, and the middle row stays.
    for (int r = 0; r < h / 2; ++r) {
      std::swap_ranges(pixels.begin() + r * rowLength, pixels.begin() + (r + 1) * rowLength,
                       pixels.begin() + (h - 1 - r) * rowLength);
    }
    // A positive height records that the rows are now bottom-up, so a second call does not flip
    // them back.
    infoHeader.height = h;
  }
  if (!texture->SetPixels32(pixels)) return nullptr;
  texture->Apply(true);
  return texture;
}

namespace {

// The reader's own errors, and those of the stream under it, as the image readers' one error.
template <class Body>
auto Guarded(Body body) {
  try {
    return body();
  } catch (const backend::EndOfStreamError&) {
    throw ImageReadError("bitmap data ends early");
  } catch (const std::out_of_range& error) {
    throw ImageReadError(std::string("bitmap pixel size refused: ") + error.what());
  }
}

}  // namespace

std::optional<BmpPicture> BmpDecoder::Decode(std::span<const std::byte> bytes) const {
  backend::LittleEndianReader stream(bytes);
  return Decode(stream);
}

std::optional<BmpPicture> BmpDecoder::Decode(backend::LittleEndianReader& stream) const {
  return Guarded([&] { return DecodeStream(*this, stream, nullptr); });
}

std::unique_ptr<platform::Texture2D> BmpDecoder::DecodeToTexture(std::span<const std::byte> bytes) const {
  backend::LittleEndianReader stream(bytes);
  std::vector<std::byte> data;
  // The picture brings back only headers, masks and table here; its own pixels stay empty.
  const std::optional<BmpPicture> picture = Guarded([&] { return DecodeStream(*this, stream, &data); });
  if (!picture) return nullptr;
  const int w = picture->Width();
  const int h = picture->Height();
  if (data.empty()) return nullptr;  // every pixel decoder takes the memory before its first pixel
  if (picture->infoHeader.height < 0) {
    // Rows stored top-down: the texture's first row is the bottom one.
    const auto row = static_cast<std::ptrdiff_t>(w) * 4;
    // Only level 0 is flipped, and it must happen before the data is moved into the texture.
    for (int r = 0; r < h / 2; ++r) {
      std::swap_ranges(data.begin() + r * row, data.begin() + (r + 1) * row, data.begin() + (h - 1 - r) * row);
    }
  }
  auto texture = platform::Texture2D::CreateWithRawData(w, h, platform::TextureFormat::RGBA32, true, std::move(data), true);
  if (!texture) return nullptr;
  texture->Apply(true);
  return texture;
}

}  // namespace resources
