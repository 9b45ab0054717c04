#pragma once

#include <exception>
#include <functional>

namespace platform {

// What a program does when memory runs out. Some allocators (mimalloc's, in Release) abort on a
// failed `new` unless a new-handler is set, so the error path in main would never run; with the
// handler every failed `new` raises std::bad_alloc. One that escapes on any thread ends the
// process with one line, "<program>: out of memory", and status 1: no crash report, no abort.
class OutOfMemory {
 public:
  // `program` must outlive the process (a literal).
  static void Install(const char* program);
  // True for an exception that is std::bad_alloc (or derived from it).
  static bool Is(std::exception_ptr error);
  // Writes the line and ends the process with status 1, at once (async-signal-safe).
  [[noreturn]] static void Exit();
};

// First thing in a catch block that takes whatever it catches for a failure of its own kind (a
// damaged file, a failing component): memory running out goes on to the program's error path
// instead of being logged and played on.
inline void RethrowOutOfMemory() {
  if (OutOfMemory::Is(std::current_exception())) throw;
}

// Runs a program's body with OutOfMemory installed: memory running out, or any other error that
// escapes the body, ends with one line on stderr ("narrio: out of memory", "narrio: <what>") and
// status 1.
int RunProgram(const char* program, const std::function<int()>& body);

}  // namespace platform
