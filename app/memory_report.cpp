/*
 * Builds a plain-text snapshot of memory use from three sources: the player's own tallies, the
 * allocator in use and the kernel's status text. MemoryReport writes the tallies line by line,
 * lets AllocatorLine add the allocator's figures, then appends what ReadProcessMemory returns.
 * That reader only fetches the text and hands it to ParseProcessStatus, so the parsing can be run
 * on any string. A kernel figure that can't be read comes out as -1 and doesn't stop the rest of
 * the report.
 */
#include "app/memory_report.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/memory_tally.h"
#include "platform/ui/font.h"

namespace app {
namespace {

using platform::MemoryKind;
using platform::MemoryTally;

// A "Key:  N kB" line's figure in bytes; -1 when absent or not a number.
int64_t StatusBytes(std::string_view status, std::string_view key) {
  size_t at = 0;
  // A match counts only at the start of a line and with a colon right after it. Otherwise the
  // search moves on past it, so a key that is merely part of a longer name or of a value is not
  // taken.
  while ((at = status.find(key, at)) != std::string_view::npos) {
    if ((at == 0 || status[at - 1] == '\n') && at + key.size() < status.size() && status[at + key.size()] == ':') break;
    at += key.size();
  }
  if (at == std::string_view::npos) return -1;
  size_t p = at + key.size() + 1;
  while (p < status.size() && (status[p] == ' ' || status[p] == '\t')) ++p;
  int64_t value = 0;
  size_t digits = 0;
  // Stopping at 18 digits keeps the value below 10^18, which int64_t holds. A longer number leaves
  // a digit where the unit is expected, so the line is then refused with -1.
  for (; p < status.size() && status[p] >= '0' && status[p] <= '9' && digits < 18; ++p, ++digits) {
    value = value * 10 + (status[p] - '0');
  }
  if (digits == 0) return -1;
  while (p < status.size() && status[p] == ' ') ++p;
  if (status.substr(p, 2) != "kB") return -1;
  // "VmRSS:  2048 kB" gives 2048 * 1024 = 2,097,152.
  return value * 1024;
}

// mimalloc's own figures when it is the allocator (it is linked into Release programs only).
using MiProcessInfo = void (*)(size_t*, size_t*, size_t*, size_t*, size_t*, size_t*, size_t*, size_t*);

void AllocatorLine(std::ostringstream& out) {
  // Looked up by name at run time, so this code needs no link to mimalloc; a null result means the
  // symbol isn't loaded and glibc is asked instead.
  if (auto info = reinterpret_cast<MiProcessInfo>(dlsym(RTLD_DEFAULT, "mi_process_info"))) {
    size_t elapsed = 0, user = 0, system = 0, rss = 0, peakRss = 0, commit = 0, peakCommit = 0, faults = 0;
    // The arguments go by position and are all size_t, so a swapped pair would compile and
    // mislabel the figures.
    info(&elapsed, &user, &system, &rss, &peakRss, &commit, &peakCommit, &faults);
    out << "memory allocator name=mimalloc committed_bytes=" << commit << " peak_committed_bytes=" << peakCommit
        << " rss_bytes=" << rss << " peak_rss_bytes=" << peakRss << " page_faults=" << faults << '\n';
    return;
  }
  const struct mallinfo2 info = mallinfo2();
  // glibc leaves separately mapped blocks out of uordblks, so they are added: 300 bytes in use in
  // the arenas and 200 mapped make 500 in use.
  out << "memory allocator name=glibc arena_bytes=" << info.arena << " mapped_bytes=" << info.hblkhd
      << " in_use_bytes=" << info.uordblks + info.hblkhd << " free_bytes=" << info.fordblks
      << " releasable_bytes=" << info.keepcost << '\n';
}

}  // namespace

// Each key is searched on its own from the start of the text, so the order of lines doesn't matter
// and one missing line leaves the other figures intact.
ProcessMemory ParseProcessStatus(std::string_view status) {
  ProcessMemory memory;
  memory.rssAnon = StatusBytes(status, "RssAnon");
  memory.rssFile = StatusBytes(status, "RssFile");
  memory.rssShmem = StatusBytes(status, "RssShmem");
  memory.vmRss = StatusBytes(status, "VmRSS");
  memory.vmHwm = StatusBytes(status, "VmHWM");
  return memory;
}

ProcessMemory ReadProcessMemory() {
  std::ifstream file("/proc/self/status");
  // The defaults make each figure -1, which can't be confused with a real 0.
  if (!file) return {};
  std::ostringstream text;
  // Copied through the stream until its end, because files under /proc don't report a usable size
  // beforehand.
  text << file.rdbuf();
  return ParseProcessStatus(text.str());
}

std::string MemoryReport(uint64_t frame) {
  auto figure = [](MemoryKind kind) { return MemoryTally::Read(kind); };
  std::ostringstream out;
  out << "memory report frame=" << frame << '\n';
  const platform::MemoryFigure textures = figure(MemoryKind::Texture);
  const platform::MemoryFigure gpu = figure(MemoryKind::TextureGpu);
  // CPU and GL copies are tallied under separate kinds, so the two counts on this line can differ.
  out << "memory textures count=" << textures.count << " cpu_bytes=" << textures.bytes << " gl_count=" << gpu.count
      << " gl_bytes=" << gpu.bytes << '\n';
  const platform::MemoryFigure targets = figure(MemoryKind::RenderTarget);
  out << "memory render_targets count=" << targets.count << " gl_bytes=" << targets.bytes << '\n';
  const platform::ui::GlyphAtlas& atlas = platform::ui::GlyphAtlas::Instance();
  out << "memory glyph_atlas glyphs=" << atlas.GlyphCount() << " width=" << atlas.Width()
      << " height=" << atlas.Height() << " cpu_bytes=" << atlas.Bytes() << " peak_bytes=" << atlas.PeakBytes()
      << " max_bytes=" << atlas.MaxBytes() << '\n';
  const platform::MemoryFigure faces = figure(MemoryKind::FontFace);
  out << "memory font_faces count=" << faces.count << " mapped_bytes=" << faces.bytes << '\n';
  const platform::MemoryFigure decoded = figure(MemoryKind::AudioDecoded);
  const platform::MemoryFigure streams = figure(MemoryKind::AudioStream);
  const platform::MemoryFigure buffers = figure(MemoryKind::AudioBuffer);
  out << "memory audio decoded_clips=" << decoded.count << " decoded_bytes=" << decoded.bytes
      << " stream_sources=" << streams.count << " stream_bytes=" << streams.bytes << " play_buffers=" << buffers.count
      << " buffer_bytes=" << buffers.bytes << '\n';
  out << "memory ui views=" << figure(MemoryKind::UiObject).count << '\n';
  out << "memory scene objects=" << figure(MemoryKind::WorldObject).count
      << " nodes=" << figure(MemoryKind::SceneNode).count << '\n';
  AllocatorLine(out);
  // Read last, so the kernel's figures include whatever the report itself has allocated so far.
  const ProcessMemory process = ReadProcessMemory();
  out << "memory process rss_anon_bytes=" << process.rssAnon << " rss_file_bytes=" << process.rssFile
      << " rss_shmem_bytes=" << process.rssShmem << " rss_bytes=" << process.vmRss << " peak_rss_bytes=" << process.vmHwm
      << '\n';
  return out.str();
}

}  // namespace app
