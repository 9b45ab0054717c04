/*
 * Each change stops the waiting routine and starts a new one, so the one-second wait begins again;
 * the destructor writes what a still running routine held.
 */
#include "app/settings_writer.h"

#include <memory>
#include <utility>

#include "platform/log.h"
#include "platform/routine_runner.h"

namespace app {
namespace {

// Both parameters are taken by value: the coroutine goes on after Changed has returned, when
// references to its arguments could dangle.
platform::Routine WriteAfter1s(storage::LocalUserSettings settings, DelayedSettingsWrite::Writer writer) {
  co_await platform::WaitSeconds(1.0);
  if (!writer(settings)) platform::Log::Error("app", "cannot write the settings");
}

}  // namespace

DelayedSettingsWrite::DelayedSettingsWrite(Writer writer) : _writer(std::move(writer)) {
  if (!_writer) _writer = [](const storage::LocalUserSettings& settings) { return settings.Write(); };
}

DelayedSettingsWrite::~DelayedSettingsWrite() {
  if (!Pending()) return;
  platform::RoutineRunner::Stop(_pending);
  if (_latest && !_writer(*_latest)) platform::Log::Error("app", "cannot write the settings");
}

void DelayedSettingsWrite::Changed(const storage::LocalUserSettings& settings) {
  // Changes at 0 s and 0.6 s give one write, at about 1.6 s.
  platform::RoutineRunner::Stop(_pending);
  _latest = settings;
  _pending = platform::RoutineRunner::Run(WriteAfter1s(settings, _writer));
}

bool DelayedSettingsWrite::Pending() const { return platform::RoutineRunner::IsRunning(_pending); }

}  // namespace app
