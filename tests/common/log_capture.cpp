/*
 * Swaps the log sink for one that stores entries and restores the previous sink on destruction, so
 * nested captures must end in reverse order.
 */
#include "tests/common/log_capture.h"

namespace testing_support {

LogCapture::LogCapture() {
  platform::Log::ResetOnce();
  _previous = platform::Log::SetSink([this](const platform::Log::Entry& entry) {
    // The texts are copied, so a stored line does not depend on the entry afterwards.
    _lines.push_back({entry.level, std::string(entry.tag), std::string(entry.text), std::string(entry.stackTrace)});
  });
}

LogCapture::~LogCapture() { platform::Log::SetSink(std::move(_previous)); }

size_t LogCapture::Count(platform::Log::Level level) const {
  size_t n = 0;
  for (const auto& line : _lines) n += line.level == level;
  return n;
}

bool LogCapture::Contains(std::string_view text) const {
  for (const auto& line : _lines) {
    if (line.text.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace testing_support
