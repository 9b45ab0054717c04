/*
 * Keeps parsed skeletons and atlases in two maps by name and builds armatures from them. A second
 * skeleton under a name replaces the first, while atlases under one name add up. Entries are
 * shared pointers, so removing a name gives up only the registry's share. Data has to be
 * registered before the build that uses it.
 */
#include "dragonbones/factory.h"

#include "dragonbones/dragonbones_error.h"

namespace dragonbones {

Factory& Factory::Shared() {
  static Factory factory;
  return factory;
}

std::shared_ptr<SkeletonData> Factory::ParseSkeletonData(const Json& json, const std::string& name, float scale) {
  // Parsing comes before the map is touched, so a FormatError leaves the name's earlier skeleton
  // in place.
  auto data = ParseSkeleton(json, scale);
  _skeletons[name] = data;
  return data;
}

std::shared_ptr<AtlasData> Factory::ParseTextureAtlasData(const Json& json, const std::string& name, float scale) {
  auto data = ParseAtlas(json, scale);
  _atlases[name].push_back(data);
  return data;
}

std::shared_ptr<SkeletonData> Factory::GetSkeletonData(const std::string& name) const {
  const auto at = _skeletons.find(name);
  return at == _skeletons.end() ? nullptr : at->second;
}

const std::vector<std::shared_ptr<AtlasData>>* Factory::GetTextureAtlasData(const std::string& name) const {
  const auto at = _atlases.find(name);
  // Points into the map: it sees atlases added later and dangles once the name is removed or the
  // registry cleared.
  return at == _atlases.end() ? nullptr : &at->second;
}

std::unique_ptr<Armature> Factory::BuildArmature(const std::string& armature, const std::string& name,
                                                 const std::string& skin, const std::string& atlasName) {
  const auto skeleton = GetSkeletonData(name);
  if (!skeleton) throw ArgumentError("no skeleton data under \"" + name + "\"");
  auto data = skeleton->FindArmature(armature);
  if (!data) throw ArgumentError("no armature \"" + armature + "\" in \"" + name + "\"");
  // A name without atlases is no error; the armature is then built with an empty list.
  const auto* atlases = GetTextureAtlasData(atlasName.empty() ? name : atlasName);
  auto built = std::make_unique<Armature>(skeleton, data, atlases ? *atlases : std::vector<std::shared_ptr<AtlasData>>{});
  if (!skin.empty()) {
    // A skin name that matches nothing is passed over without an error.
    for (const auto& s : data->skins) {
      if (s->name == skin) built->ReplaceSkin(s);
    }
  }
  return built;
}

void Factory::RemoveSkeletonData(const std::string& name, bool dispose) {
  (void)dispose;  // skeleton data holds nothing to free beyond itself
  _skeletons.erase(name);
}

void Factory::RemoveTextureAtlasData(const std::string& name, bool dispose) {
  const auto at = _atlases.find(name);
  if (at == _atlases.end()) return;
  if (dispose) {
    for (const auto& atlas : at->second) {
      // This changes the shared atlas itself, so other holders of the atlas see the material go
      // too.
      if (atlas->autoDispose) atlas->material = nullptr;
    }
  }
  _atlases.erase(at);
}

void Factory::Clear() {
  _skeletons.clear();
  _atlases.clear();
}

}  // namespace dragonbones
