#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform::ui {

// A control's event: listeners added by code, and bindings that a view makes for itself (or a
// layout file describes) which RemoveAllListeners keeps. Listeners run in the order added,
// bindings first; one added or removed while the event runs takes effect from the next call.
template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;
  using Id = uint64_t;

  Id AddListener(Listener listener) { return Add(_listeners, std::move(listener)); }
  Id AddBinding(Listener listener) { return Add(_bindings, std::move(listener)); }
  void RemoveListener(Id id) {
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
    std::erase_if(_bindings, [id](const auto& entry) { return entry.first == id; });
  }
  // Code's listeners go; bindings stay.
  void RemoveAllListeners() { _listeners.clear(); }
  size_t ListenerCount() const { return _listeners.size() + _bindings.size(); }

  void Invoke(Args... args) const {
    const auto bindings = _bindings;
    const auto listeners = _listeners;
    for (const auto& entry : bindings) entry.second(args...);
    for (const auto& entry : listeners) entry.second(args...);
  }

 private:
  Id Add(std::vector<std::pair<Id, Listener>>& list, Listener listener) {
    const Id id = ++_nextId;
    list.emplace_back(id, std::move(listener));
    return id;
  }

  std::vector<std::pair<Id, Listener>> _bindings;
  std::vector<std::pair<Id, Listener>> _listeners;
  Id _nextId = 0;
};

}  // namespace platform::ui
