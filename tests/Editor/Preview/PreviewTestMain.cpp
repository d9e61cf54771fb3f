#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

QtMessageHandler previewStandardMessages = nullptr;

// The offscreen platform says so for every window hint it cannot honour; nothing a test looks at.
void previewTestMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    if (previewStandardMessages != nullptr) {
        previewStandardMessages(type, context, message);
    }
}

// The panel is made of widgets, so the tests need a QApplication (on the offscreen platform); made here rather than
// at static initialisation because test discovery runs the binary without the test environment.
class PreviewTestEnvironment : public testing::Environment {
public:
    PreviewTestEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        previewStandardMessages = qInstallMessageHandler(previewTestMessages);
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
    testing::AddGlobalTestEnvironment(new PreviewTestEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
