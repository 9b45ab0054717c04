#pragma once

#include <functional>
#include <optional>
#include <string>

namespace services {

// The platform's games service, reduced to what the sign-in uses. Main thread only; Authenticate
// may throw, and its result comes on the main thread.
class IGamesService {
 public:
  virtual ~IGamesService() = default;
  // Makes it the platform's active games and social service.
  virtual void Activate() = 0;
  virtual bool HasLocalPlayer() = 0;
  virtual bool IsAuthenticated() = 0;
  virtual std::optional<std::string> PlayerId() = 0;
  virtual void Authenticate(std::function<void(bool success)> onResult) = 0;
};

}  // namespace services
