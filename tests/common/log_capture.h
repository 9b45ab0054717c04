#pragma once

#include <string>
#include <vector>

#include "platform/log.h"

namespace testing_support {

// Captures log lines for the life of the object instead of printing them.
class LogCapture {
 public:
  struct Line {
    platform::Log::Level level;
    std::string tag;
    std::string text;
    std::string stackTrace;
  };

  LogCapture();
  ~LogCapture();

  const std::vector<Line>& Lines() const { return _lines; }
  size_t Count(platform::Log::Level level) const;
  bool Contains(std::string_view text) const;

 private:
  std::vector<Line> _lines;
  platform::Log::Sink _previous;
};

}  // namespace testing_support
