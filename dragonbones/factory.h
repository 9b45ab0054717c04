#pragma once

// The run time's registry of data sets by name: skeleton data and atlases parsed and kept under
// a name, armatures built from what a name holds. A built armature keeps its data alive, so a
// name may be removed while its armatures live.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dragonbones/armature.h"
#include "dragonbones/data.h"

namespace dragonbones {

class Factory {
 public:
  // The registry every node shares.
  static Factory& Shared();

  // Parse and register under name; throws FormatError for data that is not a skeleton or atlas.
  std::shared_ptr<SkeletonData> ParseSkeletonData(const Json& json, const std::string& name, float scale = 1.0f);
  std::shared_ptr<AtlasData> ParseTextureAtlasData(const Json& json, const std::string& name, float scale = 1.0f);
  std::shared_ptr<SkeletonData> GetSkeletonData(const std::string& name) const;
  const std::vector<std::shared_ptr<AtlasData>>* GetTextureAtlasData(const std::string& name) const;

  // Empty skin and atlas names mean the data's defaults. Throws ArgumentError when the name has no
  // such armature.
  std::unique_ptr<Armature> BuildArmature(const std::string& armature, const std::string& name,
                                          const std::string& skin = {}, const std::string& atlasName = {});

  // Forget what a name holds. With dispose, atlases that allow it let go of their material.
  void RemoveSkeletonData(const std::string& name, bool dispose = true);
  void RemoveTextureAtlasData(const std::string& name, bool dispose = true);
  void Clear();
  size_t SkeletonCount() const { return _skeletons.size(); }
  size_t AtlasNameCount() const { return _atlases.size(); }

  // Finishes pending disposals; the run time has none, so 0 only keeps the caller's rhythm.
  void AdvanceTime(float seconds) { (void)seconds; }

 private:
  std::map<std::string, std::shared_ptr<SkeletonData>> _skeletons;
  std::map<std::string, std::vector<std::shared_ptr<AtlasData>>> _atlases;
};

}  // namespace dragonbones
