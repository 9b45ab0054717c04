#pragma once

// The one component that plays a chapter: it owns the timeline of the state being played, the
// script variables and the shared, ordered list of command modules. It interprets no command
// itself: every command is offered to every module, and the modules schedule the timeline items
// that play it. Each frame it advances the timeline, announces variables the app shell changed,
// hands a pointer press to the modules that take input and lets every module do its own work.
//
// The static operations act on the instance: the first engine constructed while there is none
// (or while the last one has been destroyed). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "engine/chapter.h"
#include "engine/command.h"
#include "engine/game_settings.h"
#include "engine/module.h"
#include "engine/timeline.h"
#include "engine/variable_store.h"
#include "platform/component.h"

namespace resources {
class ResourceProvider;
class ResourceSet;
}  // namespace resources

namespace engine {

class Engine final : public platform::Component {
 public:
  // One preparation in progress: a command list being loaded and turned into a timeline.
  struct PrepareRequest {
    // Called with the new timeline; cleared to cancel.
    std::function<void(const std::shared_ptr<Timeline>&)> onTimelineReady;
    // Called when the preparation ends, also when it was cancelled.
    std::function<void()> onDone;
    std::shared_ptr<resources::ResourceSet> assets;
    // The new timeline gets Tick(0) before (true) or after (false) onDone.
    bool advanceFirst = false;
  };

  Engine();
  ~Engine() override;

  static Engine* Instance();

  // ---- modules ----

  // Unless the list is being walked by SetEnabled, looks up the first module whose class is
  // exactly T: with replace it is removed, otherwise nothing happens. Then `module` goes to the
  // front when order is negative and to the end otherwise. Inside any other walk of the list the
  // change is made when the walk ends.
  template <class T>
  static void RegisterModule(T* module, bool replace, int32_t order) {
    static_assert(std::is_base_of_v<IModule, T>);
    RegisterModuleOfClass(module, typeid(T), replace, order);
  }
  // Removes the first occurrence of `module`, unless SetEnabled is walking the list (a module
  // hidden and shown that way keeps its place). Destroying a module always removes it.
  static void UnregisterModule(IModule* module);
  // The registered modules, in order.
  static std::vector<IModule*> Modules();

  // ---- play ----

  // Prepares `commands` as the state to play and makes it current once its assets have loaded
  // (possibly before this returns); the new timeline gets Tick(0) before `onDone`. Ignored, but
  // for `onDone`, while a preparation is pending.
  static void PlayCommands(CommandList commands, std::function<void()> onDone);
  // With a chapter set, a state id (or an empty target: the first state) prepares that state;
  // any other target moves to a command of the state timeline (without a chapter an empty
  // target is its start). Sets `running` to `run`. Ignored, but for `onDone`, while a
  // preparation is pending.
  static void Jump(std::string_view target, bool run, std::function<void()> onDone);
  // Starts or resumes the chapter: `id` is a state id or, failing that, a command id; empty
  // plays the first state. Modules that can be reset are reset first.
  static void Load(std::string_view id, std::function<void()> onReady);
  // Prepares `stateId` (empty: the state holding `commandId`) and then moves to `commandId`: in
  // the state's first segment that is no jump, the state plays from its start and reaches the
  // command in its own time; in a later segment everything before the command is run through.
  static void Load(std::string_view stateId, std::string_view commandId, std::function<void()> onReady);
  // Gives the chapter's choices their purchase ids, resets and makes `chapter` the one played.
  static void SetChapter(std::shared_ptr<Chapter> chapter, std::function<void()> onDone);
  // Stops everything, cancels a pending preparation and forgets the chapter and the variables
  // (not the overrides).
  static void Reset();
  // Whether a state or a command of the chapter (without one, an event of the timeline) has `id`.
  static bool HasCommand(std::string_view id);
  // Every Choice without a purchase id gets "choice_{chapter}_{n}_{k}": n counts the states that
  // needed ids, k the choices within the state.
  static void AssignChoiceIds(Chapter& chapter);
  static void SetPaused(bool paused);
  static bool IsPaused();
  static bool IsPreparing();
  static bool IsPlaying();
  // Plays the current segment to its end at once; false when not running or when time did not move.
  static bool SkipToEnd();
  // Switches the engine on or off (no frame step runs while off) and shows or hides every module.
  static void SetEnabled(bool enabled);
  static void SetAutoMode(bool enabled, bool tapStopsAuto, bool choiceStopsAuto);
  static void ApplySettings(const GameSettings* settings);

  // ---- variables ----

  // The live variables, for the app shell to change; the change is announced on the next frame.
  // Without an engine, a scratch map that nobody reads.
  static VariableMap& EditVariables();
  static VariableMap& OverrideVariables();
  static bool Compare(std::string_view condition);
  static std::string Eval(std::string_view expression);
  // Runs `statement` the first time `command` asks during the current state timeline.
  static void ExecuteOnce(const Command* command, std::string_view statement);
  // Replaces each <variable NAME/> tag, last to first, by the variable's value.
  static std::string SubstituteVariables(std::string_view text);

  // ---- input ----

  // The pointer read each frame (the platform's input snapshot until set); none means no taps.
  // A loan: it must outlive its use here.
  static void SetPointerInput(IPointerInput* input);

  // ---- state, for the session code and tests ----

  const std::shared_ptr<Timeline>& CurrentTimeline() const { return _timeline; }
  const std::shared_ptr<Chapter>& CurrentChapter() const { return _chapter; }
  const std::shared_ptr<Timeline>& StateTimeline() const { return _stateTimeline; }
  VariableStore& Variables() { return _variableStore; }
  bool Running() const { return _running; }
  int32_t FrameSkip() const { return _frameSkip; }
  const std::shared_ptr<resources::ResourceSet>& Assets() const { return _assets; }

  // The frame step.
  void Update() override;

  // The command list of a preparation goes through every module, exceptions caught per module.
  void PrepareCommands(CommandList commands, std::string nextStateId, std::shared_ptr<PrepareRequest> request);

 private:
  friend class IModule;

  static void RegisterModuleOfClass(IModule* module, std::type_index type, bool replace, int32_t order);
  static void ForgetModule(IModule* module);

  void JumpImpl(std::string_view target, bool run, bool advanceFirst, std::function<void()> onDone);
  void Finish(const std::shared_ptr<PrepareRequest>& request, const std::shared_ptr<Timeline>& timeline,
              const CommandList& commands, const std::shared_ptr<resources::ResourceSet>& previous);
  void TakeState(const std::shared_ptr<Timeline>& timeline);
  void ResetImpl();
  void ResetModules();
  std::string FindStateID(std::string_view commandId) const;
  bool ProcessInput();
  void NotifyVariables();

  std::shared_ptr<Chapter> _chapter;
  std::shared_ptr<Timeline> _timeline;
  std::shared_ptr<Timeline> _stateTimeline;
  bool _running = false;
  VariableStore _variableStore;
  VariableMap _variablesSnapshot;
  bool _variablesDirty = false;
  std::unordered_set<const Command*> _executedCommands;
  int32_t _frameSkip = 0;
  std::shared_ptr<PrepareRequest> _pendingPrepare;
  // Every preparation not finished yet, cancelled ones included; their loads hold them weakly.
  std::vector<std::shared_ptr<PrepareRequest>> _preparations;
  std::shared_ptr<resources::ResourceSet> _assets;
  std::weak_ptr<resources::ResourceProvider> _providerRef;
  bool _providerTaken = false;
};

// Equal when both hold the same keys with the same values (ordinal).
bool CompareDict(const VariableMap& a, const VariableMap& b);

}  // namespace engine
