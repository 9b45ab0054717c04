#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Short breadcrumbs (menu page, advert, sign-in step, pause state, user) that a crash report
// carries. Each change is logged and the report's text is formatted at once, so that the crash
// handler has nothing left to do but write(2) it, with the backtrace, to "crash-<unix time>.txt"
// in the folder it was installed with. Set runs on the main thread; the handler on any.
class CrashReportMetadata {
 public:
  // A value keeps at most this many UTF-16 units; a surrogate pair is never split.
  static constexpr size_t MaxValueUnits = 1024;

  // None becomes the empty text (the way a breadcrumb is cleared). Never fails towards the caller.
  static void Set(std::string_view key, const std::optional<std::string>& value);
  static void SetGamesService(const std::optional<std::string>& value) { Set("gpg", value); }
  static void SetUiPage(const std::optional<std::string>& value) { Set("ui", value); }
  static void SetUserId(const std::optional<std::string>& value) { Set("userID", value); }
  static void SetSuspend(const std::optional<std::string>& value) { Set("suspend", value); }
  static void SetAdvert(const std::optional<std::string>& value) { Set("ad", value); }

  static std::optional<std::string> Get(std::string_view key);
  static std::map<std::string, std::string, std::less<>> Values();
  // Forgets every value (tests).
  static void Clear();

  // The first `units` UTF-16 units of a UTF-8 text, cut before a pair that would not fit whole.
  static std::string CutToUtf16Units(std::string_view text, size_t units);

  // Catches SIGSEGV, SIGABRT, SIGBUS and std::terminate; a crash writes its report into `folder`
  // (created now) and then ends the process as the signal would have. False when the folder
  // cannot be made.
  static bool InstallCrashHandler(const std::filesystem::path& folder);
  static void UninstallCrashHandler();
  // The report's text as the handler would write it, before the backtrace.
  static std::string ReportText();
};

}  // namespace platform
