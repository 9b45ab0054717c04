/*
 * Prints a readable listing of a DragonBones skeleton and its atlases, for checking exported files
 * by eye. Each file passes through ReadJson, which checks its size and parses the text, and then
 * through the dragonbones parser, whose result is walked and written to out. The skeleton comes
 * first and a failure there ends the run, while a bad atlas only marks the run as failed and the
 * next one is still read. Warnings go to out with the listing and leave the exit code alone;
 * errors go to err.
 */
#include "tools/data_dragonbones.h"

#include <filesystem>

#include "dragonbones/data.h"
#include "dragonbones/dragonbones_error.h"
#include "dragonbones/json_text.h"
#include "platform/file_io.h"

namespace tools {
namespace {

// Every path that returns nullopt has already written its reason to err, so callers only choose
// the exit code and print nothing more.
std::optional<dragonbones::Json> ReadJson(const std::string& path, size_t limit, std::ostream& err) {
  std::error_code error;
  // The error_code overload reports trouble through its result instead of throwing, and a
  // directory is turned down here too.
  if (!std::filesystem::is_regular_file(path, error)) {
    err << "narrio-data: cannot read " << path << "\n";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, error);
  // Checked before the read so that an oversized file is never loaded into memory. A file of
  // exactly limit bytes passes.
  if (error || size > limit) {
    err << "narrio-data: " << path << " is larger than " << limit << " bytes\n";
    return std::nullopt;
  }
  const auto bytes = platform::ReadFile(path);
  if (!bytes) {
    err << "narrio-data: cannot read " << path << "\n";
    return std::nullopt;
  }
  std::string why;
  auto json = dragonbones::ParseJsonObject(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), limit, &why);
  if (!json) err << "narrio-data: " << path << ": " << why << "\n";
  return json;
}

}  // namespace

int ListDragonbones(const std::string& skeletonPath, const std::vector<std::string>& atlasPaths, std::ostream& out,
                    std::ostream& err) {
  std::vector<std::string> atlases = atlasPaths;
  if (atlases.empty()) {
    // For "hero_ske.json" the marker is found at 4, which gives "hero_tex.json". A skeleton path
    // without the marker adds no atlas, so only the skeleton is listed.
    const size_t at = skeletonPath.rfind("_ske.json");
    if (at != std::string::npos) atlases.push_back(skeletonPath.substr(0, at) + "_tex.json");
  }
  const auto skeletonJson = ReadJson(skeletonPath, dragonbones::kMaxSkeletonBytes, err);
  if (!skeletonJson) return 1;
  int status = 0;
  try {
    const auto skeleton = dragonbones::ParseSkeleton(*skeletonJson);
    out << "skeleton " << (skeleton->name.empty() ? "(unnamed)" : skeleton->name) << ", version "
        << (skeleton->version.empty() ? "(none)" : skeleton->version) << ", " << skeleton->frameRate << " fps\n";
    out << "armatures " << skeleton->armatures.size() << "\n";
    for (const auto& armature : skeleton->armatures) {
      out << "armature " << armature->name << "\n";
      out << "  bones " << armature->bones.size() << "\n";
      for (const auto& bone : armature->bones) {
        out << "    " << bone.name;
        // parent is an index into the same bones list, and a negative value means the bone has
        // none. A child prints as "hand < arm", a root as its name alone.
        if (bone.parent >= 0) out << " < " << armature->bones[static_cast<size_t>(bone.parent)].name;
        out << "\n";
      }
      out << "  slots " << armature->slots.size() << "\n";
      for (const auto& slot : armature->slots) {
        // slot.bone is used as an index with no test for a negative value, unlike a bone's parent,
        // so each slot must refer to a bone of this armature.
        out << "    " << slot.name << " on " << armature->bones[static_cast<size_t>(slot.bone)].name << ", display "
            << slot.displayIndex << "\n";
      }
      out << "  skins " << armature->skins.size() << "\n";
      for (const auto& skin : armature->skins) {
        out << "    " << (skin->name.empty() ? "(default)" : skin->name) << ":";
        for (const auto& [slot, displays] : skin->slots) {
          out << " " << slot << "[";
          for (size_t i = 0; i < displays.size(); ++i) {
            // The space goes before every display but the first, so a slot "head" with displays a
            // and b prints as "head[a b]".
            out << (i ? " " : "") << displays[i].name;
            if (displays[i].type == dragonbones::DisplayType::Mesh) out << (displays[i].weighted ? "(weighted mesh)" : "(mesh)");
          }
          out << "]";
        }
        out << "\n";
      }
      out << "  animations " << armature->animations.size() << "\n";
      for (const auto& animation : armature->animations) {
        out << "    " << animation.name << ": " << animation.duration << " s, plays "
            << (animation.playTimes == 0 ? std::string("endlessly") : std::to_string(animation.playTimes) + "x")
            << ", " << animation.bones.size() << " bone and " << animation.slots.size() << " slot timelines\n";
      }
    }
    for (const std::string& warning : skeleton->warnings) out << "warning: " << warning << "\n";
  } catch (const dragonbones::FormatError& error) {
    err << "narrio-data: " << skeletonPath << ": " << error.what() << "\n";
    return 1;
  }
  for (const std::string& path : atlases) {
    const auto json = ReadJson(path, dragonbones::kMaxAtlasBytes, err);
    if (!json) {
      // The failure is remembered and the loop goes on, so one run reports the problems of all the
      // atlases; a later success does not reset status.
      status = 1;
      continue;
    }
    // The try block sits inside the loop so that a format error ends only this atlas.
    try {
      const auto atlas = dragonbones::ParseAtlas(*json);
      out << "atlas " << path << ": image " << (atlas->imagePath.empty() ? "(none)" : atlas->imagePath) << ", "
          << atlas->width << "x" << atlas->height << ", " << atlas->subTextures.size() << " sub-textures\n";
      for (const auto& sub : atlas->subTextures) {
        out << "  " << sub.name << " " << sub.width << "x" << sub.height << " at " << sub.x << "," << sub.y
            << (sub.rotated ? ", rotated" : "") << (sub.hasFrame ? ", trimmed" : "") << "\n";
      }
      // A missing image path is reported as a warning, so status stays as it was and the
      // sub-textures above are still listed.
      if (atlas->imagePath.empty()) out << "warning: " << path << " has no \"imagePath\"; the loader skips it\n";
      for (const std::string& warning : atlas->warnings) out << "warning: " << warning << "\n";
    } catch (const dragonbones::FormatError& error) {
      err << "narrio-data: " << path << ": " << error.what() << "\n";
      status = 1;
    }
  }
  return status;
}

}  // namespace tools
