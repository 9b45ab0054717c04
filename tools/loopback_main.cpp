// narrio-loopback: the loopback backend as a program, for demos and manual runs.
//   narrio-loopback [--port N] [--client-id ID] [--client-secret SECRET] [--seconds N]
//                   [--fault NAME[:COUNT]] [--token-fault NAME[:COUNT]]
//                   [--files DIR [--files-fault NAME[:COUNT]]] [--drama DIR] [--omit CODE[:COUNT]]...
//                   [--test-store-key-file FILE] [--max-body-bytes N]
// It listens on 127.0.0.1 only and stops on SIGINT or SIGTERM, or after --seconds.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/out_of_memory.h"
#include "tools/loopback_backend.h"
#include "tools/loopback_files.h"

namespace {

using Backend = tools::LoopbackBackend;

// Names that --fault accepts. Run checks a name here while it reads the arguments, so the at()
// later always finds it. A new entry needs its name in the Usage text as well, which is written by
// hand.
const std::map<std::string_view, Backend::Fault> Faults = {
    {"server-error", Backend::Fault::ServerError},
    {"update-required", Backend::Fault::UpdateRequired},
    {"unauthorized", Backend::Fault::Unauthorized},
    {"maintenance", Backend::Fault::Maintenance},
    {"unknown-status", Backend::Fault::UnknownStatus},
    {"non-numeric-status", Backend::Fault::NonNumericStatus},
    {"http-500", Backend::Fault::Http500},
    {"truncated-body", Backend::Fault::TruncatedBody},
    {"not-msgpack", Backend::Fault::NotMessagePack},
    {"nil-body", Backend::Fault::NilBody},
    {"analytics-off", Backend::Fault::AnalyticsOff},
    {"stall", Backend::Fault::Stall},
};
// Kept apart from Faults because "http-500" is in both and stands for a value of another type.
const std::map<std::string_view, Backend::TokenFault> TokenFaults = {
    {"error", Backend::TokenFault::Error},
    {"no-refresh-token", Backend::TokenFault::NoRefreshToken},
    {"numbers-as-text", Backend::TokenFault::NumbersAsText},
    {"http-500", Backend::TokenFault::Http500},
};

using Files = tools::LoopbackFiles;
const std::map<std::string_view, Files::Fault> FilesFaults = {
    {"wrong-hash", Files::Fault::WrongHash},     {"upper-case-hash", Files::Fault::UpperCaseHash},
    {"no-hash", Files::Fault::NoHash},           {"corrupt-body", Files::Fault::CorruptBody},
    {"no-hash-corrupt-body", Files::Fault::NoHashCorruptBody},
    {"cut", Files::Fault::Cut},                  {"ignore-range", Files::Fault::IgnoreRange},
    {"foreign-range", Files::Fault::ForeignRange},
    {"404", Files::Fault::NotFound},             {"500", Files::Fault::ServerError},
    {"stall", Files::Fault::Stall},              {"throttle", Files::Fault::Throttle},
};

// Returns 2 so that a caller can end with it directly; the other failures in Run return 1. The
// default body limit is read from a fresh Options, so the text follows the real value.
int Usage() {
  std::fprintf(stderr,
               "usage: narrio-loopback [--port N] [--client-id ID] [--client-secret SECRET] [--seconds N]\n"
               "                       [--fault NAME[:COUNT]] [--token-fault NAME[:COUNT]]\n"
               "                       [--drama DIR] [--omit CODE[:COUNT]]... [--test-store-key-file FILE]\n"
               "                       [--max-body-bytes N]\n"
               "--drama: serve the drama folder DIR (its loopback.json and files under /files/)\n"
               "--omit: leave API code CODE out of the next COUNT answers that have it\n"
               "--max-body-bytes: longer request bodies are answered 413 (default %llu)\n"
               "--test-store-key-file: test receipts are signed with the key in FILE (HMAC-SHA256; a final\n"
               "        line break is not part of it); without it every receipt is refused\n"
               "faults: server-error update-required unauthorized maintenance unknown-status\n"
               "        non-numeric-status http-500 truncated-body not-msgpack nil-body analytics-off stall\n"
               "token faults: error no-refresh-token numbers-as-text http-500\n"
               "--files DIR: serves DIR under /files/ and its catalogue as /files/catalogue.json\n"
               "files faults: wrong-hash upper-case-hash no-hash corrupt-body\n        no-hash-corrupt-body cut ignore-range foreign-range 404 500 stall throttle\n"
               "COUNT: how many requests (default 1; -1 for all)\n",
               static_cast<unsigned long long>(Backend::Options{}.maxBodyBytes));
  return 2;
}

// "name:3" -> name and 3; "name" -> name and 1.
std::pair<std::string, int> NameAndCount(const std::string& text) {
  // The first colon splits. "cut:-1" gives cut and -1, which LoopbackFiles takes as lasting; a
  // count that is no number becomes 0, which queues nothing there.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return {text, 1};
  return {text.substr(0, colon), std::atoi(text.c_str() + colon + 1)};
}

}  // namespace

static int Run(int argc, char** argv) {
  Backend::Options options;
  options.port = 8787;
  double seconds = 0;
  std::pair<std::string, int> fault, tokenFault, filesFault;
  std::string filesFolder;
  std::vector<std::pair<std::string, int>> omits;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Every option takes a value, so a last word on its own is an error whatever it says, and the
    // loop moves two words at a time.
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--port") {
      options.port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (arg == "--client-id") {
      options.clientId = value;
    } else if (arg == "--max-body-bytes") {
      char* end = nullptr;
      const unsigned long long bytes = std::strtoull(value.c_str(), &end, 10);
      // The number must fill the whole text: "10k" stops at the k and is refused, and so is 0.
      if (value.empty() || *end != '\0' || bytes == 0) return Usage();
      options.maxBodyBytes = bytes;
    } else if (arg == "--client-secret") {
      options.clientSecret = value;
    } else if (arg == "--seconds") {
      seconds = std::atof(value.c_str());
    } else if (arg == "--fault") {
      fault = NameAndCount(value);
      // An empty name later means that the option was not given. It cannot get past this check:
      // ":3" has an empty name, and the table has none.
      if (!Faults.contains(fault.first)) return Usage();
    } else if (arg == "--files") {
      filesFolder = value;
    } else if (arg == "--files-fault") {
      filesFault = NameAndCount(value);
      if (!FilesFaults.contains(filesFault.first)) return Usage();
    } else if (arg == "--drama") {
      options.dramaDir = value;
    } else if (arg == "--omit") {
      omits.push_back(NameAndCount(value));
    } else if (arg == "--test-store-key-file") {
      // Read as binary, so bytes within the key stay as they are; only line breaks at the end are
      // dropped.
      std::ifstream in(value, std::ios::binary);
      std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
      if (!in.good() && !in.eof()) key.clear();
      // A file that does not open, an empty one and one with nothing but line breaks all end here,
      // instead of a run without a key.
      if (key.empty()) {
        std::fprintf(stderr, "narrio-loopback: no key in %s\n", value.c_str());
        return 1;
      }
      options.testStoreKey = std::move(key);
    } else if (arg == "--token-fault") {
      tokenFault = NameAndCount(value);
      if (!TokenFaults.contains(tokenFault.first)) return Usage();
    } else {
      return Usage();
    }
  }

  // Signals are taken by sigwait below, not by a handler.
  sigset_t signals;
  // Blocked before the backend exists: threads started later inherit the mask, so the signals stay
  // pending until the wait below picks them up. Left open in a single thread, a signal would end
  // the process by its default action, without Stop.
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  if (!filesFolder.empty()) {
    // The file server goes into the options before the backend is built from them, and its fault
    // is set ahead of the first request. Without --files, a --files-fault has no effect.
    options.files = std::make_shared<tools::LoopbackFiles>(tools::LoopbackFiles::Options{.folder = filesFolder});
    if (!filesFault.first.empty()) options.files->SetFault(FilesFaults.at(filesFault.first), filesFault.second);
  }
  Backend backend(options);
  if (!fault.first.empty()) backend.SetFault(Faults.at(fault.first), fault.second);
  if (!tokenFault.first.empty()) backend.SetTokenFault(TokenFaults.at(tokenFault.first), tokenFault.second);
  for (const auto& [code, count] : omits) backend.SetOmit(code, count);
  // Zero means that the backend did not start. A text in LastError is printed as the reason;
  // without one the message names the port.
  if (backend.Start() == 0) {
    if (!backend.LastError().empty()) {
      std::fprintf(stderr, "narrio-loopback: %s\n", backend.LastError().c_str());
      return 1;
    }
    std::fprintf(stderr, "narrio-loopback: cannot listen on 127.0.0.1:%u\n", options.port);
    return 1;
  }
  std::printf("narrio-loopback: listening on 127.0.0.1:%u (api %s, token %s)\n", backend.Port(),
              options.apiPath.c_str(), options.tokenPath.c_str());
  // Into a pipe or file stdout is buffered in full, and a script waiting for this line would not
  // see it until the end.
  std::fflush(stdout);

  if (seconds > 0) {
    // Whole seconds and the rest in nanoseconds: 2.5 becomes 2 and 500000000. The result of the
    // wait is not looked at, as a signal and the time limit both lead to Stop.
    timespec limit{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    sigtimedwait(&signals, nullptr, &limit);
  } else {
    // Without a limit, which includes --seconds 0 and text that is no number, only a signal ends
    // the wait.
    int received = 0;
    sigwait(&signals, &received);
  }
  backend.Stop();
  std::printf("narrio-loopback: stopped after %zu API and %zu token requests\n", backend.ApiRequestCount(),
              backend.TokenRequestCount());
  return 0;
}

int main(int argc, char** argv) {
  // Memory running out, or any error that escapes, ends with a message and status 1.
  return platform::RunProgram("narrio-loopback", [&] { return Run(argc, argv); });
}
