#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace resources {

class ResourceSet;

// The loader of one resource named by one or more paths: the main path first, then extra paths
// that some kinds use (an atlas beside a skeleton). A ResourceSet makes each loader itself (so a
// loader has a constructor without arguments), loads it at most once and releases it once.
//
// Load calls onComplete exactly once, inside the call or later on the main thread, whether or not
// a value came of it. A set may release and destroy its loaders while their loads are in flight,
// so a loader wraps every callback that can come back later in WeakCallback, which then does
// nothing (a late value passed to it is simply destroyed with its arguments), and calls
// onComplete last: the loader and `paths` may be gone when it returns.
class ResourceLoader {
 public:
  using Paths = std::vector<std::string>;

  ResourceLoader();
  virtual ~ResourceLoader();
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  virtual void Load(const Paths& paths, std::function<void()> onComplete) = 0;
  // Frees whatever the loader holds, its value included.
  virtual void Release() = 0;
  // The type of value the loader produces.
  virtual std::type_index ValueType() const = 0;

  // Set by the owning set just before it calls Release.
  bool Released() const { return _life->released; }

 protected:
  // `callback`, run only while this loader lives and has not been released.
  template <class F>
  auto WeakCallback(F callback) const {
    return WeakCallback<ResourceLoader>([callback = std::move(callback)](ResourceLoader&, auto&&... args) mutable {
      callback(std::forward<decltype(args)>(args)...);
    });
  }
  // The same, given the loader (a Self) as it is found when the callback runs, before the
  // callback's own arguments: the callback holds no pointer to it.
  template <class Self, class F>
  auto WeakCallback(F callback) const {
    return [life = std::weak_ptr<Life>(_life), callback = std::move(callback)](auto&&... args) mutable {
      const std::shared_ptr<Life> alive = life.lock();
      if (!alive || alive->released || !alive->owner) return;
      callback(static_cast<Self&>(*alive->owner), std::forward<decltype(args)>(args)...);
    };
  }

 private:
  friend class ResourceSet;
  struct Life {
    bool released = false;
    ResourceLoader* owner = nullptr;  // none once the loader is destroyed
  };

  // Marks the loader released, then releases it.
  void Retire();

  std::shared_ptr<Life> _life;
};

}  // namespace resources
