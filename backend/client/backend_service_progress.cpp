// The progress operations of the facade: load, save, reset, chapter end, next, jump and the two
// restarts, and the conversion of stored progress records into the SaveData play resumes from.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "backend/client/backend_service.h"
#include "backend/decimal_text.h"
#include "platform/log.h"
#include "resources/web_resource_provider.h"
#include "storage/binary_serializer.h"
#include "platform/out_of_memory.h"

namespace backend::client {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Every request of this file that names a save slot passes this one, and LoadGameProgress ignores
// records of other slots, so changing it would hide the progress already stored.
constexpr int32_t SaveSlot = 1;
constexpr float FullVolume = 1.0f;
// A save nests two levels; anything much deeper is no save and is not parsed at all.
constexpr int MaxSaveJsonDepth = 16;

// An empty callback is allowed and means nobody hears the error. Returning void lets callers write
// "return Fail(...)" as their early exit.
void Fail(const BackendService::FailureCallback& onFailure, const std::string& error) {
  if (onFailure) onFailure(error);
}

// Gives the facade while it lives, else null. Each completion must call it before touching a
// member, and again after a further asynchronous step. The lock ends on return, so the raw pointer
// holds only for the current callback on the main thread.
BackendService* Alive(const std::weak_ptr<BackendService*>& weak) {
  const std::shared_ptr<BackendService*> self = weak.lock();
  return self ? *self : nullptr;
}

// Reads a SaveData object straight from the text, without building a document: members of the
// wrong kind, text that is no object and nesting deeper than the limit end the read as none.
// Unknown members are skipped whatever they hold; a null variable is left out.
class SaveDataReader final : public nlohmann::json_sax<Json> {
 public:
  // The save is filled while the text is being read, so a read that fails midway leaves it partly
  // filled and the caller has to discard it.
  explicit SaveDataReader(storage::SaveData& save) : _save(save) {}

  // Null leaves a text or a table absent and a variable out; only the top level must be an object.
  bool null() override { return _depth >= 1; }
  // Numbers and bools never convert to text: a variable stored as 5 instead of "5" ends the whole
  // read, while the same value under an unknown member passes.
  bool boolean(bool) override { return Other(); }
  bool number_integer(number_integer_t) override { return Other(); }
  bool number_unsigned(number_unsigned_t) override { return Other(); }
  bool number_float(number_float_t, const string_t&) override { return Other(); }
  bool binary(binary_t&) override { return false; }
  // Text is taken in two places only: a named text member at depth 1 and an entry of a variable
  // table at depth 2. A string at the top level, or where a table belongs, ends the read.
  bool string(string_t& value) override {
    if (Skipped()) return true;
    if (_depth == 1) {
      std::optional<std::string>* text = Text();
      if (!text) return false;
      *text = std::move(value);
      return true;
    }
    // A variable name that occurs twice in one table keeps its last value.
    if (_depth == 2 && _variables) {
      (*_variables)[_name] = std::move(value);
      return true;
    }
    return false;
  }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  // A key only records where the next value goes. Keys inside an ignored member are passed over so
  // that they cannot move the slot: in {"x":{"chapterId":"c"}} the inner chapterId changes
  // nothing.
  bool key(string_t& name) override {
    if (_skipping > 0) return true;
    if (_depth == 1) {
      _slot = name == "nickName"        ? Slot::NickName
              : name == "episodeId"     ? Slot::EpisodeId
              : name == "chapterId"     ? Slot::ChapterId
              : name == "commandId"     ? Slot::CommandId
              : name == "variables"     ? Slot::Variables
              : name == "variablesInit" ? Slot::VariablesInit
                                        : Slot::Ignored;
      return true;
    }
    _name = std::move(name);
    return true;
  }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  // Returning false makes the parser report failure as its result instead of throwing, so
  // malformed text reaches the caller as a plain "none".
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Slot : uint8_t { NickName, EpisodeId, ChapterId, CommandId, Variables, VariablesInit, Ignored };

  // The target of a text member, or null when the current slot takes no text. The string handler
  // turns that null into a failed read.
  std::optional<std::string>* Text() {
    switch (_slot) {
      case Slot::NickName: return &_save.nickName;
      case Slot::EpisodeId: return &_save.episodeId;
      case Slot::ChapterId: return &_save.chapterId;
      case Slot::CommandId: return &_save.commandId;
      default: return nullptr;
    }
  }
  // Inside an ignored member, or about to read the value of one. The slot counts at depth 1 only,
  // because inside a variable table it still names that table.
  bool Skipped() const { return _skipping > 0 || (_depth == 1 && _slot == Slot::Ignored); }
  // A number or bool: only an ignored member may hold one.
  bool Other() const { return Skipped(); }
  // Decides whether an opening bracket may stand here. For {"x":[{}],"variables":{"a":"1"}} the
  // outer object sets the depth to 1, the array and its object raise the skip count to 2 and back
  // to 0, and the variables object sets the depth to 2.
  bool Open(bool object) {
    // Ignored levels count too, so the 17th nested level ends the read even inside an unknown
    // member.
    if (++_total > MaxSaveJsonDepth) return false;
    if (Skipped()) {
      ++_skipping;
      return true;
    }
    if (!object) return false;
    if (_depth == 0) {
      _depth = 1;
      return true;
    }
    if (_depth == 1 && (_slot == Slot::Variables || _slot == Slot::VariablesInit)) {
      std::optional<storage::VariableMap>& target = _slot == Slot::Variables ? _save.variables : _save.variablesInit;
      // Starts from an empty table, which keeps an empty object distinct from an absent or null
      // one. A repeated member replaces the earlier table.
      target.emplace();
      _variables = &*target;
      _depth = 2;
      return true;
    }
    return false;
  }
  // Mirrors Open: a level opened while skipping is closed by the skip count alone, so the depth
  // and the current table stay as they were before the ignored member.
  bool Close() {
    --_total;
    if (_skipping > 0) {
      --_skipping;
      return true;
    }
    if (_depth == 2) _variables = nullptr;
    --_depth;
    return true;
  }

  storage::SaveData& _save;
  int _depth = 0;     // 1: the save's members, 2: inside a variable table
  int _skipping = 0;  // levels inside an ignored member
  int _total = 0;     // every level, for the limit
  Slot _slot = Slot::Ignored;
  // Points into the save's own optional table and is set only while the depth is 2.
  storage::VariableMap* _variables = nullptr;
  // The name of the variable whose value comes next, used at depth 2 only.
  std::string _name;
};

// An absent text is written as null rather than left out, so the object has the same six members
// for every save.
OrderedJson TextJson(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(); }
// Absent variables become null and an empty table becomes {}. SaveDataReader keeps the two apart,
// so a save survives the round trip unchanged in this respect.
OrderedJson VariablesJson(const std::optional<storage::VariableMap>& variables) {
  if (!variables) return OrderedJson();
  OrderedJson object = OrderedJson::object();
  for (const auto& [name, value] : *variables) object[name] = value;
  return object;
}

// Null for a null episode, an episode without chapters or an empty first entry, so callers need a
// single check before they use the chapter.
const engine::DramaData::Chapter* FirstChapter(const engine::DramaData::Episode* episode) {
  if (!episode || episode->chapters.empty()) return nullptr;
  return episode->chapters.front().get();
}

}  // namespace

// The member names must match those in SaveDataReader::key. A renamed member would be skipped
// there as unknown, and its value lost without an error.
std::string BackendService::SaveDataToJson(const storage::SaveData& save) {
  OrderedJson object = OrderedJson::object();
  object["nickName"] = TextJson(save.nickName);
  object["episodeId"] = TextJson(save.episodeId);
  object["chapterId"] = TextJson(save.chapterId);
  object["commandId"] = TextJson(save.commandId);
  object["variables"] = VariablesJson(save.variables);
  object["variablesInit"] = VariablesJson(save.variablesInit);
  // Broken UTF-8 from a script variable goes out replaced rather than failing the save.
  return object.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// The parser also refuses anything but blanks after the object, and empty text. An object with
// none of the known members still reads successfully as a save with every field absent, so callers
// have to check the ids themselves.
std::optional<storage::SaveData> BackendService::SaveDataFromJson(std::string_view text) {
  storage::SaveData save;
  SaveDataReader reader(save);
  if (!Json::sax_parse(text, &reader)) return std::nullopt;
  return save;
}

// Null until drama data with at least one episode is held. Callers rely on this when they take
// episodes.front() without a check, though that entry may itself be null.
const engine::DramaData* BackendService::Script() const {
  if (!_dramaData || !_dramaData->drama || _dramaData->drama->episodes.empty()) return nullptr;
  return _dramaData->drama.get();
}

// Searches every episode in script order, so the first match wins if an id occurs twice. A found
// position guarantees that the script, the episode and the chapter are all non-null, which
// NextChapter depends on.
BackendService::ChapterPosition BackendService::FindChapter(const std::optional<std::string>& chapterId) const {
  const engine::DramaData* script = Script();
  if (!script || !chapterId) return {};
  for (size_t e = 0; e < script->episodes.size(); ++e) {
    const auto& episode = script->episodes[e];
    if (!episode) continue;
    for (size_t c = 0; c < episode->chapters.size(); ++c) {
      const auto& chapter = episode->chapters[c];
      if (chapter && chapter->id == *chapterId) return {static_cast<int>(e), static_cast<int>(c)};
    }
  }
  return {};
}

// The script and the backend's episode list are matched by index: script episode 2 takes the id of
// the list's third entry. 0 stands for a chapter that was not found or a list that is absent or
// too short.
int32_t BackendService::BackendEpisodeId(ChapterPosition position) const {
  if (!position.Found() || !_episodeList || static_cast<size_t>(position.episode) >= _episodeList->size()) return 0;
  return (*_episodeList)[static_cast<size_t>(position.episode)].episode_id;
}

// Turns the 0-based script place into the backend's 1-based numbers: the third chapter of the
// first episode goes out as story 1, chapter 3. An unknown chapter goes out as 0 and 0, because
// its position is (-1, -1).
ProgressUpload BackendService::BuildUpload(const storage::SaveData& save) {
  const ChapterPosition position = FindChapter(save.chapterId);
  ProgressUpload upload;
  upload.dramaId = _dramaId;
  upload.episodeId = BackendEpisodeId(position);
  upload.storyId = position.episode + 1;
  upload.chapterId = position.chapter + 1;
  // This is the upload's sequence number, not the save's own commandId, which travels inside the
  // JSON data. Each upload built uses one up, whether or not the request later succeeds, and
  // EndChapter draws from the same count.
  upload.commandId = ++_saveSequence;
  upload.saveSlot = SaveSlot;
  upload.data = SaveDataToJson(save);
  return upload;
}

// Tells analytics which chapter is being played, numbered from 1, with the choice metrics of that
// chapter. Without an entry for the chapter it passes none.
void BackendService::HandChapterContext(const storage::SaveData& save) {
  if (!_analytics) return;
  const ChapterPosition position = FindChapter(save.chapterId);
  std::optional<std::map<std::string, std::string>> metrics;
  if (_dramaData && _dramaData->choiceMetrics && save.chapterId) {
    const auto found = _dramaData->choiceMetrics->find(*save.chapterId);
    if (found != _dramaData->choiceMetrics->end()) metrics = found->second;
  }
  _analytics->SetChapterContext(position.episode + 1, position.chapter + 1, std::move(metrics));
}

// Asks the backend for the progress of one episode, picks the matching record and converts it. If
// there is no such record, or it cannot be converted, play starts at the episode's first chapter
// with the listed nickname and no variables.
void BackendService::LoadGameProgress(const std::string& episodeId, SaveDataCallback onFinished,
                                      FailureCallback onFailure) {
  const engine::DramaData* script = Script();
  if (!script) return Fail(onFailure, "Unable to load game progress: drama data is not loaded");
  if (!_episodeList) return Fail(onFailure, "Unable to load game progress: episode data is not loaded");
  const engine::DramaData::Episode* episode = nullptr;
  for (const auto& candidate : script->episodes) {
    if (candidate && candidate->id == episodeId) {
      episode = candidate.get();
      break;
    }
  }
  if (!episode) episode = script->episodes.front().get();
  const engine::DramaData::Chapter* first = FirstChapter(episode);
  if (!first) return Fail(onFailure, "Unable to load game progress: drama data is not loaded");
  // The ids are copied because the answer comes later, when pointers into the drama data may no
  // longer be valid.
  const std::string openedEpisode = episode->id;
  const std::string chapterId = first->id;
  const ChapterPosition position = FindChapter(chapterId);
  const int32_t backendEpisode = BackendEpisodeId(position);

  const Weak weak = _self;
  _apiClient->PostLoadProgress(
      _dramaId, backendEpisode, position.chapter + 1, SaveSlot,
      [weak, openedEpisode, chapterId, backendEpisode, onFinished = std::move(onFinished)](
          LoadProgressResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        std::optional<std::string> nickname;
        if (response.nicknameList) {
          for (const NicknameRecord& record : *response.nicknameList) {
            if (record.drama_id == self->_dramaId) {
              nickname = record.nickname;
              break;
            }
          }
        }
        // The language of a record: its entry of the language list, titled as the app's current one.
        const auto languageMatches = [self](int32_t languageId) {
          if (self->_languageList) {
            for (const LanguageRecord& language : *self->_languageList) {
              if (language.id == languageId) return language.title == self->_currentLanguage;
            }
          }
          // An id missing from the language list matches only while no language is chosen.
          // Otherwise progress made in another language could be resumed in the current one.
          return !self->_currentLanguage.has_value();
        };
        std::optional<ProgressRecord> found;
        if (response.progressList) {
          // Drama, episode, slot and language must all agree, and the first such record is taken.
          for (const ProgressRecord& record : *response.progressList) {
            if (record.drama_id == self->_dramaId && record.episode_id == backendEpisode && record.save_slot == SaveSlot &&
                languageMatches(record.language_id)) {
              found = record;
              break;
            }
          }
        }
        // Shared, so that copies of the finishing callback do not each copy the product list.
        auto products = std::make_shared<std::optional<std::vector<LocalProductRecord>>>(
            std::move(response.localProductList));
        const auto finish = [weak, openedEpisode, chapterId, nickname, products,
                             onFinished](std::optional<storage::SaveData> save) {
          // The facade is checked anew because converting a legacy record may download files
          // first, and the facade can go away in the meantime.
          BackendService* alive = Alive(weak);
          if (!alive) return;
          if (!save) {
            save.emplace();
            save->nickName = nickname;
            save->episodeId = openedEpisode;
            save->chapterId = chapterId;
          }
          // The products and the analytics context are set before the callback, so code run from
          // there already sees those of the opened episode.
          alive->_localProducts = ConvertLocalProducts(*products);
          alive->HandChapterContext(*save);
          if (onFinished) onFinished(*save);
        };
        if (!found) {
          // Nothing is stored, so numbering begins again and the next upload carries 1.
          self->_saveSequence = 0;
          return finish(std::nullopt);
        }
        // Numbering continues from the stored record: after a record with 41 the next upload
        // carries 42. This holds even when the record cannot be converted and play starts afresh.
        self->_saveSequence = found->command_id;
        self->ConvertSaveData(found, nickname, finish);
      },
      std::move(onFailure));
}

// The analytics context moves to the save's chapter before the request is sent, so it changes even
// if the upload fails. On success the caller gets back a copy of the save it passed in.
void BackendService::SaveGameProgress(const std::optional<storage::SaveData>& save, SaveDataCallback onFinished,
                                      FailureCallback onFailure) {
  if (!save) return Fail(onFailure, "data is null");
  if (!Script()) return Fail(onFailure, "Unable to save game progress: drama data is not loaded");
  HandChapterContext(*save);
  ProgressUpload upload = BuildUpload(*save);
  _apiClient->PostSaveProgress(
      std::move(upload), save->nickName, FullVolume, FullVolume,
      [save = *save, onFinished = std::move(onFinished)](SaveProgressResponse) {
        if (onFinished) onFinished(save);
      },
      std::move(onFailure));
}

void BackendService::ResetGameProgress(const storage::SaveData& save, SaveDataCallback onFinished,
                                       FailureCallback onFailure) {
  // The episode is found before anything is sent, so a save that names none resets nothing.
  const engine::DramaData* script = Script();
  const engine::DramaData::Chapter* first = nullptr;
  if (script && save.episodeId) {
    for (const auto& episode : script->episodes) {
      if (episode && episode->id == *save.episodeId) {
        first = FirstChapter(episode.get());
        break;
      }
    }
  }
  // Covers a missing script, a save without an episode id, an id the drama does not have and an
  // episode without a first chapter.
  if (!first) return Fail(onFailure, "Unable to reset game progress: drama data is not loaded");
  storage::SaveData next;
  next.nickName = save.nickName;
  next.episodeId = save.episodeId;
  next.chapterId = first->id;
  // The context changes only once the backend has confirmed the reset; after a failure analytics
  // still points at the old chapter.
  const Weak weak = _self;
  _apiClient->PostResetProgress(
      _dramaId, BackendEpisodeId(FindChapter(save.chapterId)), SaveSlot,
      [weak, next = std::move(next), onFinished = std::move(onFinished)](ResetProgressResponse) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->HandChapterContext(next);
        if (onFinished) onFinished(next);
      },
      std::move(onFailure));
}

// Sends the finished chapter's save as a progress upload and reads the bonus and status from the
// answer. The save is copied into the completion because the caller's reference may be gone by
// then.
void BackendService::EndChapter(const storage::SaveData& save,
                                std::function<void(const ChapterBonus&, const std::optional<UserStatusInfo>&)> onFinished,
                                FailureCallback onFailure) {
  const Weak weak = _self;
  _apiClient->PostEndChapter(
      BuildUpload(save),
      [weak, save, onFinished = std::move(onFinished)](EndChapterResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->HandChapterContext(save);
        ChapterBonus bonus;
        if (response.chapterBonus && response.chapterBonus->bonus) {
          bonus.ticket = response.chapterBonus->bonus->ticket;
          bonus.ruby = response.chapterBonus->bonus->ruby;
        }
        // TakeStatus also stores the status as the last known one, so it has a lasting effect
        // beyond this callback.
        if (onFinished) onFinished(bonus, self->TakeStatus(response.userStatus));
      },
      std::move(onFailure));
}

// The last step of the next, jump and restart operations. The status from their first request is
// carried through the upload and delivered only when the save has been stored. If the upload
// fails, the caller hears the failure although the backend had already accepted the move.
void BackendService::SaveThenFinish(storage::SaveData next, std::optional<UserStatusInfo> status,
                                    SaveDataStatusCallback onFinished, FailureCallback onFailure) {
  const Weak weak = _self;
  SaveGameProgress(
      next,
      [weak, status = std::move(status), onFinished = std::move(onFinished)](const storage::SaveData& saved) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->HandChapterContext(saved);
        if (onFinished) onFinished(saved, status);
      },
      std::move(onFailure));
}

// Stays within the episode: after its last chapter the operation fails and does not move on to the
// next episode. The load request announces the new chapter to the backend, and only the user
// status is read from its answer.
void BackendService::NextChapter(const storage::SaveData& save, SaveDataStatusCallback onFinished,
                                 FailureCallback onFailure) {
  const ChapterPosition position = FindChapter(save.chapterId);
  const engine::DramaData* script = Script();
  const engine::DramaData::Chapter* next = nullptr;
  if (position.Found()) {
    const auto& chapters = script->episodes[static_cast<size_t>(position.episode)]->chapters;
    if (static_cast<size_t>(position.chapter) + 1 < chapters.size()) next = chapters[position.chapter + 1].get();
  }
  if (!next) return Fail(onFailure, "Chapter " + save.chapterId.value_or(std::string()) + " not found");
  storage::SaveData target;
  target.nickName = save.nickName;
  target.episodeId = save.episodeId;
  target.chapterId = next->id;
  // The values at the end of this chapter become the starting values of the next one, which a
  // later restart or jump returns to.
  target.variablesInit = save.variables;  // null stays null
  target.variables = save.variables;
  const Weak weak = _self;
  _apiClient->PostLoadProgress(
      _dramaId, BackendEpisodeId(position), position.chapter + 2, SaveSlot,
      [weak, target = std::move(target), onFinished = std::move(onFinished), onFailure](LoadProgressResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->SaveThenFinish(target, self->TakeStatus(response.userStatus), onFinished, onFailure);
      },
      onFailure);
}

// An unknown chapter fails before anything is sent. Otherwise the backend must accept the jump
// before the new save is uploaded.
void BackendService::JumpToChapter(const std::string& chapterId, const storage::SaveData& save,
                                   SaveDataStatusCallback onFinished, FailureCallback onFailure) {
  const ChapterPosition position = FindChapter(chapterId);
  if (!position.Found()) return Fail(onFailure, "Chapter " + chapterId + " not found");
  storage::SaveData target;
  target.nickName = save.nickName;
  target.episodeId = save.episodeId;
  target.chapterId = chapterId;
  // Both tables take the initial values, so changes made since the current chapter began are
  // dropped. With coins "3" at its start and "8" now, the target begins with "3".
  target.variables = save.variablesInit;
  target.variablesInit = save.variablesInit;
  const Weak weak = _self;
  _apiClient->PostJumpToChapter(
      _dramaId, BackendEpisodeId(position), position.chapter + 1, SaveSlot,
      [weak, target = std::move(target), onFinished = std::move(onFinished), onFailure](JumpToChapterResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->SaveThenFinish(target, self->TakeStatus(response.userStatus), onFinished, onFailure);
      },
      onFailure);
}

// Like a jump to the chapter the save is in, but with a fallback in the failure path. The new save
// has no commandId, so play does not resume in the middle of the chapter.
void BackendService::RestartChapter(const storage::SaveData& save, SaveDataStatusCallback onFinished,
                                    FailureCallback onFailure) {
  const ChapterPosition position = FindChapter(save.chapterId);
  storage::SaveData target;
  target.nickName = save.nickName;
  target.episodeId = save.episodeId;
  target.chapterId = save.chapterId;
  target.variables = save.variablesInit;
  target.variablesInit = save.variablesInit;
  const Weak weak = _self;
  _apiClient->PostRestartChapter(
      _dramaId, BackendEpisodeId(position), position.chapter + 1, SaveSlot,
      [weak, target = std::move(target), onFinished, onFailure](RestartChapterResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->SaveThenFinish(target, self->TakeStatus(response.userStatus), onFinished, onFailure);
      },
      [weak, save, onFinished, onFailure](const std::string& error) {
        BackendService* self = Alive(weak);
        if (!self) return Fail(onFailure, error);
        // The drama's very first chapter cannot be refused a fresh start: reset the episode.
        const engine::DramaData* script = self->Script();
        const engine::DramaData::Chapter* first = script ? FirstChapter(script->episodes.front().get()) : nullptr;
        // Any other chapter, or a save without a chapter id, reports the original error. Once the
        // reset is tried, a failure reports the reset's error instead.
        if (!first || save.chapterId != first->id) return Fail(onFailure, error);
        self->ResetGameProgress(
            save,
            [onFinished](const storage::SaveData& reset) {
              if (onFinished) onFinished(reset, std::nullopt);
            },
            onFailure);
      });
}

// The request names the chapter the save stands in, while the record handed back points to the
// drama's first episode and chapter. The caller's save supplies only the nickname.
void BackendService::RestartEpisode(const storage::SaveData& save, SaveDataStatusCallback onFinished,
                                    FailureCallback onFailure) {
  const engine::DramaData* script = Script();
  const engine::DramaData::Episode* episode = script ? script->episodes.front().get() : nullptr;
  const engine::DramaData::Chapter* first = FirstChapter(episode);
  if (!first) return Fail(onFailure, "Unable to restart episode: drama data is not loaded");
  storage::SaveData target;
  target.nickName = save.nickName;
  target.episodeId = episode->id;
  target.chapterId = first->id;
  const ChapterPosition position = FindChapter(save.chapterId);
  const Weak weak = _self;
  _apiClient->PostRestartChapter(
      _dramaId, BackendEpisodeId(position), position.chapter + 1, SaveSlot,
      [weak, target = std::move(target), onFinished = std::move(onFinished)](RestartChapterResponse response) {
        BackendService* self = Alive(weak);
        if (!self) return;
        self->HandChapterContext(target);
        if (onFinished) onFinished(target, self->TakeStatus(response.userStatus));
      },
      std::move(onFailure));
}

// Conversion.

void BackendService::ConvertSaveData(const std::optional<ProgressRecord>& progress,
                                     const std::optional<std::string>& nickname, ConvertCallback onResult) {
  if (!onResult) onResult = [](std::optional<storage::SaveData>) {};
  if (!progress) return onResult(std::nullopt);
  const engine::DramaData* script = Script();
  // Maps the record's 1-based numbers to the script: story 2, chapter 3 is
  // episodes[1]->chapters[2]. Numbers below 1 or past the end, and null entries, give a pair of
  // nulls; the lower bound is tested first because the cast would turn a negative number into a
  // huge one.
  const auto chapterAt = [script](int32_t story, int32_t chapter) -> std::pair<const engine::DramaData::Episode*,
                                                                               const engine::DramaData::Chapter*> {
    if (!script || story < 1 || static_cast<size_t>(story) > script->episodes.size()) return {nullptr, nullptr};
    const engine::DramaData::Episode* episode = script->episodes[static_cast<size_t>(story) - 1].get();
    if (!episode || chapter < 1 || static_cast<size_t>(chapter) > episode->chapters.size()) return {nullptr, nullptr};
    const engine::DramaData::Chapter* found = episode->chapters[static_cast<size_t>(chapter) - 1].get();
    return found ? std::pair{episode, found} : std::pair<const engine::DramaData::Episode*, const engine::DramaData::Chapter*>{nullptr, nullptr};
  };

  // A current record: the SaveData itself, its own place kept when the record's numbers agree.
  if (progress->data && !progress->data->empty()) {
    if (std::optional<storage::SaveData> save = SaveDataFromJson(*progress->data)) {
      // This also tells the two formats apart. A legacy object reads without error, since svar and
      // fvar are unknown members, but it has no ids and so falls through to the legacy branch
      // below.
      if (save->episodeId && !save->episodeId->empty() && save->chapterId && !save->chapterId->empty()) {
        const ChapterPosition position = FindChapter(save->chapterId);
        if (position.episode + 1 == progress->story_id && position.chapter + 1 == progress->chapter_id)
          return onResult(std::move(save));
        // The save's own place and the record's numbers disagree, and the numbers win. The
        // variables are kept, but the commandId belongs to a place in the other chapter and is
        // dropped.
        const auto [episode, chapter] = chapterAt(progress->story_id, progress->chapter_id);
        if (chapter) {
          save->episodeId = episode->id;
          save->chapterId = chapter->id;
          save->commandId.reset();
          return onResult(std::move(save));
        }
      }
    }
  }

  // A legacy record: only variables, the place from the record's numbers.
  const auto [episode, chapter] = chapterAt(progress->story_id, progress->chapter_id);
  // Also the end for a current record whose numbers point outside the script, for example after
  // chapters were removed.
  if (!chapter) return onResult(std::nullopt);
  storage::SaveData save;
  save.nickName = nickname;
  save.episodeId = episode->id;
  save.chapterId = chapter->id;
  // Both tables exist even without legacy data, so the result has empty tables rather than absent
  // ones.
  save.variables.emplace();
  save.variablesInit.emplace();
  if (progress->data && !progress->data->empty()) {
    if (const std::optional<data::LegacyVarsData> legacy = data::LegacyVarsData::FromJson(*progress->data)) {
      if (legacy->svar) {
        for (const auto& [name, value] : *legacy->svar) {
          (*save.variables)[name] = value;
          (*save.variablesInit)[name] = value;
        }
      }
      // Numbers are stored as text like all variables. They come after the string variables, so a
      // name present in both ends up with the number.
      if (legacy->fvar) {
        for (const auto& [name, value] : *legacy->fvar) {
          const std::string text = DecimalText(value);
          (*save.variables)[name] = text;
          (*save.variablesInit)[name] = text;
        }
      }
    }
  }
  // Commands 0 and 1 need no translation: the save goes out at once without a commandId. Higher
  // numbers take the asynchronous path.
  if (progress->command_id <= 1) return onResult(std::move(save));
  TranslateLegacyCommand(std::move(save), chapter->path, progress->command_id, std::move(onResult));
}

// Legacy records count commands by number, while a SaveData names them by text. The chapter's
// ".remap" table translates one into the other. The save and the callback are shared because they
// must outlive two downloads and be reachable from both the success and the failure path.
void BackendService::TranslateLegacyCommand(storage::SaveData save, std::string chapterPath, int32_t commandId,
                                            ConvertCallback onResult) {
  auto shared = std::make_shared<storage::SaveData>(std::move(save));
  auto done = std::make_shared<ConvertCallback>(std::move(onResult));
  DownloadResourcesList(
      [shared, done, chapterPath = std::move(chapterPath), commandId](const std::vector<ResourceListItem>& items) {
        std::vector<resources::ResourceEntry> entries;
        entries.reserve(items.size());
        for (const ResourceListItem& item : items) {
          // A missing name, hash or url becomes an empty string.
          resources::ResourceEntry entry;
          entry.path = item.name.value_or(std::string());
          entry.hash = item.hash.value_or(std::string());
          entry.url = item.url.value_or(std::string());
          entry.encryptionKey = item.key;
          entry.sizeKb = item.sizeKb;
          entries.push_back(std::move(entry));
        }
        // Downloads on, no cache folder: the table is fetched and checked against its hash.
        auto provider = std::make_shared<resources::WebResourceProvider>(std::move(entries), true);
        resources::ResourceProvider::LoadData(
            provider, chapterPath + ".remap", [shared, done, commandId](std::optional<resources::Bytes> bytes) {
              // A table that cannot be loaded or decoded does not lose the progress: the save
              // still goes out with its chapter and variables, only without a commandId.
              if (bytes) {
                std::optional<std::map<int32_t, std::string>> table;
                try {
                  table = storage::BinarySerializer::Deserialize<std::map<int32_t, std::string>>(*bytes);
                } catch (const std::exception& failure) {
                  platform::RethrowOutOfMemory();
                  platform::Log::Warning("backend", std::string("The command remap table does not decode: ") +
                                                        failure.what());
                }
                if (table) {
                  // Takes the first entry at or after the stored number, since not every number
                  // need have one. With entries 5 and 12, command 7 gives the text of 12, and
                  // command 13 finds nothing and leaves the commandId absent.
                  const auto found = table->lower_bound(commandId);
                  if (found != table->end() && found->first > 0) shared->commandId = found->second;
                }
              }
              (*done)(std::move(*shared));
            });
      },
      [done](const std::string&) { (*done)(std::nullopt); });
}

}  // namespace backend::client
