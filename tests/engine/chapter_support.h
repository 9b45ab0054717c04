#pragma once

// Small chapters for the loader and engine tests, built in memory or written through the binary
// format with a test record type whose name is then changed in the bytes, so that the file names
// a type this build does not have.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chapter.h"
#include "engine/command.h"
#include "engine/drama_script_loader.h"
#include "storage/binary_serializer.h"

namespace chapter_test {

template <class T>
std::shared_ptr<T> Make(std::string id, float startTime) {
  auto command = std::make_shared<T>();
  command->id = std::move(id);
  command->startTime = startTime;
  return command;
}

inline std::unique_ptr<engine::CommandState> State(std::string id, engine::CommandList commands) {
  auto state = std::make_unique<engine::CommandState>();
  state->id = std::move(id);
  state->commands = std::move(commands);
  return state;
}

template <class T>
std::vector<std::byte> Write(const T& value) {
  engine::DramaScriptLoader::RegisterRecords();  // derived commands are written by their names
  storage::SerializeOptions options;
  options.compression = storage::Compression::None;  // names stay visible for Rename
  auto bytes = storage::BinarySerializer::Serialize(value, &options);
  if (!bytes) throw std::runtime_error("serialize failed");
  return *bytes;
}

// Replaces the one occurrence of `from` (with its length byte) by `to`.
inline void Rename(std::vector<std::byte>& bytes, std::string_view from, std::string_view to) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string old = std::string(1, static_cast<char>(from.size())) + std::string(from);
  const size_t at = text.find(old);
  if (at == std::string::npos || text.find(old, at + 1) != std::string::npos)
    throw std::runtime_error("name not found once: " + std::string(from));
  text.replace(at, old.size(), std::string(1, static_cast<char>(to.size())) + std::string(to));
  bytes.assign(reinterpret_cast<const std::byte*>(text.data()),
               reinterpret_cast<const std::byte*>(text.data()) + text.size());
}

}  // namespace chapter_test
