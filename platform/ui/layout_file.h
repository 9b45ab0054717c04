#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/color.h"
#include "platform/sprite_renderer.h"

namespace platform {
class GameObject;
class World;
}  // namespace platform

namespace platform::ui {

// Limits on what a layout file may describe.
struct LayoutLimits {
  static constexpr int MaxDepth = 64;
  static constexpr size_t MaxNodes = 20000;
  static constexpr double MaxExtent = 16384.0;  // sizes and positions, either sign
};

// The type a key of a kind takes; checked when a file is read.
enum class LayoutValue : uint8_t {
  Bool, Number, Int, Extent, FontSize, Text, Color, Vec2, Vec4, TextList, Node, Anchor, Path,
};

struct LayoutKey {
  std::string name;
  LayoutValue type;
  std::vector<std::string> choices;  // Text with a fixed set of words
};

class LayoutBuild;

// A kind of node (or component of a node) that layout files may name: its keys and what it adds
// to an object. Kinds register by name; the toolkit's own register on first use, later folders
// add theirs (RegisterKind before reading a file that uses them).
struct LayoutKind {
  std::vector<LayoutKey> keys;
  std::function<void(GameObject& object, const nlohmann::json& node, LayoutBuild& build)> apply;
};
void RegisterKind(std::string name, LayoutKind kind);
const LayoutKind* FindKind(std::string_view name);

// Where layout files get their sprites: none (with `error` set) when there is no such sprite.
// The source keeps the textures alive.
using SpriteSource = std::function<std::optional<Sprite>(std::string_view name, std::string& error)>;

// The state of one instantiation, handed to kinds: reading values, resolving sprites and
// references to other nodes (after the whole tree exists), failing with a located message.
class LayoutBuild {
 public:
  const SpriteSource& Sprites() const { return _sprites; }
  World& GetWorld() const { return *_world; }
  // Records the first failure; the build then removes everything it made.
  void Fail(const std::string& message);
  bool Failed() const { return !_error.empty(); }
  // Runs after every node exists (references to nodes by path).
  void Later(std::function<void()> step) { _later.push_back(std::move(step)); }
  // A node by path from `from`: "a/b" below it, "../a" beside it, "/a" from the file's root.
  GameObject* Resolve(GameObject& from, std::string_view path);
  // A sprite by name, or none with a failure recorded.
  std::optional<platform::Sprite> FindSprite(std::string_view name);
  // Builds a node description as a child of `parent` (for kinds that hold templates).
  GameObject* BuildNode(const nlohmann::json& node, GameObject* parent, bool forceActive);

  static Color ColorOf(const nlohmann::json& value);
  static glm::vec2 Vec2Of(const nlohmann::json& value);
  template <class T>
  static T Get(const nlohmann::json& node, const char* key, T fallback) {
    auto it = node.find(key);
    return it == node.end() ? fallback : it->template get<T>();
  }

 private:
  friend class LayoutFile;
  std::string _file;
  std::string _path;  // node path being built
  World* _world = nullptr;
  GameObject* _root = nullptr;
  SpriteSource _sprites;
  std::string _error;
  std::vector<std::function<void()>> _later;
};

// A JSON layout file: a tree of nodes, each {"name", "kind", "active", "rect": {"anchorMin",
// "anchorMax", "pivot", "position", "size", "rotation"}, "layer", kind keys, "components":
// [{"kind", keys}], "children": [...]}. Reading checks the whole tree (JSON errors with their
// offset; unknown kinds and keys, bad values and limits with file, node path and word), so
// instantiating fails only on missing sprites or references; then nothing is left built.
class LayoutFile {
 public:
  static std::unique_ptr<LayoutFile> Load(const std::filesystem::path& path, std::string& error);
  static std::unique_ptr<LayoutFile> Parse(std::string_view json, std::string fileName, std::string& error);

  const std::string& FileName() const { return _file; }
  const nlohmann::json& Root() const { return _root; }
  // The description of a node by its path of names from the root ("Root/Panel/OK"); the root's
  // own name alone gives the root.
  const nlohmann::json* FindNode(std::string_view path) const;

  // Builds the whole tree under `parent` (a root when null); none, with the error, on failure.
  GameObject* Instantiate(World& world, GameObject* parent, const SpriteSource& sprites, std::string& error) const;
  // Builds one node's description, made active whatever it says.
  GameObject* InstantiateNode(std::string_view path, World& world, GameObject* parent, const SpriteSource& sprites,
                              std::string& error) const;
  // Builds a description already checked (a template a kind keeps), in the same way.
  static GameObject* InstantiateDescription(const nlohmann::json& node, const std::string& fileName,
                                            const std::string& path, World& world, GameObject* parent,
                                            const SpriteSource& sprites, bool forceActive, std::string& error);

 private:
  std::string _file;
  nlohmann::json _root;
};

// The first object named `name` in the subtree (depth first, `root` included).
GameObject* FindByName(GameObject* root, std::string_view name);
// An object by its path of child names below `root` ("Panel/OK").
GameObject* FindByPath(GameObject* root, std::string_view path);

}  // namespace platform::ui
