/*
 * Turns command lists into timelines and plays them, with the modules of one program-wide list
 * doing the actual work. Entering a state goes through PrepareCommands, which lets the modules
 * preload into a resource set and starts its load; the completion calls Finish, which lets them
 * fill a new timeline and makes it current. _pendingPrepare blocks further plays, jumps and loads
 * meanwhile, and _preparations keeps unfinished requests alive. Update ticks the current timeline,
 * announces variable changes, handles a press and updates the modules, in that order. Callbacks
 * may change the module list, so they are called through ModuleRegistry::Walk.
 */
#include "engine/engine.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/legacy_command_converter.h"
#include "engine/platform_pointer_input.h"
#include "engine/ui_commands.h"
#include "platform/handle.h"
#include "platform/world.h"
#include "resources/resource_provider.h"
#include "resources/resource_set.h"
#include "platform/out_of_memory.h"

namespace engine {

namespace {

// The module list lives as long as the program; it is never destroyed, so that modules that
// outlive every engine can still leave it.
struct ModuleRegistry {
  // The optional interfaces are looked up once, at registration, so that a walk only has to test a
  // pointer; null means the module does not implement that one.
  struct Entry {
    IModule* module = nullptr;  // null once removed during a walk
    IVariablesListener* variables = nullptr;
    IInputHandler* input = nullptr;
    IResettable* resettable = nullptr;
    ISettingsListener* settings = nullptr;
    IAutoModeModule* autoMode = nullptr;
  };
  struct Pending {
    IModule* module;
    std::type_index type;
    bool replace;
    int32_t order;
  };

  std::vector<Entry> entries;
  std::vector<Pending> pending;  // registrations made during a walk
  // Counts nested walks. While it is above zero entries must neither grow nor shrink, because the
  // walks index into it.
  int walkDepth = 0;
  bool frozen = false;  // SetEnabled is walking: modules that come and go keep their place
  // Set when a removal left a null slot behind; EndWalk then erases such slots.
  bool compact = false;

  bool Contains(const IModule* module) const {
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.module == module; });
  }

  // The class must match exactly: a listed module of a derived class does not count. Without
  // replace a listed module of the class wins and the new one is dropped. With replace the old
  // entry goes, but the new one does not inherit its position.
  void Apply(IModule* module, std::type_index type, bool replace, int32_t order) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (!it->module) continue;
      const IModule& listed = *it->module;
      if (std::type_index(typeid(listed)) != type) continue;
      if (!replace) return;
      entries.erase(it);
      break;
    }
    Entry entry;
    entry.module = module;
    entry.variables = dynamic_cast<IVariablesListener*>(module);
    entry.input = dynamic_cast<IInputHandler*>(module);
    entry.resettable = dynamic_cast<IResettable*>(module);
    entry.settings = dynamic_cast<ISettingsListener*>(module);
    entry.autoMode = dynamic_cast<IAutoModeModule*>(module);
    // Only the sign counts: order -1 puts the module first, ahead of earlier negative ones, while
    // 0 and 5 both append.
    if (order < 0) {
      entries.insert(entries.begin(), entry);
    } else {
      entries.push_back(entry);
    }
  }

  // Compares addresses only and never looks into the module, because ~IModule comes here when the
  // derived parts of the object are already gone.
  void Remove(const IModule* module) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->module != module) continue;
      if (walkDepth > 0) {
        it->module = nullptr;  // the walk goes on over the same slots
        compact = true;
      } else {
        entries.erase(it);
      }
      return;
    }
  }

  // Only the outermost walk tidies up. Null slots go first, then the queued registrations are
  // applied in the order they were made, so each sees the effect of the one before.
  void EndWalk() {
    if (--walkDepth > 0) return;
    if (compact) {
      std::erase_if(entries, [](const Entry& e) { return e.module == nullptr; });
      compact = false;
    }
    std::vector<Pending> queued = std::move(pending);
    // A moved-from vector has an unspecified content, so it is emptied explicitly.
    pending.clear();
    for (const Pending& p : queued) Apply(p.module, p.type, p.replace, p.order);
  }

  // Calls `visit` for every module registered when the walk began and still registered.
  template <class F>
  void Walk(F&& visit) {
    ++walkDepth;
    // The destructor ends the walk even when a visit throws; otherwise walkDepth would stay raised
    // and later registrations would be queued for good.
    struct End {
      ModuleRegistry& registry;
      ~End() { registry.EndWalk(); }
    } end{*this};
    // Registrations are queued and removals only null a slot, so this count and the indices stay
    // valid throughout.
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
      // A copy, so that a visit which unregisters its own module still reads the pointers it was
      // given.
      const Entry entry = entries[i];
      if (entry.module) visit(entry);
    }
  }
};

// Built on first use, so a module may register before this file's other statics have been
// initialised.
ModuleRegistry& Registry() {
  static ModuleRegistry* registry = new ModuleRegistry();
  return *registry;
}

platform::Handle<Engine>& InstanceHandle() {
  static platform::Handle<Engine> instance;
  return instance;
}

// Returns the pointer by reference so that SetPointerInput can overwrite it. The platform input is
// just the initial value: setting null turns input off and does not bring it back.
IPointerInput*& PointerInput() {
  static PlatformPointerInput platformPointer;
  static IPointerInput* input = &platformPointer;
  return input;
}

// Every module of the list gets `call`; an exception from one is caught for that one alone.
template <class F>
void EachModuleGuarded(F&& call) {
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    try {
      call(*entry.module);
    } catch (...) {
      // Called inside the handler, where the exception is still the current one, before it is
      // swallowed.
      platform::RethrowOutOfMemory();
      // A failing module must not keep the others from preparing.
    }
  });
}

}  // namespace

// Goes through ForgetModule because UnregisterModule does nothing while SetEnabled walks, which
// would leave a pointer to a destroyed module in the list.
IModule::~IModule() { Engine::ForgetModule(this); }

bool CompareDict(const VariableMap& a, const VariableMap& b) {
  if (&a == &b) return true;
  // With equal sizes, finding every key of a in b proves the key sets equal, so b needs no scan of
  // its own.
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    auto found = b.find(key);
    if (found == b.end() || found->second != value) return false;
  }
  return true;
}

Engine::Engine() : _timeline(std::make_shared<Timeline>()), _stateTimeline(std::make_shared<Timeline>()) {
  // A second engine built while the first is alive does not take over the static operations.
  if (!InstanceHandle().Get()) InstanceHandle() = platform::Handle<Engine>(this);
}

Engine::~Engine() {
  // Abandon loads in flight: their completions must not reach a dead engine.
  for (const auto& request : _preparations)
    if (request->assets) request->assets->Release();
  _preparations.clear();
  if (_assets) _assets->Release();
}

Engine* Engine::Instance() { return InstanceHandle().Get(); }

// ---- modules ----

void Engine::RegisterModuleOfClass(IModule* module, std::type_index type, bool replace, int32_t order) {
  if (!module) return;
  ModuleRegistry& registry = Registry();
  if (registry.walkDepth > 0) {
    // While SetEnabled walks, a module that is already listed keeps its place.
    if (registry.frozen && registry.Contains(module)) return;
    // The search for a module of the same class is put off too, so it runs against the list as it
    // stands when the walk ends.
    registry.pending.push_back({module, type, replace, order});
    return;
  }
  registry.Apply(module, type, replace, order);
}

void Engine::UnregisterModule(IModule* module) {
  ModuleRegistry& registry = Registry();
  if (registry.frozen) return;
  // Without this, a module registered and unregistered within one walk would still be added at its
  // end.
  std::erase_if(registry.pending, [&](const ModuleRegistry::Pending& p) { return p.module == module; });
  registry.Remove(module);
}

void Engine::ForgetModule(IModule* module) {
  ModuleRegistry& registry = Registry();
  std::erase_if(registry.pending, [&](const ModuleRegistry::Pending& p) { return p.module == module; });
  registry.Remove(module);
}

// Skips slots nulled by a walk in progress; registrations still queued are not included either.
std::vector<IModule*> Engine::Modules() {
  std::vector<IModule*> modules;
  for (const auto& entry : Registry().entries)
    if (entry.module) modules.push_back(entry.module);
  return modules;
}

// ---- play ----

void Engine::PlayCommands(CommandList commands, std::function<void()> onDone) {
  Engine* self = Instance();
  if (!self || IsPreparing()) {
    if (onDone) onDone();
    return;
  }
  self->_running = true;
  // The engine counts as running during the load, so the old timeline is emptied and its events do
  // not go on playing.
  self->_timeline->Clear();
  auto request = std::make_shared<PrepareRequest>();
  request->advanceFirst = true;
  request->onDone = std::move(onDone);
  // The raw pointer suffices because only Finish calls this, after the load's completion has
  // checked the engine's handle.
  request->onTimelineReady = [self](const std::shared_ptr<Timeline>& timeline) { self->TakeState(timeline); };
  self->PrepareCommands(std::move(commands), std::string(), std::move(request));
}

// The new timeline becomes current before the jump, so modules asking the engine during Begin see
// it. Emptying _executedCommands lets ExecuteOnce run each command's statement again for the new
// state.
void Engine::TakeState(const std::shared_ptr<Timeline>& timeline) {
  _executedCommands.clear();
  _timeline = timeline;
  _stateTimeline = timeline;
  timeline->Jump({}, false);  // runs the begin event
  // Makes the next two Updates use a time step of 0: the counter goes 2, 1, 0, and the third frame
  // gets the real one.
  _frameSkip = 2;
}

void Engine::Jump(std::string_view target, bool run, std::function<void()> onDone) {
  Engine* self = Instance();
  if (!self || IsPreparing()) {
    if (onDone) onDone();
    return;
  }
  self->JumpImpl(target, run, false, std::move(onDone));
}

// With a chapter, the target is first looked up among the state ids, and a match starts a
// preparation. Anything else is a jump within the state timeline, finished before this returns. An
// empty target matches the first state that is not null.
void Engine::JumpImpl(std::string_view target, bool run, bool advanceFirst, std::function<void()> onDone) {
  _running = run;
  if (_chapter) {
    const auto& states = _chapter->states;
    for (size_t i = 0; i < states.size(); ++i) {
      const CommandState* state = states[i].get();
      if (!state || (!target.empty() && state->id != target)) continue;
      _timeline->Clear();
      // The id of the next state that exists, needed by the command conversion. For the states a,
      // null, b, entering a passes "b" and entering b passes an empty string.
      std::string nextStateId;
      for (size_t next = i + 1; next < states.size(); ++next) {
        if (states[next]) {
          nextStateId = states[next]->id;
          break;
        }
      }
      auto request = std::make_shared<PrepareRequest>();
      request->advanceFirst = advanceFirst;
      request->onDone = std::move(onDone);
      request->onTimelineReady = [this](const std::shared_ptr<Timeline>& timeline) { TakeState(timeline); };
      // The chapter may be replaced while this state loads: the list is copied.
      PrepareCommands(state->commands, std::move(nextStateId), std::move(request));
      return;
    }
  }
  // Something other than the state timeline may be current; it is emptied before the state
  // timeline takes its place. After a reset there is no state timeline, and the current one just
  // stays, emptied.
  if (_timeline != _stateTimeline) _timeline->Clear();
  if (_stateTimeline) {
    _timeline = _stateTimeline;
    const std::shared_ptr<Timeline> timeline = _timeline;  // alive through the jump
    timeline->Jump(target, run);
  }
  _frameSkip = 2;
  if (onDone) onDone();
}

void Engine::Load(std::string_view id, std::function<void()> onReady) {
  Engine* self = Instance();
  if (self && !id.empty() && self->_chapter) {
    // State ids win: a command that shares its id with a state cannot be reached through this
    // overload.
    for (const auto& state : self->_chapter->states) {
      if (state && state->id == id) {
        Load(id, std::string_view(), std::move(onReady));
        return;
      }
    }
  }
  Load(std::string_view(), id, std::move(onReady));
}

void Engine::Load(std::string_view stateId, std::string_view commandId, std::function<void()> onReady) {
  Engine* self = Instance();
  if (!self || IsPreparing()) {
    if (onReady) onReady();
    return;
  }
  self->ResetModules();
  if (!self->_chapter) {
    if (onReady) onReady();
    return;
  }
  // An own copy, because it may be replaced by the id FindStateID returns.
  std::string state(stateId);
  if (state.empty()) {
    if (commandId.empty()) {
      self->JumpImpl({}, true, true, std::move(onReady));
      return;
    }
    state = self->FindStateID(commandId);
    if (state.empty()) {
      if (onReady) onReady();
      return;
    }
  }
  if (!commandId.empty()) {
    // The callback may come after the engine is gone; the handle detects that, and onReady is
    // still called.
    const platform::Handle<Engine> handle(self);
    // Two steps: prepare the state, then move to the command from its completion callback.
    // advanceFirst is false so that the callback runs before Finish ticks the timeline; with true,
    // the state's events at time 0 would play before the jump.
    self->JumpImpl(state, true, false,
                   [handle, command = std::string(commandId), onReady = std::move(onReady)]() mutable {
                     if (Engine* engine = handle.Get()) {
                       engine->JumpImpl(command, true, true, std::move(onReady));
                     } else if (onReady) {
                       onReady();
                     }
                   });
    return;
  }
  self->JumpImpl(state, true, true, std::move(onReady));
}

// The first state in chapter order wins when several hold the id; an empty result means none was
// found.
std::string Engine::FindStateID(std::string_view commandId) const {
  if (!_chapter) return {};
  for (const auto& state : _chapter->states) {
    if (!state) continue;
    for (const CommandPtr& command : state->commands)
      if (command && command->id == commandId) return state->id;
  }
  return {};
}

void Engine::SetChapter(std::shared_ptr<Chapter> chapter, std::function<void()> onDone) {
  // Done even without an engine, so the caller's chapter has its ids either way.
  if (chapter) AssignChoiceIds(*chapter);
  if (Engine* self = Instance()) {
    // Must come before the assignment, since ResetImpl clears _chapter.
    self->ResetImpl();
    self->_chapter = std::move(chapter);
  }
  if (onDone) onDone();
}

// In chapter "c", a state with two choices lacking ids gets choice_c_0_0 and choice_c_0_1, and the
// next state that needs one starts at choice_c_1_0. Existing ids are kept and use up no number, so
// a second run changes nothing.
void Engine::AssignChoiceIds(Chapter& chapter) {
  int32_t n = 0;
  for (const auto& state : chapter.states) {
    if (!state) continue;
    int32_t k = 0;
    for (const CommandPtr& command : state->commands) {
      // The cast yields null for a null command as well, so the next test covers both.
      auto* choice = dynamic_cast<Choice*>(command.get());
      if (!choice || !choice->purchaseID.empty()) continue;
      choice->purchaseID = "choice_" + chapter.id + "_" + std::to_string(n) + "_" + std::to_string(k);
      ++k;
    }
    if (k > 0) ++n;
  }
}

void Engine::Reset() {
  if (Engine* self = Instance()) self->ResetImpl();
}

void Engine::ResetModules() {
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    if (entry.resettable) entry.resettable->ResetModule();
  });
}

void Engine::ResetImpl() {
  ResetModules();
  if (_pendingPrepare) {
    // Clearing the callback is the cancellation. The load itself goes on, and when it completes
    // Finish releases the assets and still calls onDone.
    _pendingPrepare->onTimelineReady = nullptr;
    _pendingPrepare = nullptr;
  }
  _chapter = nullptr;
  _variableStore.variables.clear();
  _timeline = std::make_shared<Timeline>();
  _stateTimeline = nullptr;
  _running = false;
  // Preparing an empty list sends every module through Preload and Begin with no commands, and
  // swaps the old chapter's resource set for an empty one.
  auto request = std::make_shared<PrepareRequest>();
  request->onTimelineReady = [this](const std::shared_ptr<Timeline>& timeline) {
    _timeline = timeline;
    timeline->Jump({}, false);  // every module's Begin, with nothing to play
    // The timeline just used for Begin is discarded, so Finish finds it is not the current one and
    // does not tick it.
    _timeline = std::make_shared<Timeline>();
  };
  PrepareCommands({}, std::string(), std::move(request));
}

bool Engine::HasCommand(std::string_view id) {
  Engine* self = Instance();
  if (!self) return false;
  if (!self->_chapter) return self->_timeline->HasEvent(id);
  for (const auto& state : self->_chapter->states) {
    if (!state) continue;
    if (state->id == id) return true;
    for (const CommandPtr& command : state->commands)
      if (command && command->id == id) return true;
  }
  return false;
}

// Each preparation has its own request, set and timeline, so a cancelled one and its successor can
// be in flight together. The load may complete before this function returns.
void Engine::PrepareCommands(CommandList commands, std::string nextStateId, std::shared_ptr<PrepareRequest> request) {
  // Recorded before anything can fail or complete, because both the handler below and Finish take
  // the request out again.
  _pendingPrepare = request;
  _preparations.push_back(request);
  std::shared_ptr<Timeline> timeline;
  try {
    commands = LegacyCommandConverter::Convert(commands, nextStateId);
    std::erase(commands, nullptr);  // places of types this system cannot make
    request->assets = std::make_shared<resources::ResourceSet>();
    timeline = std::make_shared<Timeline>();
  } catch (...) {
    platform::RethrowOutOfMemory();
    // Nothing was started: the engine must not stay preparing for good.
    std::erase(_preparations, request);
    if (_pendingPrepare == request) _pendingPrepare = nullptr;
    if (request->assets) request->assets->Release();
    if (request->onDone) request->onDone();
    return;
  }

  // Must precede the load, as this is where modules enter what they need into the set.
  EachModuleGuarded([&](IModule& module) { module.Preload(commands, *request->assets); });

  std::shared_ptr<resources::ResourceSet> previous;
  const std::shared_ptr<resources::ResourceProvider>& provider = resources::ResourceProvider::Provider();
  // _providerTaken is needed because an expired or unset weak reference yields null, which would
  // equal a null provider. With the same provider the old set is kept until Finish; with another
  // one it is released right away.
  if (_providerTaken && _assets && _providerRef.lock() == provider) {
    request->assets->TakeOver(_assets.get(), true);
    previous = _assets;
  } else {
    _providerRef = provider;
    _providerTaken = true;
    if (_assets) _assets->Release();
    _assets = nullptr;
  }

  // The load holds the request weakly: the engine owns it until it finishes.
  const platform::Handle<Engine> self(this);
  const std::weak_ptr<PrepareRequest> weakRequest = request;
  // A local owner, so the set outlives its own Load call even if the completion drops the request.
  const std::shared_ptr<resources::ResourceSet> assets = request->assets;
  assets->Load([self, weakRequest, timeline, commands = std::move(commands), previous]() {
    Engine* engine = self.Get();
    const std::shared_ptr<PrepareRequest> live = weakRequest.lock();
    if (engine && live) engine->Finish(live, timeline, commands, previous);
  });
}

// Order matters here: fill the timeline, make it current, adopt the new assets, and only then
// release the old ones, so the previous set is held until the new state has taken over.
void Engine::Finish(const std::shared_ptr<PrepareRequest>& request, const std::shared_ptr<Timeline>& timeline,
                    const CommandList& commands, const std::shared_ptr<resources::ResourceSet>& previous) {
  std::erase(_preparations, request);
  if (request->onTimelineReady) {
    // A shared_ptr captured in the timeline's own event would be a cycle, and the timeline would
    // never be freed.
    Timeline* t = timeline.get();  // the begin event lives in the timeline it refers to
    const std::shared_ptr<resources::ResourceSet> assets = request->assets;
    timeline->AddEvent({}, 0.0f, [t, commands, assets](float) {
      EachModuleGuarded([&](IModule& module) { module.Begin(*t, commands, *assets); });
    });
    for (const CommandPtr& command : commands) {
      bool taken = false;
      // Apply stands left of the || so that each module is offered the command even after one has
      // taken it. If a module throws, taken keeps its value.
      EachModuleGuarded([&](IModule& module) { taken = module.Apply(*timeline, command, *assets) || taken; });
      // Untaken commands stay reachable by a jump.
      if (!taken && !command->id.empty()) timeline->AddEvent(command->id, command->startTime, [](float) {});
    }
    request->onTimelineReady(timeline);
    _assets = request->assets;
  } else {
    request->assets->Release();
  }
  // A reset may have started a newer preparation, which must stay pending. Clearing comes before
  // onDone, so that callback can already start the next play or jump.
  if (_pendingPrepare == request) _pendingPrepare = nullptr;
  // A cancelled preparation leaves _assets alone, so previous may still be the set in use and is
  // then kept.
  if (previous && previous != _assets) previous->Release();
  // A timeline that was cancelled or already replaced is not ticked. The same test is repeated
  // after onDone, since the callback may have made another one current.
  if (request->advanceFirst && timeline == _timeline) timeline->Tick(0.0f);
  if (request->onDone) request->onDone();
  if (!request->advanceFirst && timeline == _timeline) timeline->Tick(0.0f);
}

void Engine::SetPaused(bool paused) {
  // Pausing stops only the ticking of the timeline; Update still handles input and updates the
  // modules.
  if (Engine* self = Instance()) self->_running = !paused;
}

bool Engine::IsPaused() {
  Engine* self = Instance();
  return !self || !self->_running;
}

bool Engine::IsPreparing() {
  Engine* self = Instance();
  return self && self->_pendingPrepare != nullptr;
}

bool Engine::IsPlaying() {
  Engine* self = Instance();
  return self && self->_running && !IsPreparing();
}

bool Engine::SkipToEnd() {
  Engine* self = Instance();
  if (!self || !self->_running) return false;
  // Holds the timeline during the skip, as its events may make another one current.
  const std::shared_ptr<Timeline> timeline = self->_timeline;
  return timeline->SkipToEnd();
}

void Engine::SetEnabled(bool enabled) {
  Engine* self = Instance();
  if (!self) return;
  // The qualified name is needed because the static function of the same name hides the
  // component's own.
  self->Component::SetEnabled(enabled);
  // Only this walk freezes registration: modules that disable and enable themselves here keep
  // their place, while modules destroyed or newly registered meanwhile are still honoured.
  ModuleRegistry& registry = Registry();
  // The earlier value is restored rather than false, so a nested call does not thaw the list while
  // the outer walk still runs.
  const bool wasFrozen = registry.frozen;
  registry.frozen = true;
  struct Thaw {
    ModuleRegistry& registry;
    bool wasFrozen;
    ~Thaw() { registry.frozen = wasFrozen; }
  } thaw{registry, wasFrozen};
  registry.Walk([&](const ModuleRegistry::Entry& entry) { entry.module->SetActive(enabled); });
}

void Engine::SetAutoMode(bool enabled, bool tapStopsAuto, bool choiceStopsAuto) {
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    if (entry.autoMode) entry.autoMode->SetAutoMode(enabled, tapStopsAuto, choiceStopsAuto);
  });
}

void Engine::ApplySettings(const GameSettings* settings) {
  if (!settings) return;
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    if (entry.settings) entry.settings->ApplySettings(*settings);
  });
}

// ---- variables ----

VariableMap& Engine::EditVariables() {
  if (Engine* self = Instance()) {
    // Set on access, whether or not the caller changes anything; NotifyVariables compares the
    // contents later.
    self->_variablesDirty = true;
    return self->_variableStore.variables;
  }
  static VariableMap scratch;
  // Emptied at each call so that values written without an engine are not read back.
  scratch.clear();
  return scratch;
}

VariableMap& Engine::OverrideVariables() {
  // Does not set _variablesDirty, so changing an override alone announces nothing.
  if (Engine* self = Instance()) return self->_variableStore.overrides;
  static VariableMap scratch;
  scratch.clear();
  return scratch;
}

bool Engine::Compare(std::string_view condition) {
  Engine* self = Instance();
  return self && self->_variableStore.Compare(condition);
}

std::string Engine::Eval(std::string_view expression) {
  Engine* self = Instance();
  return self ? self->_variableStore.Eval(expression) : std::string();
}

void Engine::ExecuteOnce(const Command* command, std::string_view statement) {
  Engine* self = Instance();
  // The insertion is also the test: it fails when the command is already in the set. The command
  // is marked before its statement runs, so a nested request for it does nothing.
  if (!self || !self->_executedCommands.insert(command).second) return;
  self->_variableStore.Execute(statement);
}

// With name = Ann, "Hi <variable name/>!" has its tag at 3 and the close at 17; " name" is
// trimmed, 16 characters are replaced, and the result is "Hi Ann!". "<variable = name />" gives
// the same name. An unknown variable leaves an empty string.
std::string Engine::SubstituteVariables(std::string_view text) {
  std::string out(text);
  if (out.empty()) return out;
  Engine* self = Instance();
  constexpr std::string_view Open = "<variable";
  constexpr std::string_view Close = "/>";
  size_t at = out.rfind(Open);
  while (at != std::string::npos) {
    const size_t close = out.find(Close, at);
    if (close == std::string::npos) break;  // this tag and every one before it stay
    const size_t nameStart = at + Open.size();
    std::string_view name(out.data() + nameStart, close - nameStart);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.front() == '=') name.remove_prefix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string value;
    if (self) {
      const VariableMap& variables = self->_variableStore.variables;
      // The value is copied out before the replacement, which invalidates the name view into the
      // text.
      if (auto found = variables.find(name); found != variables.end()) value = found->second;
    }
    out.replace(at, close + Close.size() - at, value);
    // The previous tag must end at or before this position, so inserted text is never searched.
    if (at < Open.size()) break;
    // The opening is 9 characters long, so after a tag at 20 the search accepts starts up to 11.
    // Text before the tag and the start of a value therefore cannot join into a new tag.
    at = out.rfind(Open, at - Open.size());
  }
  return out;
}

void Engine::SetPointerInput(IPointerInput* input) { PointerInput() = input; }

// ---- the frame ----

void Engine::Update() {
  const float dt = _frameSkip >= 1 ? 0.0f : GetWorld().Clock().DeltaTime();
  // Keeps counting down below zero; the check stops it at the minimum, where another decrement
  // would overflow.
  if (_frameSkip > std::numeric_limits<int32_t>::min()) --_frameSkip;

  if (_running) {
    // A local owner, because an event may replace _timeline and so drop the last other reference
    // in the middle of the tick.
    const std::shared_ptr<Timeline> ticked = _timeline;
    ticked->Tick(dt);
    if (_timeline != ticked) {
      // An event made a new timeline current: its time-0 events run in this frame.
      const std::shared_ptr<Timeline> current = _timeline;
      current->Tick(0.0f);
    }
  }
  NotifyVariables();
  ProcessInput();
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    // Read anew for each module, since an earlier one may have switched the timeline.
    const std::shared_ptr<Timeline> timeline = _timeline;
    entry.module->UpdateModule(*timeline, dt);
  });
}

void Engine::NotifyVariables() {
  if (!_variablesDirty) return;
  // Cleared before the listeners run, so that an edit made by one of them is looked at in the next
  // frame.
  _variablesDirty = false;
  VariableMap& variables = _variableStore.variables;
  // Compares with the values last announced, so edits that cancel out between two frames stay
  // silent.
  if (CompareDict(variables, _variablesSnapshot)) return;
  _variablesSnapshot = variables;
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    if (entry.variables) entry.variables->OnVariablesChanged(variables);
  });
}

bool Engine::ProcessInput() {
  const IPointerInput* input = PointerInput();
  if (!input) return false;
  const PointerState pointer = input->ReadPointer();
  if (!pointer.pressedThisFrame) return false;
  // Checked on the floats, before the casts: -0.5 would otherwise truncate to pixel 0. With a
  // width of 100, x = 99.9 passes as 99 and 100 is outside.
  const bool withinScreen = pointer.x >= 0.0f && pointer.x < static_cast<float>(pointer.screenWidth) &&
                            pointer.y >= 0.0f && pointer.y < static_cast<float>(pointer.screenHeight);
  if (!withinScreen || pointer.overUi) return false;

  // A full pass of its own, so that one busy module blocks the press for all, including those
  // listed before it.
  bool busy = false;
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    if (!busy && entry.input && entry.input->IsBusy()) busy = true;
  });
  if (busy) return false;

  const int32_t x = static_cast<int32_t>(pointer.x);
  const int32_t y = static_cast<int32_t>(pointer.y);
  bool consumed = false;
  Registry().Walk([&](const ModuleRegistry::Entry& entry) {
    // The first module in list order to accept the press keeps it, so a module registered with a
    // negative order is asked early.
    if (!consumed && entry.input) consumed = entry.input->OnInput(x, y, pointer.screenWidth, pointer.screenHeight);
  });
  return consumed;
}

}  // namespace engine
