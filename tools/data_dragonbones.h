#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tools {

// narrio-data dragonbones SKE.json [TEX.json...]: the armatures a skeleton file holds (bones,
// slots, skins, animations), the sub-textures of its atlases ("_tex.json" next to it when none
// is named) and every warning of their reading. 0 when all read, 1 when one does not.
int ListDragonbones(const std::string& skeletonPath, const std::vector<std::string>& atlasPaths, std::ostream& out,
                    std::ostream& err);

}  // namespace tools
