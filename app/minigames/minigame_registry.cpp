/*
 * Keeps handles to the scenes' games by name and passes the caller's start, exit, points and
 * availability on to them. A game registers first, StartGame then makes it the current one, and
 * either its own exit callback or Exit clears that again. The state is static and shared by the
 * whole process. A game that is gone reads as null through its handle, so its entry can stay in
 * the map.
 */
#include "app/minigames/minigame_registry.h"

#include "platform/log.h"

namespace app {

void MinigameRegistry::Register(Minigame& game) {
  const std::string name = game.Name();
  const auto found = _games.find(name);
  if (found != _games.end() && found->second) {
    platform::Log::Error("Minigames", "Error: minigame " + name + " is already registered at Minigames");
    return;
  }
  // A name whose game went with its scene is free again.
  _games[name] = platform::Handle<Minigame>(&game);
}

Minigame* MinigameRegistry::Find(const std::string& name) {
  const auto found = _games.find(name);
  return found == _games.end() ? nullptr : found->second.Get();
}

void MinigameRegistry::StartGame(const std::string& name, Minigame::RequestStart requestStart,
                                 std::function<void()> onResult, std::function<void()> onExit) {
  if (name.empty()) return;
  Minigame* game = Find(name);
  if (!game) return;
  // Set before the game starts, so an exit made during the start already finds it and clears it.
  _current = platform::Handle<Minigame>(game);
  const platform::Handle<Minigame> handle(game);
  game->StartGame(std::move(requestStart), std::move(onResult), [handle, onExit = std::move(onExit)] {
    // Cleared first, so the caller's exit already sees no game playing.
    if (_current == handle) _current.Reset();
    if (onExit) onExit();
  });
  // Registering hands over no points, so a game gets the last known ones here.
  game->SetPoints(_points);
}

void MinigameRegistry::SetPoints(int32_t points) {
  for (auto& [name, game] : _games) {
    if (Minigame* live = game.Get()) live->SetPoints(points);
  }
  _points = points;
}

void MinigameRegistry::SetAvailable(bool available) {
  for (auto& [name, game] : _games) {
    if (Minigame* live = game.Get()) live->SetAvailable(available);
  }
}

std::vector<std::string> MinigameRegistry::GetNames() {
  std::vector<std::string> names;
  for (const auto& [name, game] : _games) {
    if (game) names.push_back(name);
  }
  return names;
}

bool MinigameRegistry::IsPlaying() { return static_cast<bool>(_current); }

void MinigameRegistry::Exit() {
  Minigame* game = _current.Get();
  // Cleared first, so the game's exit callback finds nothing of its own to clear and only runs the
  // caller's onExit.
  _current.Reset();
  if (game) game->Exit();
}

void MinigameRegistry::Reset() {
  _games.clear();
  _points = 0;
  _current.Reset();
}

}  // namespace app
