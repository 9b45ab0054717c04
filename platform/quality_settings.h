#pragma once

namespace platform {

// Program-wide quality settings. Main thread.
class QualitySettings {
 public:
  // How many of the largest mip levels texture uploads leave out (0: full resolution).
  static int GlobalTextureMipmapLimit() { return _textureMipmapLimit; }
  static void SetGlobalTextureMipmapLimit(int limit) { _textureMipmapLimit = limit < 0 ? 0 : limit; }

 private:
  static inline int _textureMipmapLimit = 0;
};

}  // namespace platform
