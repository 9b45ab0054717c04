#include "tools/data_spine.h"

#include <memory>
#include <vector>

#include "platform/file_io.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "spine/atlas.h"
#include "spine/skeleton_data.h"
#include "spine/spine_error.h"

namespace tools {
namespace {

// Indexed by the numeric value of a bone's `inherit`, so the order and number of names must follow
// that enum.
constexpr const char* InheritNames[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                        "noScaleOrReflection"};

// Fills `text` with a whole file, or prints the reason to `err` and returns false. The size is
// compared before reading, so a file over the limit is never loaded; one of exactly `limit` bytes
// passes.
bool ReadText(const std::string& path, size_t limit, std::string& text, std::ostream& err) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || !std::filesystem::is_regular_file(path, error)) {
    err << "narrio-data: cannot read " << path << "\n";
    return false;
  }
  if (size > limit) {
    err << "narrio-data: " << path << " is larger than " << limit << " bytes\n";
    return false;
  }
  // The file can still vanish or become unreadable after the checks above.
  auto bytes = platform::ReadFile(path);
  if (!bytes) {
    err << "narrio-data: cannot read " << path << "\n";
    return false;
  }
  text.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return true;
}

}  // namespace

int ListSpineSkeleton(const std::string& skeletonPath, const std::string& atlasPath, std::ostream& out,
                      std::ostream& err) {
  std::string skeletonText;
  std::string atlasText;
  // When the skeleton cannot be read the atlas is not tried, so only one message appears.
  if (!ReadText(skeletonPath, spine::MaxSkeletonTextBytes, skeletonText, err) ||
      !ReadText(atlasPath, spine::MaxAtlasTextBytes, atlasText, err)) {
    return 1;
  }
  try {
    // Pages stand in as empty textures: the listing needs regions, not pictures.
    std::vector<std::shared_ptr<platform::Texture>> pages;
    // The page names are needed before the AtlasAsset can be made, as it takes the finished
    // textures, one for each page in page order.
    for (const spine::AtlasPage& page : spine::ParseAtlas(atlasText).pages) {
      std::shared_ptr<platform::Texture> texture = platform::Texture2D::Create(1, 1, platform::TextureFormat::RGBA32);
      texture->SetName(spine::PageTextureName(page.name));
      pages.push_back(std::move(texture));
    }
    const platform::Material materialTemplate(platform::Shader::Find("Narrio/Unlit"));
    auto atlas = std::make_shared<spine::AtlasAsset>(atlasText, std::move(pages), materialTemplate);
    const auto data = spine::ReadSkeletonJson(skeletonText, atlas);
    out << "version " << (data->version.empty() ? "(none)" : data->version) << "\n";
    out << "pages " << atlas->Data().pages.size() << ", regions " << atlas->Data().regions.size() << "\n";
    out << "bones " << data->bones.size() << "\n";
    for (const spine::BoneData& bone : data->bones) {
      out << "  " << bone.name;
      // A negative parent marks a bone without one; otherwise it is an index into the same list.
      if (bone.parent >= 0) out << " < " << data->bones[static_cast<size_t>(bone.parent)].name;
      out << " (" << InheritNames[static_cast<int>(bone.inherit)] << ")\n";
    }
    out << "slots " << data->slots.size() << "\n";
    for (const spine::SlotData& slot : data->slots) {
      out << "  " << slot.name << " on " << data->bones[static_cast<size_t>(slot.bone)].name;
      if (slot.attachment) out << ", shows " << *slot.attachment;
      out << "\n";
    }
    out << "skins " << data->skins.size() << "\n";
    for (const spine::Skin& skin : data->skins) {
      out << "  " << skin.name << ": " << skin.attachments.size() << " attachments\n";
    }
    out << "animations " << data->animations.size() << "\n";
    for (const spine::Animation& animation : data->animations) {
      out << "  " << animation.name << ": " << animation.duration << " s, " << animation.timelines.size()
          << " timelines\n";
    }
    out << "warnings " << data->warnings.size() << "\n";
    for (const std::string& warning : data->warnings) out << "  " << warning << "\n";
  } catch (const spine::FormatError& error) {
    // Only format errors end here. Other exceptions pass on to RunDataTool, which reports them
    // with status 1 as well.
    err << "narrio-data: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tools
