/*
 * Sends log lines either to a sink or to stderr. The logging functions go through Write (Debug
 * does nothing when NDEBUG is defined), which filters by level and picks the output under the one
 * mutex that also guards the sink, the minimum level and the set of seen errors. ErrorOnce adds a
 * stack trace from CaptureStackTrace, whose symbol lines Demangle shortens to plain names where it
 * can.
 */
#include "platform/log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace platform {
namespace {

struct LogState {
  std::mutex mutex;
  Log::Sink sink;
  Log::Level minimum = Log::Level::Debug;
  std::unordered_set<std::string> seenErrors;
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: logging may happen during exit
  return *state;
}

const char* LevelName(Log::Level level) {
  switch (level) {
    case Log::Level::Debug: return "D";
    case Log::Level::Info: return "I";
    case Log::Level::Warning: return "W";
    case Log::Level::Error: return "E";
  }
  return "?";
}

void Write(Log::Level level, std::string_view tag, std::string_view text, std::string_view trace) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (level < state.minimum) return;
  if (state.sink) {
    // The sink runs with the mutex held, so it must not log or call SetSink itself; in return,
    // once SetSink is back no thread is still inside the old sink.
    state.sink(Log::Entry{level, tag, text, trace});
    return;
  }
  std::fprintf(stderr, "%s %.*s: %.*s\n", LevelName(level), static_cast<int>(tag.size()), tag.data(),
               static_cast<int>(text.size()), text.data());
  if (!trace.empty()) std::fprintf(stderr, "%.*s", static_cast<int>(trace.size()), trace.data());
}

// "binary(_ZN3foo3barEv+0x12) [0x...]" -> "foo::bar()"
std::string Demangle(const char* symbol) {
  std::string line(symbol);
  auto open = line.find('(');
  auto plus = line.find('+', open == std::string::npos ? 0 : open);
  // In the example, open is 6 and plus is 20, so 13 characters are cut out. A frame without a
  // name, as in "binary(+0x12)", keeps its whole line.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
  std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                    &std::free);
  if (status != 0 || !name) return line;
  return name.get();
}

}  // namespace

void Log::Debug(std::string_view tag, std::string_view text) {
#ifndef NDEBUG
  Write(Level::Debug, tag, text, {});
#else
  (void)tag;
  (void)text;
#endif
}
void Log::Info(std::string_view tag, std::string_view text) { Write(Level::Info, tag, text, {}); }
void Log::Warning(std::string_view tag, std::string_view text) { Write(Level::Warning, tag, text, {}); }
void Log::Error(std::string_view tag, std::string_view text) { Write(Level::Error, tag, text, {}); }

// Neither may be inlined nor end in a tail call: the frames skipped at the top of a trace are
// exactly these two.
[[gnu::noinline]] void Log::ErrorOnce(std::string_view tag, std::string_view text) {
  {
    // The lock ends with this block because Write takes the same non-recursive mutex.
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // The text alone is the key, so the same text under another tag is dropped too.
    if (!state.seenErrors.emplace(text).second) return;
  }
  std::string trace = CaptureStackTrace(2);
  Write(Level::Error, tag, text, trace);
  asm volatile("");
}

Log::Sink Log::SetSink(Sink sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  std::swap(state.sink, sink);
  return sink;
}

void Log::SetMinimumLevel(Level level) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.minimum = level;
}

void Log::ResetOnce() {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.seenErrors.clear();
}

[[gnu::noinline]] std::string Log::CaptureStackTrace(int skipFrames) {
  void* frames[48];
  int count = backtrace(frames, 48);
  // backtrace_symbols returns one malloc block that holds the strings as well, so a single free
  // releases it all.
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
  std::string out;
  for (int i = skipFrames; i < count; ++i) {
    out += "  at ";
    out += symbols ? Demangle(symbols.get()[i]) : std::string("?");
    out += '\n';
  }
  return out;
}

}  // namespace platform
