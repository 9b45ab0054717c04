/*
 * Checks the parsing of resident memory figures from process status text, and the report built for
 * a frame. The parser is fed fixed texts, so its results are exact; the report and the live
 * reading depend on the running process, so they are checked for their group headings and for
 * plausible relations.
 */
#include "app/memory_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemoryReport, ReadsTheResidentFiguresOfAStatusFile) {
  struct Case {
    const char* name;
    const char* status;
    int64_t anon, file, vmRss;
  };
  // Figures come back in bytes: 43600 kB becomes 43600 * 1024 = 44646400. A key that is absent,
  // lacks its unit or has no number gives -1, which stays distinct from a real zero.
  const Case cases[] = {
      {"as the kernel writes it",
       "Name:\tnarrio\nVmHWM:\t  150000 kB\nVmRSS:\t  140000 kB\nRssAnon:\t   43600 kB\nRssFile:\t   96000 kB\n"
       "RssShmem:\t     400 kB\n",
       43600 * 1024LL, 96000 * 1024LL, 140000 * 1024LL},
      // A key inside another's name or value is not that key.
      {"keys matched whole", "XRssAnon:\t1 kB\nNote:\tRssAnon: 2 kB\nRssAnon:\t3 kB\n", 3 * 1024LL, -1, -1},
      {"absent", "Name:\tx\n", -1, -1, -1},
      {"no unit", "RssAnon:\t12\nRssFile:\tabc kB\n", -1, -1, -1},
      {"last line without a newline", "VmRSS:\t5 kB", -1, -1, 5 * 1024LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const app::ProcessMemory memory = app::ParseProcessStatus(c.status);
    EXPECT_EQ(memory.rssAnon, c.anon);
    EXPECT_EQ(memory.rssFile, c.file);
    EXPECT_EQ(memory.vmRss, c.vmRss);
  }
}

TEST(MemoryReport, NamesEveryGroupAndThisProcesssResidentMemory) {
  const std::string report = app::MemoryReport(7);
  for (const char* group : {"memory report frame=7\n", "memory textures count=", "memory render_targets count=",
                            "memory glyph_atlas glyphs=", "memory font_faces count=", "memory audio decoded_clips=",
                            "memory ui views=", "memory scene objects=", "memory allocator name=",
                            "memory process rss_anon_bytes="}) {
    EXPECT_NE(report.find(group), std::string::npos) << group << " missing from\n" << report;
  }
  const app::ProcessMemory self = app::ReadProcessMemory();
  EXPECT_GT(self.rssAnon, 0);
  EXPECT_GT(self.rssFile, 0);
  // VmHWM is the peak of VmRSS, so it cannot be the smaller one.
  EXPECT_GE(self.vmHwm, self.vmRss);
}

}  // namespace
