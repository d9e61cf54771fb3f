#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

// libx265 3.5 leaks its copied parameters once per encoder it opens (the demo projects some window tests make
// encode HEVC); nothing of ours can free them. Qt 6.4's D-Bus connection thread (a take asks the session bus)
// still holds libdbus's read buffer when the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\nleak:libdbus-1.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace {

QtMessageHandler designTestQtHandler = nullptr;

// The offscreen platform cannot pass a window's minimum size on and says so for every such window.
void dropOffscreenSizeHintWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support propagateSizeHints"))) {
        return;
    }
    if (designTestQtHandler != nullptr) {
        designTestQtHandler(type, context, message);
    }
}

// The controls (and the editor window's tests, which share this main) are widgets, so the tests need a QApplication (on
// the offscreen platform); made here rather than at static initialisation because test discovery runs the binary
// without the test environment.
class DesignTestEnvironment : public testing::Environment {
public:
    DesignTestEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override
    {
        // VORLEN_TEST_ON_DISPLAY keeps the platform of the environment, for screenshots on an X server.
        if (!qEnvironmentVariableIsSet("VORLEN_TEST_ON_DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QStandardPaths::setTestModeEnabled(true);
        designTestQtHandler = qInstallMessageHandler(dropOffscreenSizeHintWarning);
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { application_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> application_;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new DesignTestEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
