#include "Platform/Media/MediaLog.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// libx265 3.5 leaks its copied parameters once per encoder it opens; nothing of ours can free them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

// Without this every program that opened an HEVC encoder ends with a table of the suppressions it used.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace {

// Fonts, QPainter and queued calls need an application object; made here rather than at static
// initialisation because test discovery runs the binary without the test environment.
class QtEnvironment : public testing::Environment {
public:
    QtEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Tests never touch the real user's preferences or data.
        QStandardPaths::setTestModeEnabled(true);
        vorlen::quietMediaLogging();
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QGuiApplication> application_;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new QtEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
