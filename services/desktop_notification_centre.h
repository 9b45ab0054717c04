#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "services/local_notification_service.h"
#include "services/notification_centre.h"

namespace services {

// The desktop's notification centre: the schedule lives as long as the program runs, is checked
// once per frame (Update), and a notification that is due is logged and, when a desktop session
// bus is there, shown through libnotify. Main thread only.
class DesktopNotificationCentre : public INotificationCentre {
 public:
  explicit DesktopNotificationCentre(WallClock clock = SystemNow, bool showOnDesktop = HasSessionBus());
  ~DesktopNotificationCentre() override;
  DesktopNotificationCentre(const DesktopNotificationCentre&) = delete;
  DesktopNotificationCentre& operator=(const DesktopNotificationCentre&) = delete;

  void RegisterChannel(const NotificationChannel& channel) override;
  void Schedule(int32_t id, const LocalNotification& notification) override;
  void Cancel(int32_t id) override;

  // Fires what is due, in order of fire time; returns the ids fired.
  std::vector<int32_t> Update();
  size_t PendingCount() const { return _pending.size(); }
  const std::map<int32_t, LocalNotification>& Pending() const { return _pending; }

  static bool HasSessionBus();

 private:
  void Show(const LocalNotification& notification);

  WallClock _clock;
  bool _showOnDesktop = false;
  bool _libraryReady = false;
  std::vector<NotificationChannel> _channels;
  std::map<int32_t, LocalNotification> _pending;
};

}  // namespace services
