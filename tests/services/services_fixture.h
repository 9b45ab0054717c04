#pragma once

// A world stepped by hand, a data folder of its own and the stored settings in it, for every
// services test; log lines are captured.

#include <gtest/gtest.h>

#include <memory>

#include "platform/application.h"
#include "platform/crash_report_metadata.h"
#include "platform/log.h"
#include "platform/stored_settings.h"
#include "platform/world.h"
#include "services/obscured_constants.h"
#include "storage/user_data_store.h"
#include "tests/common/log_capture.h"
#include "tests/common/temp_dir.h"

namespace services_test {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Log::ResetOnce();
    platform::Application::Configure({root / "data", {}});
    storage::UserDataStore::Configure({});
    platform::CrashReportMetadata::Clear();
    world = std::make_unique<platform::World>();
    settings = std::make_unique<platform::StoredSettings>(platform::Application::PersistentDataPath() /
                                                          platform::StoredSettings::FileName);
  }
  void TearDown() override {
    world.reset();
    platform::Application::Configure({});
  }

  // One frame that lasted `seconds`.
  void Step(double seconds = 0.0) { world->Step(seconds); }

  testing_support::TempDir root;
  std::unique_ptr<platform::World> world;
  std::unique_ptr<platform::StoredSettings> settings;
  services::ObscuredConstants constants;
  testing_support::LogCapture log;
};

}  // namespace services_test
