#include "resources/resource_loader.h"

namespace resources {

ResourceLoader::ResourceLoader() : _life(std::make_shared<Life>()) { _life->owner = this; }

ResourceLoader::~ResourceLoader() { _life->owner = nullptr; }

void ResourceLoader::Retire() {
  if (_life->released) return;
  _life->released = true;
  Release();
}

}  // namespace resources
