#pragma once

// Reads chapter files and scene data files (the tagged binary object format) through the current
// resource provider. Type names in a file choose what is built, only ever from the fixed record
// registry and the old names below; any other command type becomes an UnknownCommand, which no
// module plays but which a jump can still land on.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/chapter.h"
#include "engine/command.h"
#include "engine/drama_data.h"
#include "engine/scene_data.h"
#include "storage/record_type.h"

namespace engine {

// A command of a type this system does not know: its id and start time, nothing else.
struct UnknownCommand : Command {};

class DramaScriptLoader {
 public:
  // Calls onResult with the chapter, or null (no provider, empty path, failed read, bad data);
  // possibly before this returns.
  static void LoadChapter(std::string_view path, std::function<void(std::unique_ptr<Chapter>)> onResult);
  static std::unique_ptr<Chapter> LoadChapter(std::span<const std::byte> bytes);
  static void LoadScene2DData(std::string_view path, std::function<void(std::unique_ptr<Scene2DData>)> onResult);
  static std::unique_ptr<Scene2DData> LoadScene2DData(std::span<const std::byte> bytes);
  // The same reads; when they give nothing, `why` says why in one line (the read error, the
  // problems the read met, or that the root is null).
  static std::unique_ptr<Chapter> LoadChapter(std::span<const std::byte> bytes, std::string& why);
  static std::unique_ptr<Scene2DData> LoadScene2DData(std::span<const std::byte> bytes, std::string& why);

  // The records made for type names the registry does not hold, or an empty record.
  static storage::AnyRecord ResolveChapterType(std::string_view typeName);
  static storage::AnyRecord ResolveSceneType(std::string_view typeName);

  // Registers the loader's records (commands, chapter, drama, scene). Safe to call repeatedly.
  static void RegisterRecords();
};

}  // namespace engine

template <>
struct storage::RecordInfo<engine::UnknownCommand> {
  static constexpr std::string_view fullName = "Narrio.Player.Commands.UnknownCommand";
  using Base = engine::Command;
  static constexpr auto members = std::tuple{};
};
