#include "platform/crash_report_metadata.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace platform {
namespace {

constexpr const char* Tag = "platform";
constexpr int Signals[] = {SIGSEGV, SIGABRT, SIGBUS};
constexpr const char* SignalNames[] = {"SIGSEGV", "SIGABRT", "SIGBUS"};

struct State {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> values;
  // The handler reads the active one; the next change is formatted into the other.
  std::string buffers[2];
  int next = 0;
};

State& GetState() {
  static State state;
  return state;
}

std::atomic<const std::string*> activeText{nullptr};
std::atomic<bool> installed{false};
std::atomic_flag reporting = ATOMIC_FLAG_INIT;
char folderPath[4096];
size_t folderLength = 0;
struct sigaction previousActions[3];
std::terminate_handler previousTerminate = nullptr;
std::vector<char> alternateStack;

// Breadcrumbs are one line each in the report.
void AppendLine(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
}

// Under the state's lock.
void Format(State& state) {
  std::string& out = state.buffers[state.next];
  out.clear();
  out += "metadata:\n";
  for (const auto& [key, value] : state.values) {
    AppendLine(out, key);
    out += " = ";
    AppendLine(out, value);
    out += '\n';
  }
  activeText.store(&out, std::memory_order_release);
  state.next ^= 1;
}

// From here on only async-signal-safe calls.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Decimal digits of a non-negative number into `out` (at least 21 bytes), terminated.
void Digits(long long value, char* out) {
  char reversed[24];
  int count = 0;
  if (value < 0) value = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 20);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  out[count] = '\0';
}

void WriteReport(const char* cause, const char* detail) {
  if (reporting.test_and_set()) return;  // one report per process, whichever thread crashed first
  char seconds[24];
  Digits(static_cast<long long>(::time(nullptr)), seconds);
  char path[sizeof(folderPath) + 64];
  size_t at = 0;
  auto append = [&](const char* text) {
    for (; *text && at + 1 < sizeof(path); ++text) path[at++] = *text;
  };
  std::memcpy(path, folderPath, folderLength);
  at = folderLength;
  append("/crash-");
  append(seconds);
  append(".txt");
  path[at] = '\0';
  // Owner only: the breadcrumbs include the user id.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteText(fd, "narrio crash report\ncause: ");
  WriteText(fd, cause);
  if (detail) {
    WriteText(fd, ": ");
    WriteText(fd, detail);
  }
  WriteText(fd, "\ntime: ");
  WriteText(fd, seconds);
  WriteText(fd, "\n");
  if (const std::string* text = activeText.load(std::memory_order_acquire)) WriteAll(fd, text->data(), text->size());
  WriteText(fd, "backtrace:\n");
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
}

void OnSignal(int signal, siginfo_t*, void*) {
  const char* name = "signal";
  for (size_t i = 0; i < std::size(Signals); ++i) {
    if (Signals[i] == signal) name = SignalNames[i];
  }
  WriteReport(name, nullptr);
  // The handler was reset on entry: once it returns, the signal ends the process as it would have.
  ::raise(signal);
}

void OnTerminate() {
  const char* detail = nullptr;
  std::string what;
  // Memory running out is no crash: it ends the program with its message, as in main.
  if (OutOfMemory::Is(std::current_exception())) OutOfMemory::Exit();
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      what = error.what();
      detail = what.c_str();
    } catch (...) {
      detail = "an exception of unknown type";
    }
  }
  WriteReport("std::terminate", detail);
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

std::string CrashReportMetadata::CutToUtf16Units(std::string_view text, size_t units) {
  size_t used = 0;
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    length = std::min(length, text.size() - at);
    // Four bytes are a code point beyond the basic plane: a surrogate pair in UTF-16.
    const size_t cost = length == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    at += length;
  }
  return std::string(text.substr(0, at));
}

void CrashReportMetadata::Set(std::string_view key, const std::optional<std::string>& value) {
  try {
    std::string kept = CutToUtf16Units(value.value_or(std::string()), MaxValueUnits);
    // The user id is kept for the report but left out of the log.
    Log::Info(Tag, "Crash metadata " + std::string(key) + ": " +
                       (key == "userID" ? (kept.empty() ? std::string("(empty)") : std::string("(set)")) : kept));
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.values.insert_or_assign(std::string(key), std::move(kept));
    Format(state);
  } catch (const std::exception&) {
    // Breadcrumbs never disturb their caller.
  }
}

std::optional<std::string> CrashReportMetadata::Get(std::string_view key) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  const auto it = state.values.find(key);
  if (it == state.values.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, std::string, std::less<>> CrashReportMetadata::Values() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.values;
}

void CrashReportMetadata::Clear() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.values.clear();
  Format(state);
}

std::string CrashReportMetadata::ReportText() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  const std::string* text = activeText.load(std::memory_order_acquire);
  return text ? *text : std::string("metadata:\n");
}

bool CrashReportMetadata::InstallCrashHandler(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = folder.string();
  if (error || path.empty() || path.size() >= sizeof(folderPath)) {
    Log::Error(Tag, "Crash reports: cannot use the folder " + path);
    return false;
  }
  if (installed.exchange(true)) UninstallCrashHandler();
  installed = true;
  std::memcpy(folderPath, path.data(), path.size());
  folderLength = path.size();
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (!activeText.load()) Format(state);
  }
  // The first backtrace loads the unwinder, which allocates: not inside a handler.
  void* warmUp[2];
  ::backtrace(warmUp, 2);
  // A stack overflow leaves no stack for the handler: it runs on one of its own.
  if (alternateStack.empty()) {
    alternateStack.resize(size_t{64} << 10);
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr);
  }
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &action, &previousActions[i]);
  previousTerminate = std::set_terminate(OnTerminate);
  return true;
}

void CrashReportMetadata::UninstallCrashHandler() {
  if (!installed.exchange(false)) return;
  for (size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &previousActions[i], nullptr);
  std::set_terminate(previousTerminate);
}

}  // namespace platform
