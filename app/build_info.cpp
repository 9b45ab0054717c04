/*
 * Turns the build description's text into crash-report keys and one log line. The file overload of
 * Initialize reads a bounded amount and hands it to the text overload, which lets Parse fill a
 * BuildInfo and acts on the three-way result. A file that cannot be opened ends quietly, while
 * text that cannot be understood is reported as "unknown".
 */
#include "app/build_info.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <system_error>

#include "platform/crash_report_metadata.h"
#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace app {
namespace {

constexpr std::string_view Tag = "app";

// An absent or null key leaves `field` as it was and still counts as success. Only a value of
// another type, such as a number for "date", returns false.
bool ReadText(const nlohmann::json& object, const char* key, std::string& field) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  field = it->get<std::string>();
  return true;
}

}  // namespace

BuildInfo::ReadResult BuildInfo::Parse(std::string_view text, BuildInfo& info) {
  if (text.size() > MaxBytes) return ReadResult::Unknown;
  // The last argument turns parse exceptions off, so malformed text, an empty file included, comes
  // back as a discarded value.
  nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (json.is_discarded()) return ReadResult::Unknown;
  if (json.is_null()) return ReadResult::Empty;
  if (!json.is_object()) return ReadResult::Unknown;
  // Filled aside and moved out at the end, so `info` stays untouched unless the result is Read.
  BuildInfo read;
  if (!ReadText(json, "buildID", read.buildID) || !ReadText(json, "date", read.date) ||
      !ReadText(json, "gitCommit", read.gitCommit)) {
    return ReadResult::Unknown;
  }
  info = std::move(read);
  return ReadResult::Read;
}

void BuildInfo::Initialize(const std::optional<std::string>& text) {
  if (!text) return;
  try {
    BuildInfo info;
    switch (Parse(*text, info)) {
      case ReadResult::Empty:
        return;
      case ReadResult::Unknown:
        // The one case that leaves the switch without returning, to reach the "unknown" report
        // below.
        break;
      case ReadResult::Read:
        platform::CrashReportMetadata::Set("buildID", info.buildID);
        platform::CrashReportMetadata::Set("gitCommit", info.gitCommit);
        platform::Log::Info(Tag, "BuildInfo: " + info.buildID + " commit " + info.gitCommit + " date " + info.date);
        return;
    }
  } catch (const std::exception&) {
    platform::RethrowOutOfMemory();
  }
  platform::CrashReportMetadata::Set("buildID", std::string("unknown"));
  platform::Log::Info(Tag, "BuildInfo: unknown");
}

void BuildInfo::Initialize(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return;
  std::ifstream in(file, std::ios::binary);
  if (!in) return;
  // One byte past the bound is enough to know that the file is too long.
  std::string text(MaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cuts the buffer to the bytes really read, so its zero padding never reaches the parser. A
  // longer file keeps MaxBytes + 1 bytes, which Parse refuses.
  text.resize(static_cast<size_t>(in.gcount()));
  Initialize(std::optional<std::string>(std::move(text)));
}

std::filesystem::path BuildInfo::DefaultPath() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "build-info";
  return program.parent_path() / "build-info";
}

}  // namespace app
