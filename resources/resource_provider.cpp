#include "resources/resource_provider.h"

#include "platform/unicode.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace resources {
namespace {

std::shared_ptr<ResourceProvider>& CurrentSlot() {
  static std::shared_ptr<ResourceProvider> current;
  return current;
}

int32_t SizeOf(const Bytes& bytes) {
  return static_cast<int32_t>(std::min<size_t>(bytes.size(), std::numeric_limits<int32_t>::max()));
}

// The bytes that a sized answer says are the resource, never past the end of the array.
size_t ValidLength(const Bytes& bytes, int32_t size) {
  return size <= 0 ? 0 : std::min(bytes.size(), static_cast<size_t>(size));
}

enum class Encoding : uint8_t { Utf8, Utf16BigEndian, Utf16LittleEndian, Utf32LittleEndian };

struct Detected {
  Encoding encoding;
  size_t markLength;
  size_t unitWidth;
};

// Only the marks reach anything but UTF-8; a first byte of 0 (a UTF-32 big-endian mark, say)
// stays UTF-8, as the texts we were given have always been read.
Detected Detect(std::span<const std::byte> bytes) {
  const auto at = [&](size_t i) { return std::to_integer<unsigned>(bytes[i]); };
  const size_t n = bytes.size();
  if (n >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return {Encoding::Utf8, 3, 1};
  if (n >= 2 && at(0) == 0xFE && at(1) == 0xFF) return {Encoding::Utf16BigEndian, 2, 2};
  if (n >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    if (n >= 4 && at(2) == 0 && at(3) == 0) return {Encoding::Utf32LittleEndian, 4, 4};
    return {Encoding::Utf16LittleEndian, 2, 2};
  }
  return {Encoding::Utf8, 0, 1};
}

bool AllZero(std::span<const std::byte> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::byte b) { return b == std::byte{0}; });
}

// Drops trailing zero code units (padding such as a cipher's). Trimming whole units, not bytes,
// keeps the last character of UTF-16 and UTF-32 text whose final byte is zero. A partial unit
// of zero bytes at the end is padding too.
std::span<const std::byte> TrimZeroUnits(std::span<const std::byte> body, size_t width) {
  size_t length = body.size();
  const size_t partial = length % width;
  if (partial != 0) {
    if (!AllZero(body.subspan(length - partial))) return body;
    length -= partial;
  }
  while (length >= width && AllZero(body.subspan(length - width, width))) length -= width;
  return body.first(length);
}

bool IsValidUtf8(std::span<const std::byte> bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    char32_t c;
    if (b >= 0xC2 && b < 0xE0) {
      length = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0) {
      length = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF5) {
      length = 4;
      c = b & 0x07;
    } else {
      return false;
    }
    if (n - i < length) return false;
    for (size_t j = 1; j < length; ++j) {
      if ((p[i + j] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + j] & 0x3F);
    }
    if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string DecodeUtf8(std::span<const std::byte> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (IsValidUtf8(bytes)) return std::string(text);
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text));
}

std::string DecodeUtf16(std::span<const std::byte> bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto first = std::to_integer<char16_t>(bytes[i]);
    const auto second = std::to_integer<char16_t>(bytes[i + 1]);
    units += bigEndian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
  }
  if (i < bytes.size()) units += u'\uFFFD';  // a half unit at the end
  return platform::Utf16ToUtf8(units);       // lone surrogates become U+FFFD there
}

std::string DecodeUtf32LittleEndian(std::span<const std::byte> bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2 + 1);
  size_t i = 0;
  for (; i + 3 < bytes.size(); i += 4) {
    char32_t c = 0;
    for (size_t k = 4; k-- > 0;) c = (c << 8) | std::to_integer<char32_t>(bytes[i + k]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      units += u'\uFFFD';
    } else if (c >= 0x10000) {
      c -= 0x10000;
      units += static_cast<char16_t>(0xD800 + (c >> 10));
      units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  if (i < bytes.size()) units += u'\uFFFD';
  return platform::Utf16ToUtf8(units);
}

}  // namespace

const std::shared_ptr<ResourceProvider>& ResourceProvider::Provider() { return CurrentSlot(); }

void ResourceProvider::SetProvider(std::shared_ptr<ResourceProvider> provider) { CurrentSlot() = std::move(provider); }

void ResourceProvider::LoadData(std::string_view name, BytesCallback onLoaded) {
  LoadData(Provider(), name, std::move(onLoaded));
}

void ResourceProvider::LoadData(const std::shared_ptr<ResourceProvider>& provider, std::string_view name,
                                BytesCallback onLoaded) {
  LoadData(provider, name, SizedCallback([onLoaded = std::move(onLoaded)](Bytes* bytes, int32_t size,
                                                                         const std::function<void()>& release) {
             if (!bytes) {
               onLoaded(std::nullopt);
             } else if (!release && static_cast<size_t>(std::max(size, 0)) == bytes->size()) {
               onLoaded(std::move(*bytes));
             } else {
               // Lent or longer than the resource: the receiver gets its own exact copy. The
               // lender takes its buffer back when we return.
               const auto length = static_cast<std::ptrdiff_t>(ValidLength(*bytes, size));
               onLoaded(Bytes(bytes->begin(), bytes->begin() + length));
             }
           }));
}

void ResourceProvider::LoadData(std::string_view name, SizedCallback onLoaded) {
  LoadData(Provider(), name, std::move(onLoaded));
}

void ResourceProvider::LoadData(const std::shared_ptr<ResourceProvider>& provider, std::string_view name,
                                SizedCallback onLoaded) {
  if (!provider || name.empty()) {
    onLoaded(nullptr, 0, nullptr);
    return;
  }
  provider->LoadDataImplementation(name, std::move(onLoaded));
}

void ResourceProvider::LoadText(std::string_view name, TextCallback onLoaded) {
  LoadText(Provider(), name, std::move(onLoaded));
}

void ResourceProvider::LoadText(const std::shared_ptr<ResourceProvider>& provider, std::string_view name,
                                TextCallback onLoaded) {
  LoadData(provider, name,
           SizedCallback([onLoaded = std::move(onLoaded)](Bytes* bytes, int32_t size, const std::function<void()>& release) {
             std::optional<std::string> text = DecodeText(bytes, size);
             if (release) release();
             onLoaded(std::move(text));
           }));
}

bool ResourceProvider::List(std::string_view subPath, ListCallback onReady, bool prefixSubPath) {
  const std::shared_ptr<ResourceProvider>& provider = Provider();
  if (!provider) {
    onReady(std::nullopt);
    return false;
  }
  if (!prefixSubPath || subPath.empty()) return provider->ListImplementation(subPath, std::move(onReady));
  return provider->ListImplementation(
      subPath, [folder = std::string(subPath), onReady = std::move(onReady)](std::optional<std::vector<std::string>> names) {
        if (names) {
          for (std::string& name : *names) name = JoinPath(folder, name);
        }
        onReady(std::move(names));
      });
}

bool ResourceProvider::TryGetLocalPath(std::string_view name, std::string& localPath) {
  localPath.clear();
  const std::shared_ptr<ResourceProvider>& provider = Provider();
  if (!provider || name.empty()) return false;
  return provider->TryGetLocalPathImplementation(name, localPath);
}

std::string ResourceProvider::DecodeText(std::span<const std::byte> bytes) {
  const Detected detected = Detect(bytes);
  const std::span<const std::byte> body = TrimZeroUnits(bytes.subspan(detected.markLength), detected.unitWidth);
  switch (detected.encoding) {
    case Encoding::Utf8:
      return DecodeUtf8(body);
    case Encoding::Utf16BigEndian:
      return DecodeUtf16(body, true);
    case Encoding::Utf16LittleEndian:
      return DecodeUtf16(body, false);
    case Encoding::Utf32LittleEndian:
      return DecodeUtf32LittleEndian(body);
  }
  return {};
}

std::optional<std::string> ResourceProvider::DecodeText(const Bytes* bytes, int32_t size) {
  if (!bytes) return std::nullopt;
  return DecodeText(std::span<const std::byte>(bytes->data(), ValidLength(*bytes, size)));
}

std::string ResourceProvider::JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (name.empty()) return std::string(folder);
  if (name.front() == '/') return std::string(name);
  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

void ResourceProvider::LoadDataImplementation(std::string_view name, SizedCallback onLoaded) {
  LoadDataImplementation(name, BytesCallback([onLoaded = std::move(onLoaded)](std::optional<Bytes> bytes) {
                           if (!bytes) {
                             onLoaded(nullptr, 0, nullptr);
                           } else {
                             onLoaded(&*bytes, SizeOf(*bytes), nullptr);
                           }
                         }));
}

bool ResourceProvider::ListImplementation(std::string_view, ListCallback onReady) {
  onReady(std::nullopt);
  return false;
}

bool ResourceProvider::TryGetLocalPathImplementation(std::string_view, std::string& localPath) {
  localPath.clear();
  return false;
}

}  // namespace resources
