/*
 * Turns the bytes of a chapter or scene file into an owned record tree, or into null when they
 * cannot be used. The path overloads go through LoadThrough, which fetches the bytes and hands
 * them to the span overloads, and those end in Decode. Decode registers the record types, reads
 * with a resolver for old or unknown type names, and turns read exceptions into null. Chapters get
 * one more step, which gives an id to each command left without one.
 */
#include "engine/drama_script_loader.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/command_records.h"
#include "resources/resource_provider.h"
#include "storage/binary_serializer.h"
#include "storage/record_codec.h"
#include "platform/out_of_memory.h"

namespace engine {

namespace {

constexpr std::string_view CommandFamily = "Narrio.Player.Commands.";

// Fills only empty ids, so an id read from the file stays as it is. Null states and null commands,
// which damaged or unknown data can leave behind, are skipped.
void GiveMissingCommandIds(Chapter& chapter) {
  for (const auto& state : chapter.states) {
    if (!state) continue;
    for (const CommandPtr& command : state->commands) {
      if (command && command->id.empty()) command->id = NewId();
    }
  }
}

// `why`, when given, collects the read's messages and is set to the reason when there is no value.
template <class T>
std::unique_ptr<T> Decode(std::span<const std::byte> bytes, storage::AnyRecord (*resolve)(std::string_view),
                          std::string* why = nullptr) {
  if (why) why->clear();
  if (bytes.empty() || bytes.data() == nullptr) {
    if (why) *why = "the file is empty";
    return nullptr;
  }
  // Has to come before the read, which finds the types named in the file through the registry.
  DramaScriptLoader::RegisterRecords();
  storage::DeserializeOptions options;
  std::string messages;
  if (why) {
    options.onError = [&messages](const std::string& message) {
      // Keeps the reason on one line: "a" followed by "b" gives "a; b".
      messages += (messages.empty() ? "" : "; ") + message;
    };
  } else {
    options.onError = [](const std::string&) {};  // dropped types and members are not worth a word
  }
  options.typeFactory = resolve;
  try {
    std::optional<T> read;
    {
      // The inner block ends this scope as soon as the read is over, even when it throws, so that
      // commands made later on this thread get ids again.
      const CommandIdsFromFile fromFile;
      read = storage::BinarySerializer::Deserialize<T>(bytes, &options);
    }
    if constexpr (std::is_same_v<T, Chapter>) {
      if (read) GiveMissingCommandIds(*read);
    }
    // Messages from a read that still gave a root are dropped: `why` stays empty whenever a value
    // is returned.
    if (!read) {
      if (why) *why = messages.empty() ? "the root is null" : messages;
      return nullptr;
    }
    return std::make_unique<T>(std::move(*read));
  } catch (const std::exception& error) {
    // std::bad_alloc is a std::exception too and lands here, so this call comes before the error
    // is turned into a null result.
    platform::RethrowOutOfMemory();
    // Structural damage: the file is unusable as a whole.
    if (why) *why = std::string("read error: ") + error.what();
    return nullptr;
  }
}

template <class T>
void LoadThrough(std::string_view path, std::function<void(std::unique_ptr<T>)> onResult,
                 std::unique_ptr<T> (*decode)(std::span<const std::byte>)) {
  resources::ResourceProvider::LoadData(
      path, resources::ResourceProvider::SizedCallback(
                [onResult = std::move(onResult), decode](resources::Bytes* bytes, int32_t size,
                                                         std::function<void()> release) {
                  std::unique_ptr<T> result;
                  // A missing buffer or a size of zero or less skips decoding, and onResult still
                  // gets null. The test also keeps a negative size from becoming a huge size_t in
                  // the cast below.
                  if (bytes && size > 0) {
                    // Only the first `size` bytes are the resource; a lent buffer may be longer.
                    const size_t length = std::min(bytes->size(), static_cast<size_t>(size));
                    result = decode(std::span<const std::byte>(bytes->data(), length));
                  }
                  // Released only after decoding, because the span points into the lent buffer,
                  // and before onResult, so that the buffer is not held while the caller's code
                  // runs.
                  if (release) release();
                  if (onResult) onResult(std::move(result));
                }));
}

}  // namespace

void DramaScriptLoader::RegisterRecords() {
  // The initialiser of a local static runs once, even with several threads calling, so later calls
  // cost almost nothing.
  static const bool registered = [] {
    RegisterEngineRecords();
    storage::RegisterRecords<UnknownCommand, DramaData, DramaData::Episode, DramaData::Chapter, Scene2DData,
                             LayerDescription, NodeDescription>();
    return true;
  }();
  (void)registered;
}

storage::AnyRecord DramaScriptLoader::ResolveChapterType(std::string_view typeName) {
  if (typeName == "Narrio.Player.Plotwork.Drama") return storage::AnyRecord::Make<DramaData>();
  if (typeName == "Narrio.Player.Plotwork.Drama+Episode") return storage::AnyRecord::Make<DramaData::Episode>();
  if (typeName == "Narrio.Player.Plotwork.Drama+Chapter") return storage::AnyRecord::Make<DramaData::Chapter>();
  // Tested last, as the catch-all for commands: "Narrio.Player.Commands.Foo" becomes an
  // UnknownCommand, while a name outside the family gives an empty record.
  if (typeName.starts_with(CommandFamily)) return storage::AnyRecord::Make<UnknownCommand>();
  return {};
}

storage::AnyRecord DramaScriptLoader::ResolveSceneType(std::string_view typeName) {
  if (typeName == "Narrio.Player.Plotwork.Scene2DData") return storage::AnyRecord::Make<Scene2DData>();
  return {};
}

std::unique_ptr<Chapter> DramaScriptLoader::LoadChapter(std::span<const std::byte> bytes) {
  return Decode<Chapter>(bytes, &ResolveChapterType);
}

std::unique_ptr<Chapter> DramaScriptLoader::LoadChapter(std::span<const std::byte> bytes, std::string& why) {
  return Decode<Chapter>(bytes, &ResolveChapterType, &why);
}

std::unique_ptr<Scene2DData> DramaScriptLoader::LoadScene2DData(std::span<const std::byte> bytes, std::string& why) {
  return Decode<Scene2DData>(bytes, &ResolveSceneType, &why);
}

std::unique_ptr<Scene2DData> DramaScriptLoader::LoadScene2DData(std::span<const std::byte> bytes) {
  return Decode<Scene2DData>(bytes, &ResolveSceneType);
}

void DramaScriptLoader::LoadChapter(std::string_view path, std::function<void(std::unique_ptr<Chapter>)> onResult) {
  LoadThrough<Chapter>(path, std::move(onResult), [](std::span<const std::byte> bytes) { return LoadChapter(bytes); });
}

void DramaScriptLoader::LoadScene2DData(std::string_view path,
                                        std::function<void(std::unique_ptr<Scene2DData>)> onResult) {
  LoadThrough<Scene2DData>(path, std::move(onResult),
                           [](std::span<const std::byte> bytes) { return LoadScene2DData(bytes); });
}

}  // namespace engine
