#include "services/local_notification_service.h"

#include <chrono>
#include <exception>

#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace services {
namespace {
constexpr const char* Tag = "services";
}  // namespace

int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void LocalNotificationService::Schedule(int32_t id, const std::string& title, const std::string& message,
                                        int32_t delaySeconds) {
  if (!_channel) {
    try {
      _channel = NotificationChannel{"default", "Game", " "};
      _centre.RegisterChannel(*_channel);
    } catch (const std::exception& error) {
      platform::RethrowOutOfMemory();
      platform::Log::Error(Tag, error.what());
      return;
    }
  }
  try {
    LocalNotification notification;
    notification.title = title;
    notification.text = message;
    notification.smallIcon = "notification_small";
    notification.largeIcon = "notification";
    for (int i = 0; i < 4; ++i) notification.color[i] = Color[i];
    notification.fireTime = _clock() + delaySeconds;
    notification.channelId = _channel->id;
    _centre.Schedule(id, notification);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, error.what());
  }
}

void LocalNotificationService::Cancel(int32_t id) {
  try {
    _centre.Cancel(id);
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error(Tag, error.what());
  }
}

}  // namespace services
