#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The one log of the program. Lines go to stderr unless a sink is set (tests capture them).
// Safe to call from any thread.
class Log {
 public:
  enum class Level : int { Debug, Info, Warning, Error };

  struct Entry {
    Level level;
    std::string_view tag;
    std::string_view text;
    std::string_view stackTrace;  // only for ErrorOnce
  };
  using Sink = std::function<void(const Entry&)>;

  static void Debug(std::string_view tag, std::string_view text);
  static void Info(std::string_view tag, std::string_view text);
  static void Warning(std::string_view tag, std::string_view text);
  static void Error(std::string_view tag, std::string_view text);
  // Logs an error the first time this exact text is seen in the run, with the caller's stack trace.
  static void ErrorOnce(std::string_view tag, std::string_view text);

  // Replaces the stderr output; an empty sink restores it. Returns the previous sink.
  static Sink SetSink(Sink sink);
  static void SetMinimumLevel(Level level);
  // Forgets which texts ErrorOnce has seen.
  static void ResetOnce();

  static std::string CaptureStackTrace(int skipFrames = 1);
};

}  // namespace platform
