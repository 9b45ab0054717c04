#include "services/desktop_notification_centre.h"

#include <libnotify/notify.h>

#include <algorithm>
#include <cstdlib>

#include "platform/log.h"

namespace services {
namespace {
constexpr const char* Tag = "services";
}  // namespace

DesktopNotificationCentre::DesktopNotificationCentre(WallClock clock, bool showOnDesktop)
    : _clock(std::move(clock)), _showOnDesktop(showOnDesktop) {}

DesktopNotificationCentre::~DesktopNotificationCentre() {
  if (_libraryReady) notify_uninit();
}

bool DesktopNotificationCentre::HasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address;
}

void DesktopNotificationCentre::RegisterChannel(const NotificationChannel& channel) { _channels.push_back(channel); }

void DesktopNotificationCentre::Schedule(int32_t id, const LocalNotification& notification) {
  _pending.insert_or_assign(id, notification);
}

void DesktopNotificationCentre::Cancel(int32_t id) { _pending.erase(id); }

std::vector<int32_t> DesktopNotificationCentre::Update() {
  if (_pending.empty()) return {};
  const int64_t now = _clock();
  std::vector<std::pair<int64_t, int32_t>> due;
  for (const auto& [id, notification] : _pending) {
    if (notification.fireTime <= now) due.emplace_back(notification.fireTime, id);
  }
  std::sort(due.begin(), due.end());
  std::vector<int32_t> fired;
  for (const auto& [time, id] : due) {
    const auto it = _pending.find(id);
    const LocalNotification notification = std::move(it->second);
    _pending.erase(it);
    platform::Log::Info(Tag, "Notification " + std::to_string(id) + ": " + notification.title + ": " + notification.text);
    Show(notification);
    fired.push_back(id);
  }
  return fired;
}

void DesktopNotificationCentre::Show(const LocalNotification& notification) {
  if (!_showOnDesktop) return;
  if (!_libraryReady) {
    _libraryReady = notify_init("narrio");
    if (!_libraryReady) {
      platform::Log::Warning(Tag, "Desktop notifications are not available");
      _showOnDesktop = false;
      return;
    }
  }
  NotifyNotification* shown = notify_notification_new(notification.title.c_str(), notification.text.c_str(), nullptr);
  GError* error = nullptr;
  if (!notify_notification_show(shown, &error)) {
    platform::Log::Warning(Tag, std::string("Desktop notification not shown: ") + (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
  }
  g_object_unref(G_OBJECT(shown));
}

}  // namespace services
