#pragma once

#include <ostream>
#include <string>

namespace tools {

// narrio-data spine SKELETON ATLAS: what a skeleton holds (bones, slots, skins, animations) and
// every warning of its reading. 0 when it reads, 1 when it does not.
int ListSpineSkeleton(const std::string& skeletonPath, const std::string& atlasPath, std::ostream& out,
                      std::ostream& err);

}  // namespace tools
