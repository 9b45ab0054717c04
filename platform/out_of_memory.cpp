/*
 * Turns running out of memory into one line on stderr and status 1. RunProgram catches what
 * escapes the body on its own thread; the terminate handler set by Install takes what nobody
 * caught elsewhere and passes other failures to the handler that was there before.
 */
#include "platform/out_of_memory.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

std::atomic<const char*> programName{"narrio"};
std::terminate_handler previousTerminate = nullptr;

// A failed `new` calls its handler again and again until memory is found or the handler throws.
void ThrowBadAlloc() { throw std::bad_alloc(); }

void WriteText(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    // A write may take just part of the text, so the loop goes on with the rest. An error ends it,
    // as there is nowhere left to report it.
    const ssize_t written = ::write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// An allocation that failed on a thread with nobody to catch it (a worker, a noexcept frame).
void OnTerminate() {
  if (OutOfMemory::Is(std::current_exception())) OutOfMemory::Exit();
  if (previousTerminate) previousTerminate();
  std::abort();
}

}  // namespace

void OutOfMemory::Install(const char* program) {
  programName = program;
  std::set_new_handler(ThrowBadAlloc);
  const std::terminate_handler previous = std::set_terminate(OnTerminate);
  // On a second Install the previous handler is OnTerminate itself; keeping it would make it call
  // itself without end.
  if (previous != OnTerminate) previousTerminate = previous;
}

bool OutOfMemory::Is(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

void OutOfMemory::Exit() {
  WriteText(programName.load());
  WriteText(": out of memory\n");
  ::_exit(1);
}

int RunProgram(const char* program, const std::function<int()>& body) {
  OutOfMemory::Install(program);
  try {
    return body();
  } catch (const std::bad_alloc&) {
    WriteText(program);
    WriteText(": out of memory\n");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
  } catch (...) {
    std::fprintf(stderr, "%s: stopped by an unexpected error\n", program);
  }
  return 1;
}

}  // namespace platform
