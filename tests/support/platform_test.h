// The fixture of every unit test over the fake platform: at its end every fake
// reference is back to zero, none went below zero, and no device was handed
// another device's resource.
#pragma once

#include <gtest/gtest.h>

#include "tests/fakes/fake_direct3d.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_renderer.h"

namespace vexturn::testing {

class PlatformTest : public ::testing::Test {
 protected:
  void TearDown() override { ExpectPlatformClean(); }

  void ExpectPlatformClean() {
    for (const std::string& leak : platform.LeakReport()) ADD_FAILURE() << "reference not released: " << leak;
    for (const std::string& violation : platform.Violations()) ADD_FAILURE() << "violation: " << violation;
  }

  fakes::FakePlatform platform;
};

}  // namespace vexturn::testing
