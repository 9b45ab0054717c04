/*
 * Checks how LocalNotificationService turns a delay in seconds into a pending notification, and
 * how it copes with a centre that throws. The first two tests use the real desktop centre, where
 * nothing fires until Update is called after the clock has moved. The last one uses a scripted
 * centre to refuse the channel or the notification.
 */
#include "services/local_notification_service.h"

#include <gtest/gtest.h>

#include "services/desktop_notification_centre.h"
#include "tests/services/service_fakes.h"
#include "tests/services/services_fixture.h"

namespace {

using services::DesktopNotificationCentre;
using services::LocalNotificationService;
using services_test::FakeNotificationCentre;

class LocalNotificationServiceTest : public services_test::ServicesTest {
 protected:
  // 2026-12-30 12:00:00 UTC, moved by the test.
  int64_t now = 1798632000;
  // Reads the fixture's now at each call, so moving now moves the time for the centre and the
  // service together.
  services::WallClock clock = [this] { return now; };
};

TEST_F(LocalNotificationServiceTest, AReminderForAnHourAtNoonFiresAtOneOnTheDesktop) {
  DesktopNotificationCentre centre(clock, false);
  LocalNotificationService notifications(centre, clock);
  notifications.Schedule(10001, "Tickets", "A free ticket is waiting", 3600);
  ASSERT_EQ(centre.PendingCount(), 1u);
  const services::LocalNotification& pending = centre.Pending().at(10001);
  EXPECT_EQ(pending.fireTime, now + 3600);
  EXPECT_EQ(pending.channelId, "default");
  EXPECT_EQ(pending.smallIcon, "notification_small");
  EXPECT_EQ(pending.largeIcon, "notification");
  EXPECT_FLOAT_EQ(pending.color[1], 0.86f);

  // One second short of the hour nothing is due; at exactly 3600 it fires, so the limit itself
  // counts as due.
  now += 3599;
  EXPECT_TRUE(centre.Update().empty());
  now += 1;
  EXPECT_EQ(centre.Update(), std::vector<int32_t>{10001});
  EXPECT_TRUE(log.Contains("Notification 10001: Tickets: A free ticket is waiting"));
  EXPECT_TRUE(centre.Update().empty()) << "fired once";
}

TEST_F(LocalNotificationServiceTest, CancelAndRescheduleKeepOnePendingPerId) {
  DesktopNotificationCentre centre(clock, false);
  LocalNotificationService notifications(centre, clock);
  notifications.Cancel(10002);  // nothing scheduled: nothing happens
  notifications.Schedule(10002, "Come back", "a", 60);
  notifications.Cancel(10002);
  notifications.Schedule(10002, "Come back", "b", 120);
  notifications.Schedule(10001, "Tickets", "c", 30);
  // Moves past both delays, 30 and 120, so a single Update finds two due and has to order them,
  // although 10002 was scheduled first.
  now += 200;
  EXPECT_EQ(centre.Update(), (std::vector<int32_t>{10001, 10002})) << "in order of fire time";
  EXPECT_FALSE(log.Contains("Come back: a"));
  EXPECT_TRUE(log.Contains("Come back: b"));
}

TEST_F(LocalNotificationServiceTest, TheChannelIsRegisteredOnceEvenWhenThatFails) {
  FakeNotificationCentre centre;
  centre.failRegistration = true;
  LocalNotificationService notifications(centre, clock);
  notifications.Schedule(1, "t", "m", 5);
  // A refused channel costs this notification as well, but the exception does not reach the
  // caller.
  EXPECT_TRUE(centre.scheduled.empty());
  EXPECT_TRUE(log.Contains("channel refused"));
  ASSERT_EQ(centre.channels.size(), 1u);
  EXPECT_EQ(centre.channels[0].id, "default");
  EXPECT_EQ(centre.channels[0].name, "Game");
  EXPECT_EQ(centre.channels[0].description, " ");

  centre.failRegistration = false;
  // The same request now goes through: the one attempt at the channel counts as done although it
  // failed, and later notifications are still handed over.
  notifications.Schedule(1, "t", "m", 5);
  EXPECT_EQ(centre.channels.size(), 1u) << "not tried again";
  EXPECT_EQ(centre.scheduled.count(1), 1u);

  centre.failSchedule = true;
  notifications.Schedule(2, "t", "m", 5);
  EXPECT_TRUE(log.Contains("schedule refused"));
  EXPECT_EQ(centre.scheduled.count(2), 0u);
}

}  // namespace
