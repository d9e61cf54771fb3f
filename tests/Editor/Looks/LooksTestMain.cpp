#include "Design/AccessibleControl.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The menu is a widget, so the tests need a QApplication (on the offscreen platform); made here rather than at
// static initialisation because test discovery runs the binary without the test environment.
class LooksTestEnvironment : public testing::Environment {
public:
    LooksTestEnvironment(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The look file's type comes from the package in the source tree, read before anything asks for a type.
        const QByteArray mimeData = qgetenv("VORLEN_MIME_DATA");
        if (!mimeData.isEmpty()) {
            qputenv("XDG_DATA_DIRS", mimeData + ":/usr/local/share:/usr/share");
        }
        QStandardPaths::setTestModeEnabled(true);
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
    testing::AddGlobalTestEnvironment(new LooksTestEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
