#include "backend/message_pack_json.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "backend/message_pack_reader.h"

namespace backend {
namespace {

using Json = nlohmann::ordered_json;

// Longest text a key that is not a string becomes. Such a key's text is escaped again by every
// map it is a key of, so without a cap nested map keys would double in length at each level.
constexpr size_t MaxKeyText = 256;

std::string KeyText(const Json& key) {
  if (key.is_string()) return key.get<std::string>();
  std::string text = key.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > MaxKeyText) {
    size_t cut = MaxKeyText;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;  // at a character's start
    text.resize(cut);
  }
  return text;
}

Json Bytes(std::span<const std::byte> bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return Json::binary(std::vector<uint8_t>(data, data + bytes.size()));
}

// Recursion is bounded by the reader's nesting limit.
Json Convert(MessagePackReader& reader) {
  switch (reader.NextType()) {
    case MessagePackType::Nil:
      (void)reader.TryReadNil();
      return nullptr;
    case MessagePackType::Boolean: return reader.ReadBool();
    case MessagePackType::Integer:
      if (reader.PeekMarker() == 0xCF) return reader.ReadUInt64();
      return reader.ReadInt64();
    case MessagePackType::Float: return reader.ReadDouble();
    case MessagePackType::String: return std::string(reader.ReadString());
    case MessagePackType::Binary: return Bytes(reader.ReadBinary());
    case MessagePackType::Extension: {
      const MessagePackReader::Extension extension = reader.ReadExtension();
      Json value = Bytes(extension.data);
      value.get_binary().set_subtype(static_cast<uint8_t>(extension.type));
      return value;
    }
    case MessagePackType::Array: {
      auto nesting = reader.Nest();
      const uint32_t count = reader.ReadArrayHeader();
      Json array = Json::array();
      for (uint32_t i = 0; i < count; ++i) array.push_back(Convert(reader));
      return array;
    }
    case MessagePackType::Map: {
      auto nesting = reader.Nest();
      const uint32_t count = reader.ReadMapHeader();
      Json object = Json::object();
      for (uint32_t i = 0; i < count; ++i) {
        std::string key = KeyText(Convert(reader));
        object[std::move(key)] = Convert(reader);
      }
      return object;
    }
    case MessagePackType::NeverUsed: break;
  }
  throw FormatterError("MessagePack: the never-used byte 0xC1 at byte " + std::to_string(reader.Position()));
}

}  // namespace

std::string MessagePackToJson(std::span<const std::byte> body, const DecodeOptions& options) {
  if (body.empty()) return {};
  MessagePackReader reader(body, 0, options.maxDepth);
  return Convert(reader).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace backend
