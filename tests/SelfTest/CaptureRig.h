#pragma once

#include "SelfTest/CaptureRigServers.h"

#include <gtest/gtest.h>

namespace vorlen::test {

// A test suite on one rig: tests skip when it cannot start.
class CaptureRigTest : public testing::Test {
protected:
    static void SetUpTestSuite() { rig_ = CaptureRig::start(&why_); }
    static void TearDownTestSuite() { rig_ = CaptureRig{}; }
    void SetUp() override
    {
        if (!rig_.isRunning()) {
            GTEST_SKIP() << why_.toStdString();
        }
    }
    static inline CaptureRig rig_;
    static inline QString why_;
};

} // namespace vorlen::test
