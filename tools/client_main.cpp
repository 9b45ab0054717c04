// narrio-client: the backend facade as a program, against the backend that backend.json names
// (by default the loopback on its default port).
//   narrio-client [--data-dir DIR] [--package NAME] languages
//   narrio-client [--data-dir DIR] [--package NAME] login --language TITLE [--account ID]
//   narrio-client [options] shop | buy PRODUCT [--replay] | exchange ID | local-buy KEY --episode ID
//                 --chapter N | refill | video-bonus | minigame [--ad-bonus] | banners | links
//   narrio-client [options] load EPISODE | save|end|next|restart|reset FILE | jump CHAPTER FILE
// `languages` prints the languages offered; `login` chooses the language, fetches its texts, logs
// in and prints the drama's episodes, the constants and the user status, and whether the drama
// came from the device or was downloaded. The other verbs log in first (language English unless
// given), printing the same drama line. `buy` sends a test receipt signed with the key of --test-store-key-file (else
// $NARRIO_TEST_STORE_KEY_FILE); --replay sends the same receipt once more. `load` prints the
// stored SaveData of an episode (by id or 1-based number); the other progress verbs read a
// SaveData JSON file, load its episode's progress first so the upload count continues, and print
// the SaveData they end with (`end`: the bonus).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "backend/backend_config.h"
#include "backend/client/backend_service.h"
#include "services/device_bridge.h"
#include "services/obscured_constants.h"
#include "backend/device_identity_store.h"
#include "backend/device_queries.h"
#include "platform/application.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/web_request.h"
#include "platform/world.h"
#include "storage/binary_serializer.h"
#include "storage/user_data_store.h"
#include "platform/out_of_memory.h"
#include "tools/loopback_endpoints_internal.h"

namespace {

using backend::client::BackendService;

// Returns 2 so that a caller can write return Usage(). Status 1 goes to a well-formed command that
// fails, for instance on an unreadable save file or an error from the service.
int Usage() {
  std::fprintf(stderr,
               "usage: narrio-client [--data-dir DIR] [--package NAME] languages\n"
               "       narrio-client [--data-dir DIR] [--package NAME] login --language TITLE [--account ID]\n"
               "       narrio-client [options] shop | buy PRODUCT [--replay] [--test-store-key-file FILE]\n"
               "                     | exchange ID | local-buy KEY --episode ID --chapter N\n"
               "                     | refill | video-bonus | minigame [--ad-bonus] | banners | links\n"
               "       narrio-client [options] load EPISODE | save|end|next|restart|reset FILE | jump CHAPTER FILE\n");
  return 2;
}

// Steps the world until `done`, or gives up after a minute.
bool Run(platform::World& world, const std::function<bool()>& done) {
  // The condition is tested before the deadline, so an answer that is already there returns true
  // without a step. World time moves by a fixed 1/60 second per round whatever time really passes;
  // the limit runs on the steady clock, which a change of the system time does not move.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    world.Step(1.0 / 60.0);
    // With requests running the loop waits on them; with none, the short sleep keeps it from using
    // up a whole core.
    if (platform::WebRequest::RunningCount() > 0) {
      platform::WebRequest::WaitForActivity(5);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

// Gives the hash in the drama file on this device, or nothing if the file is absent, cannot be
// deserialized or holds no hash. The caller needs no distinction, as in each case there is nothing
// to compare with.
std::optional<std::string> StoredDramaHash() {
  const auto bytes = storage::UserDataStore::Read(BackendService::DramaFileName);
  if (!bytes) return std::nullopt;
  try {
    const auto stored = storage::BinarySerializer::Deserialize<backend::data::DramaData>(*bytes);
    return stored ? stored->hash : std::nullopt;
  } catch (const std::exception&) {
    // std::bad_alloc is a std::exception too, so without this call memory running out would pass
    // for a damaged file.
    platform::RethrowOutOfMemory();
    return std::nullopt;
  }
}

// False for empty text, so the argument loop can ask it about command before a verb was seen. A
// verb added here is also accepted by that loop, takes one operand unless Run says otherwise, and
// has that operand read as a save file.
bool IsProgressVerb(std::string_view verb) {
  return verb == "load" || verb == "save" || verb == "end" || verb == "next" || verb == "jump" || verb == "restart" ||
         verb == "reset";
}

// Fills error when it returns nothing and leaves it alone on success. A file that cannot be read
// and one that holds something else get different messages.
std::optional<storage::SaveData> ReadSaveFile(const std::string& path, std::string& error) {
  // Read whole at once: a stream would take memory running out for the end of the file.
  std::string problem;
  const std::optional<std::vector<std::byte>> bytes = platform::ReadInputFile(path, problem);
  if (!bytes) {
    error = "cannot read " + path + ": " + problem;
    return std::nullopt;
  }
  // The length is passed along because the bytes carry no terminating zero.
  std::optional<storage::SaveData> save =
      BackendService::SaveDataFromJson(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!save) error = path + " holds no SaveData object";
  return save;
}

void PrintSave(const storage::SaveData& save) { std::printf("%s\n", BackendService::SaveDataToJson(save).c_str()); }

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// CurrencyKind grows. Any other value prints as none.
std::string Currency(backend::client::CurrencyKind kind) {
  switch (kind) {
    case backend::client::CurrencyKind::Ruby: return "rubies";
    case backend::client::CurrencyKind::Ticket: return "tickets";
    case backend::client::CurrencyKind::Point: return "points";
  }
  return "none";
}

void PrintStatus(const std::optional<backend::client::UserStatusInfo>& status) {
  if (!status) {
    std::printf("status: none in the answer\n");
    return;
  }
  std::printf("status: %d rubies, %d tickets, %d points\n", status->ruby, status->ticket, status->point);
}

// A file named on the command line wins over the environment variable. A file that is missing,
// empty or holds just line ends gives nothing, the same as naming none.
std::optional<std::string> ReadKey(std::string file) {
  if (file.empty()) {
    const char* fromEnvironment = std::getenv("NARRIO_TEST_STORE_KEY_FILE");
    if (!fromEnvironment) return std::nullopt;
    file = fromEnvironment;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Line ends at the end are dropped next, since editors add them and they would become part of
  // the key: abc followed by CR LF gives abc. Those further in are kept.
  std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  if (key.empty()) return std::nullopt;
  return key;
}

// Builds 20 characters, the prefix of four and 16 hex digits. The range 0 to 15 includes both ends
// and matches the 16 characters indexed below.
std::string RandomOrderId() {
  std::random_device device;
  std::uniform_int_distribution<uint32_t> digit(0, 15);
  std::string id = "GPA.";
  for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[digit(device)];
  return id;
}

}  // namespace

// Works in three stages. Arguments and the files they name are checked first, so a mistake ends
// the run before a service exists. Then afterLogin receives the verb's own work and the first
// request is started. Last, the world is stepped until a callback sets finished. The callbacks
// refer to locals of this function, so those must stay in its outer scope and not move into an
// inner block.
static int Run(int argc, char** argv) {
  using namespace backend::client;
  std::string dataDir, package = "com.narrio.test", command, language, account, argument, keyFile;
  int32_t episodeId = 0, chapterNumber = 0;
  bool replay = false, adBonus = false;
  std::vector<std::string> operands;  // of a progress verb
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Moves i onto the value, so the loop does not meet it again as an argument. The value is
    // taken as it stands, even with leading dashes; an option at the very end has none and leads
    // to Usage.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--data-dir" || arg == "--package" || arg == "--language" || arg == "--account" ||
        arg == "--test-store-key-file") {
      const auto text = value();
      if (!text) return Usage();
      (arg == "--data-dir"   ? dataDir
       : arg == "--package"  ? package
       : arg == "--language" ? language
       : arg == "--account"  ? account
                             : keyFile) = *text;
    } else if (arg == "--episode" || arg == "--chapter") {
      const auto text = value();
      if (!text) return Usage();
      (arg == "--episode" ? episodeId : chapterNumber) = std::atoi(text->c_str());
    } else if (arg == "--replay") {
      replay = true;
    } else if (arg == "--ad-bonus") {
      adBonus = true;
    } else if (command.empty() && (arg == "languages" || arg == "login" || arg == "shop" || arg == "buy" ||
                                   arg == "exchange" || arg == "local-buy" || arg == "minigame" ||
                                   arg == "refill" || arg == "video-bonus" ||
                                   arg == "banners" || arg == "links" || IsProgressVerb(arg))) {
      // The first verb met becomes the command; after that a verb's name is an ordinary operand.
      // In exchange shop, the word shop is the offer id.
      command = arg;
    } else if (IsProgressVerb(command)) {
      // The known options are tested earlier in the chain, so they still work after a progress
      // verb. What remains is collected here and counted after the loop.
      operands.emplace_back(arg);
    } else if (!command.empty() && argument.empty() && !arg.starts_with("--")) {
      argument = arg;
    } else {
      return Usage();
    }
  }
  const bool needsArgument = command == "buy" || command == "exchange" || command == "local-buy";
  if (command.empty() || (command == "login" && language.empty()) || (needsArgument && argument.empty())) {
    return Usage();
  }
  // jump takes the chapter and then the file, the others one operand. So operands.back() is the
  // save file of each verb that reads one, and operands.front() is the chapter of jump or the
  // episode of load.
  if (IsProgressVerb(command) && operands.size() != (command == "jump" ? 2u : 1u)) return Usage();
  if (language.empty()) language = "English";
  std::optional<storage::SaveData> saveFile;
  // Read before the login, so a bad file costs no request. The operand of load names an episode
  // and is not a file.
  if (IsProgressVerb(command) && command != "load") {
    std::string error;
    saveFile = ReadSaveFile(operands.back(), error);
    if (!saveFile) {
      std::fprintf(stderr, "narrio-client: %s\n", error.c_str());
      return 1;
    }
  }
  std::optional<std::string> storeKey;
  if (command == "buy") {
    storeKey = ReadKey(keyFile);
    if (!storeKey) {
      std::fprintf(stderr, "narrio-client: buy needs a test store key (--test-store-key-file FILE)\n");
      return 2;
    }
  }

  // Must come before the constants are loaded, since their path is asked of Application.
  platform::Application::Configure({dataDir, {}});
  services::ObscuredConstants constants = services::ObscuredConstants::Load(platform::Application::PersistentDataPath());
  services::HostDeviceQueries device;
  auto settings = backend::client::BackendServiceSettings::From(constants.Backend());
  settings.socialLinks = SocialLinkSettings::Load(backend::BackendConfig::DefaultFile());
  platform::World world;
  BackendService service(package, backend::DeviceIdentityStore::GetOrCreateUUID(),
                         backend::DeviceIdentityStore::GetOrCreateGUID(), nullptr, constants, device, nullptr,
                         settings);
  bool finished = false;
  std::string error;
  // Serves as the failure callback of all the requests below. Setting finished ends the stepping
  // loop, and a non-empty error then gives exit status 1.
  const auto fail = [&](const std::string& text) {
    error = text;
    finished = true;
  };
  const auto done = [&] { finished = true; };
  // Maintenance and a required update arrive through callbacks of their own; turned into failures,
  // they end the run with a message instead of letting it wait out the minute.
  service.SetOnMaintenance([&](int32_t till, std::optional<std::string>, std::optional<std::string>) {
    fail("the backend is under maintenance until " + std::to_string(till));
  });
  service.SetOnUpdateRequired([&] { fail("the backend asks for a newer app"); });

  // The verb's own step once the login is done.
  std::function<void()> afterLogin;
  // Set just before afterLogin runs; load uses it to turn an episode number into an id.
  std::shared_ptr<engine::DramaData> loggedInDrama;
  std::string receipt;
  const auto buy = [&](bool again) {
    service.RequestPurchase(
        argument, receipt, "USD", backend::DecimalAmount{150, 2},
        [&, again](const std::vector<std::string>& ids, const std::optional<UserStatusInfo>& status) {
          std::printf("%s: %zu transaction(s)", again ? "replay" : "purchase", ids.size());
          for (const std::string& id : ids) std::printf(" %s", id.c_str());
          std::printf("\n");
          PrintStatus(status);
          // The replay starts from the answer to the first purchase, so the two requests do not
          // overlap, and finished is set by the second answer.
          if (!again && replay) {
            // The same receipt once more: its transaction is answered, nothing is credited.
            service.RequestPurchase(argument, receipt, "USD", backend::DecimalAmount{150, 2},
                                    [&](const std::vector<std::string>& replayIds,
                                        const std::optional<UserStatusInfo>& replayStatus) {
                                      std::printf("replay: %zu transaction(s)", replayIds.size());
                                      for (const std::string& id : replayIds) std::printf(" %s", id.c_str());
                                      std::printf("\n");
                                      PrintStatus(replayStatus);
                                      done();
                                    },
                                    fail);
            return;
          }
          done();
        },
        fail);
  };
  if (command == "shop") {
    afterLogin = [&] {
      service.GetShopProducts(
          [&](const std::optional<std::vector<ShopProduct>>& products,
              const std::optional<std::vector<ExchangeProduct>>& offers) {
            // Either list can be missing from the answer; value_or then gives an empty one and no
            // line is printed for it.
            for (const ShopProduct& product : products.value_or(std::vector<ShopProduct>{})) {
              std::printf("product %s: %d+%d %s, %s%s (%s)\n", product.productId.value_or("-").c_str(), product.amount,
                          product.bonus, Currency(product.currency).c_str(), product.priceText.value_or("-").c_str(),
                          product.hotDeal ? ", hot deal" : "", product.title.value_or("").c_str());
            }
            for (const ExchangeProduct& offer : offers.value_or(std::vector<ExchangeProduct>{})) {
              std::printf("exchange %s: %d %s for %d %s (%s)\n", offer.id.c_str(), offer.amount,
                          Currency(offer.currency).c_str(), offer.cost, Currency(offer.costCurrency).c_str(),
                          offer.title.value_or("").c_str());
            }
            done();
          },
          fail);
    };
  } else if (command == "buy") {
    afterLogin = [&] {
      receipt = tools::loopback::MakeTestReceipt(*storeKey, RandomOrderId(), argument, RandomOrderId());
      buy(false);
    };
  } else if (command == "exchange") {
    afterLogin = [&] {
      service.RequestExchange(argument, [&](const std::optional<UserStatusInfo>& status) {
        std::printf("exchanged offer %s\n", argument.c_str());
        PrintStatus(status);
        done();
      }, fail);
    };
  } else if (command == "local-buy") {
    afterLogin = [&] {
      // The product as a chapter's paid choice names it; the answer brings the episode's list.
      LocalProductEntry entry;
      entry.key = std::make_shared<backend::ProtectedValue<std::string>>(argument);
      // The zeros just fill the entry. The prices and the count printed below come from the
      // products in the answer.
      entry.rubyPrice = std::make_shared<backend::ProtectedValue<int32_t>>(0);
      entry.ticketPrice = std::make_shared<backend::ProtectedValue<int32_t>>(0);
      entry.purchaseCount = std::make_shared<backend::ProtectedValue<int32_t>>(0);
      entry.dramaId = service.DramaId();
      entry.episodeId = episodeId;
      entry.chapterId = chapterNumber;
      // The list is set before the purchase is requested, and the request names the product by the
      // entry's own key object.
      service.SetLocalProducts(std::vector<LocalProductEntry>{entry});
      service.RequestLocalPurchase(
          entry.key, 1,
          [&](const std::vector<LocalProduct>& products, const std::optional<UserStatusInfo>& status) {
            for (const LocalProduct& product : products) {
              std::printf("local product %s: %d rubies or %d tickets, %s\n", product.key->Value().c_str(),
                          product.rubyPrice->Value(), product.ticketPrice->Value(),
                          product.purchaseCount->Value() >= 1 ? "owned" : "not owned");
            }
            PrintStatus(status);
            done();
          },
          fail);
    };
  } else if (command == "refill" || command == "video-bonus") {
    afterLogin = [&] {
      // Both verbs get answers of the same form. A bonus that is not due is an answer and no
      // error, so the exit status is still 0.
      const auto print = [&](bool granted, const std::optional<UserStatusInfo>& status) {
        std::printf("%s: %s\n", command.c_str(), granted ? "granted" : "not due");
        PrintStatus(status);
        done();
      };
      if (command == "refill") {
        service.RequestTicketRefill(print, fail);
      } else {
        service.RequestVideoBonus(print, fail);
      }
    };
  } else if (command == "minigame") {
    afterLogin = [&] {
      service.RequestMinigameStart(
          [&](const MinigameStartResult& result, const std::optional<UserStatusInfo>& status) {
            // ad is one less than the factor shown: 0 prints x1 and 1 prints x2. The string built
            // for the next time is a temporary that lives until printf has returned, so its c_str
            // stays valid.
            std::printf("minigame: %d points, symbol %s, ad bonus x%d, %s\n", result.points,
                        result.symbol.value_or("-").c_str(), result.ad + 1,
                        result.isAvailable ? "available again" : ("next at " + std::to_string(result.availableAt)).c_str());
            PrintStatus(status);
            // Without --ad-bonus the verb ends here. With it, the bonus is requested from within
            // the first answer and finished waits for the second.
            if (!adBonus) return done();
            service.RequestMinigameAdBonus([&](const std::optional<UserStatusInfo>& bonusStatus) {
              std::printf("advert bonus claimed\n");
              PrintStatus(bonusStatus);
              done();
            }, fail);
          },
          fail);
    };
  } else if (command == "banners") {
    afterLogin = [&] {
      service.GetAdBanners(
          [&](const std::optional<std::vector<AdBannerInfo>>& banners) {
            // Indexed by the numeric value of AdPlacement, so the names must keep the order of the
            // enum, and a new placement needs a name here.
            static const char* const Names[] = {"launch", "start", "menu", "back", "slot", "unknown"};
            for (const AdBannerInfo& banner : banners.value_or(std::vector<AdBannerInfo>{})) {
              std::printf("banner %s (%s, weight %d):", banner.url.c_str(), banner.packageName.value_or("-").c_str(),
                          banner.weight);
              for (const AdPlacement placement : banner.placements.value_or(std::vector<AdPlacement>{})) {
                std::printf(" %s", Names[static_cast<int>(placement)]);
              }
              std::printf("\n");
            }
            done();
          },
          fail);
    };
  } else if (command == "links") {
    afterLogin = [&] {
      service.GetSocialUrls(
          [&](const SocialUrls& urls) {
            // The rows point into urls and are used up within this callback. Links that are not
            // set are left out.
            const std::pair<const char*, const std::optional<std::string>*> rows[] = {
                {"app list", &urls.appListUrl},   {"facebook", &urls.facebookUrl},
                {"facebook app", &urls.facebookAppUrl}, {"instagram", &urls.instagramUrl},
                {"instagram app", &urls.instagramAppUrl}, {"twitter", &urls.twitterUrl},
                {"twitter app", &urls.twitterAppUrl},     {"vk", &urls.vkUrl},
                {"store", &urls.storeUrl}};
            for (const auto& [name, link] : rows) {
              if (*link) std::printf("%s: %s\n", name, (*link)->c_str());
            }
            done();
          },
          fail);
    };
  } else if (IsProgressVerb(command)) {
    afterLogin = [&] {
      // This printer and the next are locals of afterLogin, so the callback further down copies
      // them: it may run after afterLogin has returned.
      const auto printSave = [&](const storage::SaveData& save) {
        PrintSave(save);
        done();
      };
      const auto printSaveStatus = [&](const storage::SaveData& save, const std::optional<UserStatusInfo>& status) {
        PrintSave(save);
        PrintStatus(status);
        done();
      };
      if (command == "load") {
        // An episode by its id, or by its number counted from 1.
        std::string episode = operands.front();
        const auto& drama = loggedInDrama;
        // Fewer than six digits keeps stoul far from overflow and leaves longer numbers to be ids.
        // With five episodes, 3 becomes the id of episodes[2], while 0, 9 or the number of a null
        // entry is sent on unchanged as an id.
        if (drama && !episode.empty() && episode.size() < 6 &&
            episode.find_first_not_of("0123456789") == std::string::npos) {
          const size_t number = std::stoul(episode);
          if (number >= 1 && number <= drama->episodes.size() && drama->episodes[number - 1])
            episode = drama->episodes[number - 1]->id;
        }
        return service.LoadGameProgress(episode, printSave, fail);
      }
      // The episode's stored progress first, so that this upload's number follows the last one.
      service.LoadGameProgress(
          saveFile->episodeId.value_or(std::string()),
          [&, printSave, printSaveStatus](const storage::SaveData&) {
            // The progress just loaded is not used itself; what goes up is the file read at the
            // start. saveFile holds a value here, because load has returned above and the other
            // progress verbs stop early without one.
            const storage::SaveData& save = *saveFile;
            if (command == "save") return service.SaveGameProgress(save, printSave, fail);
            if (command == "end") {
              return service.EndChapter(
                  save,
                  [&](const ChapterBonus& bonus, const std::optional<UserStatusInfo>& status) {
                    std::printf("bonus: %d tickets, %d rubies\n", bonus.ticket, bonus.ruby);
                    PrintStatus(status);
                    done();
                  },
                  fail);
            }
            if (command == "next") return service.NextChapter(save, printSaveStatus, fail);
            if (command == "jump") return service.JumpToChapter(operands.front(), save, printSaveStatus, fail);
            if (command == "restart") return service.RestartChapter(save, printSaveStatus, fail);
            service.ResetGameProgress(save, printSave, fail);
          },
          fail);
    };
  }
  // Every verb but `languages` logs in, and says whether that took the drama from the device.
  const std::optional<std::string> storedBefore = StoredDramaHash();
  if (command == "languages") {
    service.DownloadLanguageList(
        [&](const std::vector<std::string>& titles) {
          for (const std::string& title : titles) std::printf("%s\n", title.c_str());
          finished = true;
        },
        fail);
  } else {
    // Every verb but `languages` logs in first.
    service.DownloadLanguageList(
        [&](const std::vector<std::string>&) {
          // Each step starts in the success callback of the one before, so the language list has
          // arrived when a title is chosen, and the texts have when the login starts. A failure
          // calls fail, and the later steps do not start.
          service.SetLanguage(
              language,
              [&] {
                service.DownloadI18N(
                    [&](const std::map<std::string, std::string>& texts) {
                      std::printf("language: %s (%zu texts)\n", language.c_str(), texts.size());
                      service.Login(
                          account.empty() ? std::nullopt : std::optional<std::string>(account), package, std::nullopt,
                          [&](std::shared_ptr<engine::DramaData> drama, const backend::client::AppConstants& values,
                              const backend::client::LoginData& login, const backend::client::UserStatusInfo& status) {
                            const auto& stored = service.StoredDrama();
                            // False when there was no hash before the run, as with an empty data
                            // folder. Otherwise an unchanged hash after the login is taken to mean
                            // that nothing was downloaded.
                            const bool cached = storedBefore && stored && stored->hash == storedBefore;
                            std::printf("drama %d: %s\n", service.DramaId(),
                                        cached ? "from the device, nothing downloaded" : "downloaded");
                            if (drama) {
                              std::printf("player name: %s\n", drama->defaultPlayerName.c_str());
                              size_t number = 0;
                              for (const auto& episode : drama->episodes) {
                                // Counted before the null check, so the printed number is the one
                                // load accepts: with a null second entry the third still prints as
                                // episode 3, and load 3 reads episodes[2].
                                ++number;
                                if (!episode) continue;
                                std::printf("episode %zu: %s (%zu chapters)\n", number, episode->name.c_str(),
                                            episode->chapters.size());
                              }
                            }
                            std::printf("constants: app_open_timeout %g, max_name_size %d, download_limit %d\n",
                                        static_cast<double>(values.appOpenTimeout), values.maxNameSize,
                                        values.downloadLimit);
                            std::printf("status: %d rubies, %d tickets, %d points, language %s%s\n", status.ruby,
                                        status.ticket, status.point, status.languageTitle.value_or("-").c_str(),
                                        login.isNewUser ? ", new user" : "");
                            loggedInDrama = drama;
                            // With work left to do, finished is set by the verb's own callbacks
                            // and not here.
                            if (afterLogin) return afterLogin();
                            finished = true;
                          },
                          fail);
                    },
                    fail);
              },
              fail);
        },
        fail);
  }
  // The minute covers the whole chain, from the language list to the verb's last answer. This is
  // the Run that takes a world, not a call of this function itself.
  if (!Run(world, [&] { return finished; })) error = "no answer within a minute";
  if (!error.empty()) {
    std::fprintf(stderr, "narrio-client: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  // Memory running out, or any error that escapes, ends with a message and status 1.
  return platform::RunProgram("narrio-client", [&] { return Run(argc, argv); });
}
