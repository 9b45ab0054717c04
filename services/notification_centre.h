#pragma once

#include <cstdint>
#include <string>

namespace services {

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
};

struct LocalNotification {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // red, green, blue, alpha
  int64_t fireTime = 0;                       // Unix seconds
  std::string channelId;
};

// The platform's notification centre. Every call may throw; the service catches and logs.
class INotificationCentre {
 public:
  virtual ~INotificationCentre() = default;
  virtual void RegisterChannel(const NotificationChannel& channel) = 0;
  // Scheduled under exactly `id`, replacing what that id had.
  virtual void Schedule(int32_t id, const LocalNotification& notification) = 0;
  virtual void Cancel(int32_t id) = 0;
};

}  // namespace services
