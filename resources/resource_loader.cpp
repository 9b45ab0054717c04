#include "resources/resource_loader.h"

namespace resources {

ResourceLoader::ResourceLoader() : _life(std::make_shared<Life>()) {}

ResourceLoader::~ResourceLoader() = default;

void ResourceLoader::Retire() {
  if (_life->released) return;
  _life->released = true;
  Release();
}

}  // namespace resources
