#include "Design/AccessibleControl.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

QtMessageHandler windowTestQtHandler = nullptr;

// The offscreen platform cannot pass a window's minimum size on and says so for every window.
void dropOffscreenSizeHintWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support propagateSizeHints"))) {
        return;
    }
    if (windowTestQtHandler != nullptr) {
        windowTestQtHandler(type, context, message);
    }
}

// The window is made of widgets, so the tests need a QApplication (on the offscreen platform); made here rather
// than at static initialisation because test discovery runs the binary without the test environment.
class WindowTestEnvironment : public testing::Environment {
public:
    WindowTestEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        windowTestQtHandler = qInstallMessageHandler(dropOffscreenSizeHintWarning);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        vorlen::installDesignAccessibility();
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
    testing::AddGlobalTestEnvironment(new WindowTestEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
