// Load run of the loopback backend's economy: 2,000 posts, 50 in flight, by 50 users, straight
// through platform::WebRequest: store purchases (each receipt sent twice), exchanges, paid
// choices and status reads, three runs of 2,000. Figures:
//   requests_per_second        over the last run
//   lost, answered_twice       must be 0 in every run
//   balance_mismatches         users whose balances differ from the credits less the debits
//                              that the answers reported: must be 0
//   negative_balances          must be 0
//   fds_run2, fds_run3         open file descriptors after runs 2 and 3: flat
//   heap_kb_run2_to_3          heap in use after run 3 minus after run 2 (KiB); the backend keeps
//                              each credited transaction id, so this grows by those alone

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "tools/loopback_backend.h"
#include "tools/loopback_endpoints_internal.h"

namespace {

using Json = nlohmann::json;

constexpr int Total = 2000;
constexpr int InFlight = 50;
constexpr int Users = 50;
// The receipts are made with this key and the backend is given the same one in testStoreKey, so
// both uses have to change together.
constexpr const char* Key = "bench-store-key";

// Counts the entries of /proc/self/fd for the whole process, the server's sockets included. The
// iterator holds a descriptor of its own while it lists, which adds the same one to each sample
// and so cancels out when runs are compared.
size_t OpenFds() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Bytes handed out by malloc and not yet freed, for the process as a whole: what the in-process
// backend stores counts as well as the client's own memory.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Encodes the envelope as MessagePack and copies it from uint8_t into the std::byte vector that
// SetUploadData is given. The result is shared and const, so one body can serve several requests,
// as it does in Balances, and stays alive while a plan or a request holds it.
std::shared_ptr<const std::vector<std::byte>> Body(const Json& envelope) {
  const std::vector<uint8_t> bytes = Json::to_msgpack(envelope);
  return std::make_shared<std::vector<std::byte>>(reinterpret_cast<const std::byte*>(bytes.data()),
                                                  reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size());
}

// Closes each envelope built here, and alone makes up a status read. Balances finds the ruby and
// ticket figures in the answer under this same id, so the two have to agree.
const Json Header = Json{{"id", "050001"}, {"011002", nullptr}};

// Asks for one user's token and blocks until the answer is in, stepping the world itself because
// no frame loop is running yet. An empty string means no token, and BM_EconomyLoad stops on it
// before any timing.
std::string Token(platform::World& world, const tools::LoopbackBackend& server, const std::string& user) {
  platform::WebRequest request("POST", server.TokenUrl());
  // The values go in without form escaping. That works because the user names are "load-" plus a
  // number, with no character that a form body would have to escape.
  const std::string form = "grant_type=password&scope=*&client_id=1&client_secret=narrio-loopback-secret&username=" +
                           user + "&password=" + user + "-pw";
  request.SetUploadData(std::make_shared<std::vector<std::byte>>(reinterpret_cast<const std::byte*>(form.data()),
                                                                 reinterpret_cast<const std::byte*>(form.data()) + form.size()));
  (void)request.SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  request.Send();
  while (!request.IsDone()) {
    world.Step(0.0);
    platform::WebRequest::WaitForActivity(10);
  }
  const Json answer = Json::parse(std::string(reinterpret_cast<const char*>(request.DownloadedBytes().data()),
                                              request.DownloadedBytes().size()),
                                  nullptr, false);
  // The parse runs with exceptions off, so a body that is not JSON gives a discarded value, which
  // is no object and ends here as an empty string.
  return answer.is_object() && answer.contains("access_token") ? answer["access_token"].get<std::string>() : "";
}

enum class Kind { Purchase, Exchange, LocalBuy, Status };

struct Planned {
  int user = 0;
  Kind kind = Kind::Status;
  std::string orderId;  // purchases: the same id goes twice
  std::shared_ptr<const std::vector<std::byte>> body;
};

// What the answers said each user gained and paid.
struct Ledger {
  // The starting balances the expectation is built on. They have to equal what the backend grants
  // a new user, or each user shows up as a mismatch.
  int64_t ruby = 20, ticket = 5;
};

struct RunResult {
  int lost = 0, twice = 0, failed = 0;
  double seconds = 0;
};

// Lays out the posts in rounds of 50 users, the kind changing with each round. Four rounds make
// 250 posts, since a purchase counts twice, so 2,000 posts are eight full cycles: 800 purchase
// posts for 400 orders, and 400 each of exchanges, local buys and status reads. For example i =
// 125 is user 25 with kind 2, a local buy. The run number goes into the order id, which keeps
// orders of different runs apart.
std::vector<Planned> Plan(int run) {
  std::vector<Planned> plan;
  for (int i = 0; plan.size() < static_cast<size_t>(Total); ++i) {
    const int user = i % Users;
    switch ((i / Users) % 4) {
      case 0: {
        const std::string order = "GPA." + std::to_string(run) + "." + std::to_string(i);
        const Json envelope = Json::array(
            {Json{{"id", "060006"},
                  {"receipt", tools::loopback::MakeTestReceipt(Key, order, "ruby_pack_1", "tok")},
                  {"currency_code", "USD"},
                  {"localized_price", "1.50"}},
             Header});
        // The two copies sit side by side in the plan and are usually in flight together, so the
        // backend meets a repeated receipt while the first may still be in progress, not just long
        // afterwards.
        plan.push_back({user, Kind::Purchase, order, Body(envelope)});
        plan.push_back({user, Kind::Purchase, order, Body(envelope)});
        break;
      }
      case 1:
        plan.push_back({user, Kind::Exchange, {},
                        Body(Json::array({Json{{"id", "060004"}, {"asset_id", "1"}, {"asset_num", "1"},
                                               {"exchange_asset_group_id", "2"}, {"exchange_asset_num", "5"}},
                                          Header}))});
        break;
      case 2:
        plan.push_back({user, Kind::LocalBuy, {},
                        Body(Json::array({Json{{"id", "080002"}, {"product_key", "ep1-rose"}, {"drama_id", "42"},
                                               {"episode_id", "101"}, {"chapter_id", "2"}, {"product_num", "1"}},
                                          Json{{"id", "080001"}, {"drama_id", "42"}, {"episode_id", "101"}}, Header}))});
        break;
      default:
        plan.push_back({user, Kind::Status, {}, Body(Json::array({Header}))});
    }
  }
  // Purchases are pushed in pairs, so an odd Total would be overshot by one. With 2,000 the size
  // already fits and nothing is cut.
  plan.resize(Total);
  return plan;
}

// Keeps up to InFlight requests going until the plan is answered or 60 seconds have passed, and
// books each answer into the ledger. The ledger, owned and credited belong to the caller and carry
// over from run to run, because the backend keeps its balances and purchases too.
RunResult Run(platform::World& world, const tools::LoopbackBackend& server, const std::vector<std::string>& tokens,
              const std::vector<Planned>& plan, std::vector<Ledger>& ledger, std::vector<bool>& owned,
              std::set<std::string>& credited) {
  std::vector<int> answers(Total, 0);
  std::vector<std::pair<int, std::unique_ptr<platform::WebRequest>>> running;
  int started = 0, failed = 0;
  const auto begin = std::chrono::steady_clock::now();
  const auto deadline = begin + std::chrono::seconds(60);
  while ((started < Total || !running.empty()) && std::chrono::steady_clock::now() < deadline) {
    // Refills before the step, so the places freed by the last scan are taken again at once and
    // the load stays at 50 until the plan runs out.
    while (started < Total && static_cast<int>(running.size()) < InFlight) {
      const Planned& next = plan[static_cast<size_t>(started)];
      auto request = std::make_unique<platform::WebRequest>("POST", server.ApiUrl());
      request->SetUploadData(next.body);
      (void)request->SetRequestHeader("Content-Type", "application/x-msgpack");
      (void)request->SetRequestHeader("Authorization", "Bearer " + tokens[static_cast<size_t>(next.user)]);
      request->Send();
      // The plan index travels with its request, because answers come back in another order than
      // they were sent.
      running.emplace_back(started++, std::move(request));
    }
    world.Step(0.0);
    for (size_t i = 0; i < running.size();) {
      if (!running[i].second->IsDone()) {
        ++i;
        continue;
      }
      const Planned& done = plan[static_cast<size_t>(running[i].first)];
      ++answers[static_cast<size_t>(running[i].first)];
      const std::string* status = running[i].second->ResponseHeaders().Find("X-Status");
      const bool ok = running[i].second->Succeeded() && status && *status == "1";
      // A refusal (X-Status 2) is an answer too: it changed nothing.
      if (!running[i].second->Succeeded() || !status || (*status != "1" && *status != "2")) ++failed;
      Ledger& user = ledger[static_cast<size_t>(done.user)];
      // Both copies of a receipt may be answered with status 1, but insert succeeds just for the
      // first one booked, whichever copy that is. The order therefore adds 120 ruby once.
      if (ok && done.kind == Kind::Purchase && credited.insert(done.orderId).second) user.ruby += 120;
      if (ok && done.kind == Kind::Exchange) {
        user.ruby -= 5;
        user.ticket += 1;
      }
      // The product is paid for once per user: later buys of it may be answered with status 1 as
      // well, but cost nothing. With owned reset between runs, the ledger would take off 2 tickets
      // too many per run.
      if (ok && done.kind == Kind::LocalBuy && !owned[static_cast<size_t>(done.user)]) {
        owned[static_cast<size_t>(done.user)] = true;
        user.ticket -= 2;
      }
      // Fills the gap with the last entry instead of shifting the rest. The index stays where it
      // is, since the entry moved in has not been looked at yet. The reference named done points
      // into the plan, so this move does not touch it.
      running[i] = std::move(running.back());
      running.pop_back();
    }
    platform::WebRequest::WaitForActivity(5);
  }
  RunResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // A request still running at the deadline was never booked, so its count is 0 and it is reported
  // as lost.
  for (const int count : answers) {
    result.lost += count == 0;
    result.twice += count > 1;
  }
  result.failed = failed;
  return result;
}

// The balances the backend holds, read back once the run is over.
std::vector<Ledger> Balances(platform::World& world, const tools::LoopbackBackend& server,
                             const std::vector<std::string>& tokens) {
  // A user whose answer cannot be read keeps -1 in both fields, and so counts as a mismatch and as
  // a negative balance instead of passing unnoticed.
  std::vector<Ledger> balances(tokens.size(), Ledger{-1, -1});
  const auto body = Body(Json::array({Header}));
  for (size_t user = 0; user < tokens.size(); ++user) {
    platform::WebRequest request("POST", server.ApiUrl());
    request.SetUploadData(body);
    (void)request.SetRequestHeader("Content-Type", "application/x-msgpack");
    (void)request.SetRequestHeader("Authorization", "Bearer " + tokens[user]);
    request.Send();
    while (!request.IsDone()) {
      world.Step(0.0);
      platform::WebRequest::WaitForActivity(10);
    }
    const auto& bytes = request.DownloadedBytes();
    const Json answer = Json::from_msgpack(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size(), true, false);
    if (answer.is_object() && answer.contains("050001")) {
      balances[user] = {answer["050001"].value("ruby", int64_t{-1}), answer["050001"].value("ticket", int64_t{-1})};
    }
  }
  return balances;
}

void BM_EconomyLoad(benchmark::State& state) {
  tools::LoopbackBackend::Options options;
  options.maxRecorded = 1000;
  options.dramaDir = NARRIO_TEST_DATA_DIR "/drama";
  options.testStoreKey = Key;
  tools::LoopbackBackend server(options);
  if (server.Start() == 0) {
    state.SkipWithError("the loopback backend could not start");
    return;
  }
  platform::Log::SetMinimumLevel(platform::Log::Level::Warning);
  platform::World world;
  std::vector<std::string> tokens;
  for (int user = 0; user < Users; ++user) {
    tokens.push_back(Token(world, server, "load-" + std::to_string(user)));
    if (tokens.back().empty()) {
      state.SkipWithError("no token from the loopback backend");
      return;
    }
  }
  for (auto _ : state) {
    // The expectation starts afresh here while the server and its users live outside the loop. A
    // second iteration would meet balances already changed and order ids already used, which is
    // why the benchmark is registered with Iterations(1).
    std::vector<Ledger> ledger(Users);
    std::vector<bool> owned(Users, false);
    std::set<std::string> credited;
    size_t fds[3] = {}, heap[3] = {};
    RunResult last;
    bool bad = false;
    for (int run = 0; run < 3; ++run) {
      const std::vector<Planned> plan = Plan(run);
      last = Run(world, server, tokens, plan, ledger, owned, credited);
      // last is overwritten by each run, so the counters below show the third run alone. This flag
      // remembers trouble in the first two and still fails the benchmark.
      bad = bad || last.lost || last.twice || last.failed;
      fds[run] = OpenFds();
      heap[run] = HeapInUse();
    }
    const std::vector<Ledger> balances = Balances(world, server, tokens);
    int mismatches = 0, negative = 0;
    for (int user = 0; user < Users; ++user) {
      const Ledger& held = balances[static_cast<size_t>(user)];
      const Ledger& expected = ledger[static_cast<size_t>(user)];
      // With everything answered, a user gains 8 orders of 120 ruby per run and makes 8 exchanges.
      // After three runs that is 20 + 2880 - 120 = 2780 ruby and 5 + 24 - 2 = 27 tickets.
      mismatches += held.ruby != expected.ruby || held.ticket != expected.ticket;
      negative += held.ruby < 0 || held.ticket < 0;
    }
    state.counters["requests_per_second"] = Total / last.seconds;
    state.counters["lost"] = last.lost;
    state.counters["answered_twice"] = last.twice;
    state.counters["failed"] = last.failed;
    state.counters["balance_mismatches"] = mismatches;
    state.counters["negative_balances"] = negative;
    state.counters["credited_transactions"] = static_cast<double>(credited.size());
    state.counters["fds_run2"] = static_cast<double>(fds[1]);
    state.counters["fds_run3"] = static_cast<double>(fds[2]);
    state.counters["heap_kb_run2_to_3"] = (static_cast<double>(heap[2]) - static_cast<double>(heap[1])) / 1024.0;
    if (bad || mismatches || negative) state.SkipWithError("a request was lost or failed, or a balance is wrong");
  }
  // Runs while the server still exists, as it is destroyed only when this function returns.
  platform::WebRequest::CloseIdleConnections();
}
BENCHMARK(BM_EconomyLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
