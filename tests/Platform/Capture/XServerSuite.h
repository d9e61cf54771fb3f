#pragma once

#include "Platform/Capture/XServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorlen::test {

// A test suite sharing one private X server (with openbox when `withWindowManager`), started before its first
// test and ended after its last. Every test skips, saying why, when the server cannot start.
template <bool withWindowManager = false> class XServerSuite : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XServer::Options options;
        options.windowManager = withWindowManager;
        server_ = XServer::start(options, &skipReason_);
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override
    {
        if (!server_) {
            GTEST_SKIP() << skipReason_.toStdString();
        }
    }
    static XServer& server() { return *server_; }

private:
    inline static std::unique_ptr<XServer> server_;
    inline static QString skipReason_;
};

} // namespace vorlen::test
