#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "services/notification_centre.h"

namespace services {

// Now, in Unix seconds; tests give a clock of their own.
using WallClock = std::function<int64_t()>;
int64_t SystemNow();

// Schedules and cancels the app's local notifications under the caller's ids, on the one channel
// "default" ("Game") and with the app's look. Platform failures are logged as errors and the
// notification in question is dropped. Main thread only.
class LocalNotificationService {
 public:
  static constexpr float Color[4] = {0.0f, 0.86f, 1.0f, 1.0f};

  // The centre must outlive the service.
  explicit LocalNotificationService(INotificationCentre& centre, WallClock clock = SystemNow)
      : _centre(centre), _clock(std::move(clock)) {}

  void Schedule(int32_t id, const std::string& title, const std::string& message, int32_t delaySeconds);
  void Cancel(int32_t id);

 private:
  INotificationCentre& _centre;
  WallClock _clock;
  // Kept before it is registered: a failed registration is not tried again.
  std::optional<NotificationChannel> _channel;
};

}  // namespace services
