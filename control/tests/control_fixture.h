// The control of a test, hosted by ControlHost: made before the test body and closed after it.
#pragma once

#include "control/tests/control_host.h"

#include <gtest/gtest.h>

namespace control_test {

class ControlFixture : public ::testing::Test, public ControlHost {
protected:
    void SetUp() override { ASSERT_TRUE(create()); }
    void TearDown() override { destroy(); }
};

} // namespace control_test
