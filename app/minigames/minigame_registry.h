#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/minigames/minigame.h"
#include "platform/handle.h"

namespace app {

// The process's minigames by name. It does not own them: they live as long as their scene, and
// one whose scene is gone counts as not registered. Main thread only.
class MinigameRegistry {
 public:
  // The first registration of a name wins while its game lives.
  static void Register(Minigame& game);
  // Does nothing for an empty or unknown name.
  static void StartGame(const std::string& name, Minigame::RequestStart requestStart, std::function<void()> onResult,
                        std::function<void()> onExit);
  static void SetPoints(int32_t points);
  // Not kept: a game registered later does not get it.
  static void SetAvailable(bool available);
  static std::vector<std::string> GetNames();
  static bool IsPlaying();
  // Closes the open game; IsPlaying is false at once, whether or not the game obeys.
  static void Exit();
  // Forgets every game and the points, for tests.
  static void Reset();

 private:
  static Minigame* Find(const std::string& name);

  static inline std::map<std::string, platform::Handle<Minigame>> _games;
  static inline int32_t _points = 0;
  static inline platform::Handle<Minigame> _current;
};

}  // namespace app
