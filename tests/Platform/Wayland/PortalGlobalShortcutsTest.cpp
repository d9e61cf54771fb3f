#include "Platform/Wayland/PortalGlobalShortcuts.h"

#include "Platform/Capture/SessionBusFixture.h"
#include "Platform/Wayland/FakeGlobalShortcutsPortal.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <optional>
#include <vector>

namespace vorlen {
namespace {

using test::FakeGlobalShortcutsPortal;
using test::portalEventsUntil;

// What a PortalGlobalShortcuts said.
struct PortalShortcutsHeard {
    std::optional<std::vector<PortalBoundShortcut>> bound;
    std::optional<QString> failure;
    QStringList presses;

    explicit PortalShortcutsHeard(PortalGlobalShortcuts& shortcuts)
    {
        QObject::connect(&shortcuts, &PortalGlobalShortcuts::bound,
                         [this](const std::vector<PortalBoundShortcut>& list) { bound = list; });
        QObject::connect(&shortcuts, &PortalGlobalShortcuts::bindFailed,
                         [this](const QString& reason) { failure = reason; });
        QObject::connect(&shortcuts, &PortalGlobalShortcuts::activated,
                         [this](const QString& id) { presses.push_back(id); });
    }
    void reset()
    {
        bound.reset();
        failure.reset();
    }
};

// The client against a fake portal on a private bus: what crosses the bus is what the real frontend exchanges.
class PortalGlobalShortcutsTest : public testing::Test {
protected:
    void SetUp() override
    {
        QString failure;
        bus_ = test::SessionBus::start(&failure);
        ASSERT_TRUE(bus_) << failure.toStdString();
    }
    std::unique_ptr<FakeGlobalShortcutsPortal> fake(FakeGlobalShortcutsPortal::Options options = {})
    {
        QString failure;
        auto portal = FakeGlobalShortcutsPortal::start(bus_->address(), std::move(options), &failure);
        EXPECT_TRUE(portal) << failure.toStdString();
        return portal;
    }
    std::unique_ptr<PortalGlobalShortcuts> client()
    {
        Result<std::unique_ptr<PortalGlobalShortcuts>> opened = PortalGlobalShortcuts::open(bus_->address());
        EXPECT_TRUE(opened) << (opened ? std::string() : opened.error().message.toStdString());
        return opened ? std::move(opened).value() : nullptr;
    }

    std::unique_ptr<test::SessionBus> bus_;
};

TEST_F(PortalGlobalShortcutsTest, BindsInANewSessionEachTimeAndHearsOnlyTheNewestOne)
{
    const auto portal = fake();
    ASSERT_TRUE(portal);
    const auto shortcuts = client();
    ASSERT_TRUE(shortcuts);
    EXPECT_EQ(shortcuts->version(), 1u);
    PortalShortcutsHeard heard(*shortcuts);

    shortcuts->bind({{QStringLiteral("pickerArea"), QStringLiteral("Record Area"), QStringLiteral("CTRL+ALT+LOGO+5")},
                     {QStringLiteral("toggleTeleprompter"), QStringLiteral("Toggle Teleprompter"),
                      QStringLiteral("CTRL+ALT+period")}});
    ASSERT_TRUE(portalEventsUntil([&] { return heard.bound.has_value(); }));
    EXPECT_EQ(*heard.bound, (std::vector<PortalBoundShortcut>{
                                {QStringLiteral("pickerArea"), QStringLiteral("CTRL+ALT+LOGO+5")},
                                {QStringLiteral("toggleTeleprompter"), QStringLiteral("CTRL+ALT+period")}}));
    FakeGlobalShortcutsPortal::Calls calls = portal->calls();
    ASSERT_EQ(calls.sessions.size(), 1);
    EXPECT_EQ(calls.boundSession, calls.sessions.front());
    EXPECT_EQ(calls.bound, (QStringList{QStringLiteral("pickerArea|Record Area|CTRL+ALT+LOGO+5"),
                                        QStringLiteral("toggleTeleprompter|Toggle Teleprompter|CTRL+ALT+period")}));
    const QString firstSession = calls.sessions.front();

    portal->press(QStringLiteral("pickerArea"));
    ASSERT_TRUE(portalEventsUntil([&] { return heard.presses.size() == 1; }));
    EXPECT_EQ(heard.presses.front(), QStringLiteral("pickerArea"));

    // Binding again: the first session is closed before a second one is made, and its presses go unheard.
    heard.reset();
    shortcuts->bind({{QStringLiteral("flagMistake"), QStringLiteral("Flag a Mistake"), QStringLiteral("CTRL+LOGO+m")}});
    ASSERT_TRUE(portalEventsUntil([&] { return heard.bound.has_value(); }));
    calls = portal->calls();
    ASSERT_EQ(calls.sessions.size(), 2);
    EXPECT_EQ(calls.closedSessions, QStringList{firstSession});
    EXPECT_EQ(calls.boundSession, calls.sessions.back());
    portal->press(QStringLiteral("pickerArea"), firstSession);
    portal->press(QStringLiteral("flagMistake"));
    ASSERT_TRUE(portalEventsUntil([&] { return heard.presses.size() == 2; }));
    EXPECT_EQ(heard.presses.back(), QStringLiteral("flagMistake"));

    // Nothing to bind lets go of everything without a new session.
    heard.reset();
    shortcuts->bind({});
    ASSERT_TRUE(portalEventsUntil([&] { return heard.bound.has_value(); }));
    EXPECT_TRUE(heard.bound->empty());
    ASSERT_TRUE(portalEventsUntil([&] { return portal->calls().closedSessions.size() == 2; }));
    EXPECT_EQ(portal->calls().sessions.size(), 2);
}

TEST_F(PortalGlobalShortcutsTest, AnswersThatTakeLessOrNothing)
{
    struct Case {
        const char* name;
        FakeGlobalShortcutsPortal::Options options;
        std::vector<QString> boundIDs; // when bound() is expected
        const char* failureWords;      // when bindFailed() is expected
    };
    const std::vector<Case> cases{
        {"one left out", {true, 0, {QStringLiteral("b")}}, {QStringLiteral("a")}, nullptr},
        {"declined", {true, 1, {}}, {}, "declined"},
        {"refused", {true, 2, {}}, {}, "refused"},
    };
    const auto portal = fake();
    ASSERT_TRUE(portal);
    for (const Case& c : cases) {
        portal->setOptions(c.options);
        const auto shortcuts = client();
        ASSERT_TRUE(shortcuts) << c.name;
        PortalShortcutsHeard heard(*shortcuts);
        shortcuts->bind({{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("CTRL+a")},
                         {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("CTRL+b")}});
        ASSERT_TRUE(portalEventsUntil([&] { return heard.bound || heard.failure; })) << c.name;
        if (c.failureWords != nullptr) {
            ASSERT_TRUE(heard.failure) << c.name;
            EXPECT_TRUE(heard.failure->contains(QLatin1String(c.failureWords))) << heard.failure->toStdString();
        } else {
            ASSERT_TRUE(heard.bound) << c.name;
            std::vector<QString> ids;
            for (const PortalBoundShortcut& shortcut : *heard.bound) {
                ids.push_back(shortcut.id);
            }
            EXPECT_EQ(ids, c.boundIDs) << c.name;
        }
    }
}

TEST_F(PortalGlobalShortcutsTest, GoesWhileThePortalHasNotAnsweredYet)
{
    const auto portal = fake();
    ASSERT_TRUE(portal);
    // Freed memory is overwritten, so a request that reaches for its gone connection fails here, not by chance.
    mallopt(M_PERTURB, 0xa5);
    for (int round = 0; round < 20; ++round) {
        auto shortcuts = client();
        ASSERT_TRUE(shortcuts);
        shortcuts->bind({{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("CTRL+a")}});
        // Its request is still waiting for the portal's Response as it goes (a program quitting as it starts).
        shortcuts.reset();
    }
    mallopt(M_PERTURB, 0);
    EXPECT_TRUE(portalEventsUntil([&] { return portal->calls().sessions.size() == 20; }));
}

TEST_F(PortalGlobalShortcutsTest, ADesktopWithoutThePortalIsSaidSo)
{
    const auto portal = fake({false, 0, {}});
    ASSERT_TRUE(portal);
    const Result<std::unique_ptr<PortalGlobalShortcuts>> opened = PortalGlobalShortcuts::open(bus_->address());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, Error::Code::unsupported);
    EXPECT_EQ(opened.error().message, QStringLiteral("This desktop offers no global shortcuts portal."));
}

// The headless desktop these tests run in: sway's portal back end casts screens and offers no shortcuts.
TEST(PortalGlobalShortcutsChainTest, TheWlrDesktopOffersNone)
{
    const Result<std::unique_ptr<PortalGlobalShortcuts>> opened = PortalGlobalShortcuts::open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, Error::Code::unsupported);
}

TEST(PortalShortcutTriggerTest, WritesThePortalsNotation)
{
    struct Case {
        const char* name;
        std::uint32_t keysym;
        std::uint16_t modifiers;
        std::optional<QString> trigger;
    };
    const std::vector<Case> cases{
        {"letter with Control and Alt", 'm', 4 | 8, QStringLiteral("CTRL+ALT+m")},
        {"capital letter as its small one", 'M', 4, QStringLiteral("CTRL+m")},
        {"every modifier, in the portal's order", '5', 64 | 1 | 8 | 4, QStringLiteral("CTRL+ALT+SHIFT+LOGO+5")},
        {"punctuation by its key name", '.', 4 | 8, QStringLiteral("CTRL+ALT+period")},
        {"Return with Super", 0xff0d, 4 | 64, QStringLiteral("CTRL+LOGO+Return")},
        {"function key", 0xffc6, 1, QStringLiteral("SHIFT+F9")},
        {"Num Lock and Caps Lock bits are not modifiers here", 'a', 2 | 16, QStringLiteral("a")},
        {"a keysym without a name here", 0x1000100, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortalGlobalShortcuts::triggerFor(c.keysym, c.modifiers), c.trigger) << c.name;
    }
}

} // namespace
} // namespace vorlen
