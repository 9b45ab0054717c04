#include "backend/message_pack_json.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "backend/message_pack_reader.h"

namespace backend {
namespace {

using Json = nlohmann::ordered_json;

std::string KeyText(const Json& key) {
  if (key.is_string()) return key.get<std::string>();
  return key.dump(-1, ' ', false, Json::error_handler_t::replace);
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
