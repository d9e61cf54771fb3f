#include "Editor/Live/EditorWindowRegistry.h"

#include "Agent/Context/AppAgentHost.h"
#include "Agent/Context/ProjectResolver.h"
#include "Agent/Tools/RunTool.h"
#include "Editor/Model/EditorFixtures.h"

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

class EditorWindowRegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        first_.open();
        second_.open();
        // The application fails to open anything, a turn of the event loop later.
        registry_ = std::make_shared<EditorWindowRegistry>([this](const QString& url) {
            opened_.push_back(url);
            QTimer::singleShot(0, [registry = std::weak_ptr(registry_), url] {
                if (const auto alive = registry.lock()) {
                    alive->openFailed(url);
                }
            });
        });
        firstWindow_ = registry_->addEditor(first_.bundle, first_.bundle, first_.model, handle(1));
        secondWindow_ = registry_->addEditor(second_.bundle, second_.bundle, second_.model, handle(2));
        host_ = std::make_unique<AppAgentHost>(registry_);
    }

    AppWindowHandle handle(int tag)
    {
        return AppWindowHandle{[this, tag] { calls_.push_back(tag * 10 + 1); },
                               [this, tag] { calls_.push_back(tag * 10 + 2); }};
    }

    EditorHarness first_;
    EditorHarness second_;
    std::shared_ptr<EditorWindowRegistry> registry_;
    std::unique_ptr<AppAgentHost> host_;
    int firstWindow_ = 0;
    int secondWindow_ = 0;
    std::vector<int> calls_;
    std::vector<QString> opened_;
};

TEST_F(EditorWindowRegistryTest, OrderAndKeyWindowFollowTheWindowsReports)
{
    // The newest window opens in front; nothing is key until a window says so.
    EXPECT_EQ(registry_->windowOrder(), (std::vector<int>{secondWindow_, firstWindow_}));
    EXPECT_EQ(registry_->keyWindow(), std::nullopt);
    EXPECT_EQ(host_->frontmostProject(), ProjectResolver::canonical(second_.bundle));

    registry_->windowActivated(firstWindow_);
    EXPECT_EQ(registry_->windowOrder(), (std::vector<int>{firstWindow_, secondWindow_}));
    EXPECT_EQ(registry_->keyWindow(), firstWindow_);
    EXPECT_EQ(host_->openProjects(), (std::vector<QString>{ProjectResolver::canonical(first_.bundle),
                                                           ProjectResolver::canonical(second_.bundle)}));

    // A settings window in front and key: the front-most editor is still the answer.
    const int settings = registry_->addWindow({});
    registry_->windowDeactivated(firstWindow_);
    registry_->windowActivated(settings);
    EXPECT_EQ(registry_->keyWindow(), settings);
    EXPECT_EQ(host_->frontmostProject(), ProjectResolver::canonical(first_.bundle));
    EXPECT_EQ(registry_->editors().size(), 2u);

    // A late deactivation of a window that is no longer key changes nothing.
    registry_->windowDeactivated(firstWindow_);
    EXPECT_EQ(registry_->keyWindow(), settings);

    // Closing the key window leaves no key window; closing an editor forgets it and its model.
    registry_->removeWindow(settings);
    EXPECT_EQ(registry_->keyWindow(), std::nullopt);
    registry_->removeWindow(firstWindow_);
    EXPECT_EQ(registry_->windowOrder(), std::vector<int>{secondWindow_});
    EXPECT_EQ(registry_->model(firstWindow_), nullptr);
    EXPECT_EQ(first_.model.use_count(), 1);
    ASSERT_EQ(registry_->editors().size(), 1u);
    EXPECT_EQ(registry_->editors().front().window, secondWindow_);

    // Unknown windows are ignored.
    registry_->windowActivated(999);
    registry_->removeWindow(999);
    EXPECT_EQ(registry_->keyWindow(), std::nullopt);
}

TEST_F(EditorWindowRegistryTest, OpeningAnOpenBundleRaisesItsWindowAndOthersGoToTheApplication)
{
    // Reached through a link and through "..": the editor opened under the plain path.
    const QString link = first_.folder.filePath(QStringLiteral("Link.vorlen"));
    ASSERT_TRUE(QFile::link(first_.bundle, link));
    EXPECT_EQ(fixtures::waitForResult(registry_->openEditor(link)), std::nullopt);
    EXPECT_EQ(fixtures::waitForResult(
                  registry_->openEditor(first_.folder.filePath(QStringLiteral("Other/../Fixture.vorlen")))),
              std::nullopt);
    EXPECT_EQ(calls_, (std::vector<int>{11, 12, 11, 12}));
    EXPECT_EQ(registry_->windowOrder().front(), firstWindow_);
    EXPECT_TRUE(opened_.empty());

    // The application opened nothing, so the host reports the failure (without waiting out the open time).
    const QString elsewhere = first_.folder.filePath(QStringLiteral("Elsewhere.vorlen"));
    const AgentResult<void> opened = fixtures::waitForResult(host_->openEditor(elsewhere));
    EXPECT_EQ(opened_, std::vector<QString>{elsewhere});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().text, QStringLiteral("The editor could not open Elsewhere.vorlen."));
}

// A wait for a window suspends the caller instead of running the event loop inside it; calls for one bundle
// share one open, and every way the open can end answers them all.
TEST_F(EditorWindowRegistryTest, OpenWaitsSuspendShareOneOpenAndAllEnd)
{
    struct EndCase {
        const char* name;
        std::function<void(std::shared_ptr<EditorWindowRegistry>&, const QString& bundle)> end;
        std::optional<QString> expected;
    };
    const EndCase cases[] = {
        {"window registered",
         [this](std::shared_ptr<EditorWindowRegistry>& registry, const QString& bundle) {
             registry->addEditor(bundle, bundle, second_.model, {});
         },
         std::nullopt},
        {"failure with a reason",
         [](std::shared_ptr<EditorWindowRegistry>& registry, const QString& bundle) {
             registry->openFailed(bundle + QStringLiteral("/"), QStringLiteral("It is damaged."));
         },
         QStringLiteral("It is damaged.")},
        {"registry gone", [](std::shared_ptr<EditorWindowRegistry>& registry, const QString&) { registry.reset(); },
         QStringLiteral("The application closed.")},
    };
    for (const EndCase& row : cases) {
        SCOPED_TRACE(row.name);
        // This application never finishes opening by itself.
        std::vector<QString> asked;
        auto registry = std::make_shared<EditorWindowRegistry>([&asked](const QString& url) { asked.push_back(url); });
        const QString bundle = first_.folder.filePath(QStringLiteral("Pending.vorlen"));
        QCoro::Task<std::optional<QString>> first = registry->openEditor(bundle);
        QCoro::Task<std::optional<QString>> second = registry->openEditor(bundle);
        EXPECT_FALSE(first.isReady());
        EXPECT_FALSE(second.isReady());
        EXPECT_EQ(asked, std::vector<QString>{bundle});

        row.end(registry, bundle);
        EXPECT_EQ(fixtures::waitForResult(std::move(first)), row.expected);
        EXPECT_EQ(fixtures::waitForResult(std::move(second)), row.expected);
    }
}

TEST_F(EditorWindowRegistryTest, WatchedWindowReportsActivationAndItsEnd)
{
    auto window = std::make_unique<QObject>();
    registry_->watch(secondWindow_, window.get());
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    EXPECT_EQ(registry_->keyWindow(), secondWindow_);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window.get(), &deactivate);
    EXPECT_EQ(registry_->keyWindow(), std::nullopt);

    window.reset();
    EXPECT_EQ(registry_->windowOrder(), std::vector<int>{firstWindow_});

    // A window that outlives the registry reports to nobody.
    auto late = std::make_unique<QObject>();
    registry_->watch(firstWindow_, late.get());
    host_.reset();
    registry_.reset();
    QCoreApplication::sendEvent(late.get(), &activate);
    late.reset();
}

} // namespace
} // namespace vorlen
