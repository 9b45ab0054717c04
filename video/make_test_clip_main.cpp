// narrio_make_test_clip OUT.mp4 [--size WxH] [--alpha-right]
#include <cstdio>
#include <cstring>
#include <string>

#include "video/test_clip_writer.h"

// Exits with 2 for a bad command line, 1 when the clip cannot be written and 0 on success. A
// `--size` with no value after it ends up as an unknown argument.
int main(int argc, char** argv) {
  video::TestClipOptions options;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      // Both numbers must be read: "640x360" gives 2 fields, "640" gives 1 and is refused.
      if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) {
        std::fprintf(stderr, "narrio_make_test_clip: --size takes WxH\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--alpha-right") == 0) {
      options.alphaRight = true;
    } else if (out.empty() && argv[i][0] != '-') {
      out = argv[i];
    } else {
      std::fprintf(stderr, "narrio_make_test_clip: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: narrio_make_test_clip OUT.mp4 [--size WxH] [--alpha-right]\n");
    return 2;
  }
  std::string error;
  if (!video::WriteTestClip(out, options, error)) {
    std::fprintf(stderr, "narrio_make_test_clip: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
