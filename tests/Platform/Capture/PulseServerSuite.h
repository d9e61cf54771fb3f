#pragma once

#include "Platform/Capture/PulseServerFixture.h"

#include <gtest/gtest.h>

namespace vorlen::test {

// A suite whose tests share one private PulseAudio daemon (PulseServer): started before the first test, stopped
// after the last; a daemon that cannot start fails the suite's set-up and skips its tests.
class PulseServerSuite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString failure;
        server_ = PulseServer::start(&failure).release();
        ASSERT_NE(server_, nullptr) << failure.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (server_ == nullptr) {
            GTEST_SKIP() << "no PulseAudio daemon";
        }
    }

    static inline PulseServer* server_ = nullptr;
};

} // namespace vorlen::test
