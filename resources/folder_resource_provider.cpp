/*
 * Maps a resource name to a path under one root, refusing it segment by segment when it could lead
 * elsewhere. An empty path is Resolve's refusal, and both loading and the local path lookup test
 * for it before they touch the disk. Loading logs a refused name or a failed read, but answers
 * none silently for a missing file.
 */
#include "resources/folder_resource_provider.h"

#include <system_error>

#include "platform/file_io.h"
#include "platform/log.h"

namespace resources {

namespace {
// A name for the log, control characters (a NUL, a line break) shown as "?".
std::string Printable(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and turn
    // into "?" as well.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}
}  // namespace

std::filesystem::path FolderResourceProvider::Resolve(std::string_view name) const {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return {};
  std::filesystem::path path = _root;
  size_t start = 0;
  // "<=" lets a trailing slash be seen: after "a" in "a/", start is 2, equal to the size, and the
  // empty last segment refuses the name.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return {};
    // The segment holds no slash, so it is never absolute; an absolute one would replace the root
    // here instead of extending it.
    path /= std::string(segment);
    start = end + 1;
  }
  return path;
}

void FolderResourceProvider::LoadDataImplementation(std::string_view name, BytesCallback onLoaded) {
  const std::filesystem::path path = Resolve(name);
  if (path.empty()) {
    // Names come from data files: one that reaches outside the folder is refused, and said so.
    std::string message = Printable(name);
    message.insert(0, 1, '"');
    message += "\" is not a file under " + _root.string() + ": refused";
    platform::Log::Warning("app", message);
    onLoaded(std::nullopt);
    return;
  }
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    onLoaded(std::nullopt);
    return;
  }
  std::string problem;
  std::optional<resources::Bytes> bytes = platform::ReadInputFile(path, problem);
  if (!bytes) platform::Log::Warning("app", "cannot read " + path.string() + ": " + problem);
  onLoaded(std::move(bytes));
}

bool FolderResourceProvider::TryGetLocalPathImplementation(std::string_view name, std::string& localPath) {
  localPath.clear();
  const std::filesystem::path path = Resolve(name);
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  localPath = path.string();
  return true;
}

}  // namespace resources
