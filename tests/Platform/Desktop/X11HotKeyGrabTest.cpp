/*
 * Runs X11HotKeyGrab against a test X server, with xdotool typing the keys and OtherXClient acting
 * as a rival program. Presses travel from the server through the Qt event loop to the grab's
 * signals, where PressLog collects them, so the tests must process events before they look at the
 * log. Silence is proved by order rather than by waiting: a key that must be reported is pressed
 * after one that must not be.
 */
#include "Platform/Desktop/X11HotKeyGrab.h"

#include "Platform/Capture/XServerSuite.h"
#include "Platform/Desktop/OtherXClient.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vorlen {
namespace {

using test::OtherXClient;
using test::processEventsUntil;
using Status = X11HotKeyGrab::Status;

constexpr std::uint32_t kKeysymM = 0x6d;
constexpr std::uint32_t kKeysymReturn = 0xff0d;
// X writes such a character as 0x1000000 plus its code point, so 0x2603 becomes 0x1002603.
constexpr std::uint32_t kKeysymSnowman = 0x1002603; // U+2603: on no keyboard
constexpr std::uint16_t kCtrlAlt = X11HotKeyGrab::controlMask | X11HotKeyGrab::mod1Mask;
constexpr std::uint16_t kLock = X11HotKeyGrab::lockMask;
constexpr std::uint16_t kNumLock = X11HotKeyGrab::mod2Mask;

// Every id a grab reports, in order.
class PressLog {
public:
    // Both handlers capture this, so the log must stay at one address and disconnect before it
    // goes. The copy operations are deleted for the same reason.
    explicit PressLog(X11HotKeyGrab& grab)
    {
        connections_[0] =
            QObject::connect(&grab, &X11HotKeyGrab::pressed, [this](std::uint32_t id) { ids_.push_back(id); });
        connections_[1] = QObject::connect(&grab, &X11HotKeyGrab::regrabbed, [this] { ++regrabs_; });
    }
    // The grab can outlive the log: the lock key rows make a new log per row on one grab, and a
    // connection left behind would write into a destroyed vector.
    ~PressLog()
    {
        for (const QMetaObject::Connection& connection : connections_) {
            QObject::disconnect(connection);
        }
    }
    PressLog(const PressLog&) = delete;
    PressLog& operator=(const PressLog&) = delete;
    const std::vector<std::uint32_t>& ids() const { return ids_; }
    int regrabs() const { return regrabs_; }
    // Returns as soon as the count is reached and does not look for extra presses, so callers
    // compare the whole list of ids afterwards.
    bool waitForPresses(std::size_t count) const
    {
        return processEventsUntil([&] { return ids_.size() >= count; });
    }

private:
    std::vector<std::uint32_t> ids_;
    int regrabs_ = 0;
    std::array<QMetaObject::Connection, 2> connections_;
};

class X11HotKeyGrabTest : public test::XServerSuite<> {
protected:
    // Gives null after recording a failure, so callers must assert on the pointer before using it.
    // The error text is read only when the expectation fails, which is when there is an error to
    // read.
    std::unique_ptr<X11HotKeyGrab> openGrab()
    {
        Result<std::unique_ptr<X11HotKeyGrab>> grab = X11HotKeyGrab::open(server().display());
        EXPECT_TRUE(grab.has_value()) << grab.error().message.toStdString();
        return grab ? std::move(grab).value() : nullptr;
    }
    // Sends the whole list through one xdotool run, which presses the keys in the order given.
    bool press(const QStringList& keys)
    {
        return server().run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
    }
};

// Lock keys toggled on for the scope's life.
class LockKeysOn {
public:
    // The initialisers rely on the members being declared as press_, keys_, ok_: the key press
    // that sets ok_ uses the other two, after the parameters have been moved from. An empty list
    // counts as success without running xdotool.
    LockKeysOn(std::function<bool(const QStringList&)> press, QStringList keys)
        : press_(std::move(press)), keys_(std::move(keys)), ok_(keys_.isEmpty() || press_(keys_))
    {
    }
    ~LockKeysOn()
    {
        // A second press toggles the locks off again, so the next row starts without them. If the
        // first press failed, nothing is sent, since that could turn a lock on.
        if (!keys_.isEmpty() && ok_) {
            press_(keys_);
        }
    }
    LockKeysOn(const LockKeysOn&) = delete;
    LockKeysOn& operator=(const LockKeysOn&) = delete;
    bool ok() const { return ok_; }

private:
    std::function<bool(const QStringList&)> press_;
    QStringList keys_;
    bool ok_;
};

TEST_F(X11HotKeyGrabTest, ReportsPressesOfExactlyItsModifiersWhateverTheLockKeys)
{
    const std::unique_ptr<X11HotKeyGrab> grab = openGrab();
    ASSERT_TRUE(grab);
    const std::vector<X11HotKeyGrab::Outcome> outcomes =
        grab->grab({{1, kKeysymM, kCtrlAlt}, {2, kKeysymReturn, kCtrlAlt}});
    ASSERT_EQ(outcomes.size(), 2U);
    EXPECT_EQ(outcomes[0].status, Status::registered);
    EXPECT_EQ(outcomes[1].status, Status::registered);

    struct LockRow {
        const char* name;
        QStringList keys;
    };
    const std::vector<LockRow> rows{
        {"no lock", {}},
        {"Num Lock", {QStringLiteral("Num_Lock")}},
        {"Caps Lock", {QStringLiteral("Caps_Lock")}},
        {"Num Lock and Caps Lock", {QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}},
    };
    for (const LockRow& row : rows) {
        SCOPED_TRACE(row.name);
        PressLog log(*grab);
        const LockKeysOn locks([this](const QStringList& keys) { return press(keys); }, row.keys);
        ASSERT_TRUE(locks.ok());
        // Ctrl+M and Ctrl+Alt+Shift+M are other combinations; only the last two are ours.
        ASSERT_TRUE(press({QStringLiteral("ctrl+m"), QStringLiteral("ctrl+alt+shift+m"),
                           QStringLiteral("ctrl+alt+Return"), QStringLiteral("ctrl+alt+m")}));
        ASSERT_TRUE(log.waitForPresses(2));
        // Return is pressed before M, hence 2 before 1. The two foreign combinations come first,
        // so a wrongly reported one would already stand at the front of the list.
        EXPECT_EQ(log.ids(), (std::vector<std::uint32_t>{2, 1}));
    }
}

TEST_F(X11HotKeyGrabTest, ACombinationAnotherClientHoldsIsReportedAndHeldNowhere)
{
    OtherXClient other(server().display());
    // The other program holds Ctrl+Alt+M only without lock keys.
    ASSERT_TRUE(other.grab(kKeysymM, kCtrlAlt));
    const std::unique_ptr<X11HotKeyGrab> grab = openGrab();
    ASSERT_TRUE(grab);
    PressLog log(*grab);
    const std::vector<X11HotKeyGrab::Outcome> outcomes =
        grab->grab({{1, kKeysymM, kCtrlAlt}, {2, kKeysymReturn, kCtrlAlt}});
    ASSERT_EQ(outcomes.size(), 2U);
    EXPECT_EQ(outcomes[0].status, Status::taken);
    // Only the bare Ctrl+Alt state is listed, because the variants with lock bits were still free
    // when the grab was tried.
    EXPECT_EQ(outcomes[0].failedStates, (std::vector<std::uint16_t>{kCtrlAlt}));
    EXPECT_EQ(outcomes[1].status, Status::registered);
    EXPECT_EQ(grab->outcomes(), outcomes);

    // Whole or not at all: with Num Lock on, where nobody holds it, the press still does not come here.
    {
        // Return is the marker here: once its id 2 has arrived, an earlier report for M would be
        // in the log too, so a list of just 2 shows that M stayed silent.
        const LockKeysOn numLock([this](const QStringList& keys) { return press(keys); }, {QStringLiteral("Num_Lock")});
        ASSERT_TRUE(numLock.ok());
        ASSERT_TRUE(press({QStringLiteral("ctrl+alt+m"), QStringLiteral("ctrl+alt+Return")}));
        ASSERT_TRUE(log.waitForPresses(1));
    }
    EXPECT_EQ(log.ids(), (std::vector<std::uint32_t>{2}));
    // Nor does it hold the lock states it got: the other program can take them all.
    EXPECT_TRUE(other.grab(kKeysymM, kCtrlAlt | kNumLock));
    // The X server refuses a key grab that another client already holds, so a success here shows
    // that this state was given back.
    EXPECT_TRUE(other.grab(kKeysymM, kCtrlAlt | kLock | kNumLock));
}

TEST_F(X11HotKeyGrabTest, AHotKeyHeldDownCountsOnce)
{
    const std::unique_ptr<X11HotKeyGrab> grab = openGrab();
    ASSERT_TRUE(grab);
    grab->grab({{1, kKeysymM, kCtrlAlt}, {2, kKeysymReturn, kCtrlAlt}});
    PressLog log(*grab);
    // Held past the server's repeat delay (660 ms), so the server repeats the key while it is down.
    ASSERT_TRUE(server().run(QStringLiteral("xdotool"),
                             {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+m"), QStringLiteral("sleep"),
                              QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("ctrl+alt+m"),
                              QStringLiteral("key"), QStringLiteral("ctrl+alt+Return")}));
    // Waits for the closing Return instead of a number of presses. Repeats counted by mistake
    // would come before it, giving 1, 1, 2 or longer instead of 1, 2.
    ASSERT_TRUE(processEventsUntil([&] { return !log.ids().empty() && log.ids().back() == 2; }));
    EXPECT_EQ(log.ids(), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(X11HotKeyGrabTest, ReleasesItsGrabsOnEachGrabAndAtItsEnd)
{
    {
        const std::unique_ptr<X11HotKeyGrab> grab = openGrab();
        ASSERT_TRUE(grab);
        grab->grab({{1, kKeysymM, kCtrlAlt}});
        // The new list replaces the old one as a whole; M is not in it and so must be released.
        grab->grab({{2, kKeysymReturn, kCtrlAlt}});
        // The check needs a second connection, because a client's own grabs never conflict with
        // each other. It probes states with lock bits, which shows that those variants are held
        // and released along with the plain one.
        OtherXClient other(server().display());
        EXPECT_TRUE(other.grab(kKeysymM, kCtrlAlt | kLock | kNumLock)) << "Ctrl+Alt+M is still held";
        EXPECT_FALSE(other.grab(kKeysymReturn, kCtrlAlt | kLock)) << "Ctrl+Alt+Return with Caps Lock is not held";
    }
    // The scope above has destroyed the grab, so Return must now be free for another client.
    OtherXClient afterwards(server().display());
    EXPECT_TRUE(afterwards.grab(kKeysymReturn, kCtrlAlt)) << "Ctrl+Alt+Return outlived the grab";
    EXPECT_TRUE(afterwards.grab(kKeysymReturn, kCtrlAlt | kNumLock));
}

TEST_F(X11HotKeyGrabTest, TellsDuplicatesAndKeysNoKeyTypes)
{
    const std::unique_ptr<X11HotKeyGrab> grab = openGrab();
    ASSERT_TRUE(grab);
    // Row 2 repeats the key and modifiers of row 1 under another id, row 4 differs from row 1 only
    // by Shift, and row 5 has the key symbol 0, which stands for no symbol.
    const std::vector<X11HotKeyGrab::Outcome> outcomes = grab->grab({{1, kKeysymM, kCtrlAlt},
                                                                     {2, kKeysymM, kCtrlAlt},
                                                                     {3, kKeysymSnowman, kCtrlAlt},
                                                                     {4, kKeysymM, kCtrlAlt | X11HotKeyGrab::shiftMask},
                                                                     {5, 0, kCtrlAlt}});
    ASSERT_EQ(outcomes.size(), 5U);
    EXPECT_EQ(outcomes[0].status, Status::registered);
    EXPECT_EQ(outcomes[1].status, Status::duplicate);
    // This is the id of the request that came first, not its index, which would be 0.
    EXPECT_EQ(outcomes[1].duplicateOf, 1U);
    EXPECT_EQ(outcomes[2].status, Status::noKey);
    EXPECT_EQ(outcomes[3].status, Status::registered) << "other modifiers make another combination";
    EXPECT_EQ(outcomes[4].status, Status::noKey);
}

TEST_F(X11HotKeyGrabTest, GrabsAgainWhenTheKeyboardMappingChanges)
{
    const std::unique_ptr<X11HotKeyGrab> grab = openGrab();
    ASSERT_TRUE(grab);
    PressLog log(*grab);
    ASSERT_EQ(grab->grab({{1, kKeysymSnowman, kCtrlAlt}}).front().status, Status::noKey);

    OtherXClient other(server().display());
    // Using a key without symbols leaves the rest of the keyboard as it was. The result 0 means
    // that none was found, so it must be ruled out before mapping.
    const std::uint8_t keycode = other.unusedKeycode();
    ASSERT_NE(keycode, 0);
    other.mapKeycode(keycode, kKeysymSnowman);
    // The test does not call grab() again. The outcome changes only because the event loop
    // delivers the server's mapping notice to the grab.
    ASSERT_TRUE(processEventsUntil([&] { return grab->outcomes().front().status == Status::registered; }));
    // A lower bound, because the number of mapping notices that arrive is not fixed.
    EXPECT_GE(log.regrabs(), 1);
    ASSERT_TRUE(press({QStringLiteral("ctrl+alt+U2603")}));
    ASSERT_TRUE(log.waitForPresses(1));
    EXPECT_EQ(log.ids(), (std::vector<std::uint32_t>{1}));

    // Clearing the key checks the way back: a registered hot key must turn into noKey once its
    // symbol is gone.
    other.mapKeycode(keycode, 0);
    EXPECT_TRUE(processEventsUntil([&] { return grab->outcomes().front().status == Status::noKey; }));
}

// A keyboard announces a new mapping right before its first key arrives (another keyboard, xdotool's virtual one),
// and the hot keys are grabbed again meanwhile: no press may fall between releasing and grabbing. Here the mapping
// of an unused key changes over and over while the hot key is pressed.
TEST_F(X11HotKeyGrabTest, NoPressIsLostWhileItGrabsAgainForANewMapping)
{
    const std::unique_ptr<X11HotKeyGrab> grab = openGrab();
    ASSERT_TRUE(grab);
    grab->grab({{1, kKeysymM, kCtrlAlt}});
    PressLog log(*grab);
    OtherXClient other(server().display());
    const std::uint8_t keycode = other.unusedKeycode();
    ASSERT_NE(keycode, 0);

    // At 20 ms apart, 60 presses take about 1.2 seconds, which leaves time for many mapping
    // changes in between.
    constexpr int kPresses = 60;
    // The process runs alongside the test so that the loop below can change the mapping while keys
    // arrive.
    QProcess presses;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without this, xdotool would type into whatever display the tests were started from.
    environment.insert(QStringLiteral("DISPLAY"), server().display());
    presses.setProcessEnvironment(environment);
    presses.start(QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("--repeat"), QString::number(kPresses),
                   QStringLiteral("--repeat-delay"), QStringLiteral("20"), QStringLiteral("ctrl+alt+m")});
    ASSERT_TRUE(presses.waitForStarted());
    // Even rounds put the symbol on the key and odd rounds clear it. Processing events in the loop
    // serves the grab and also lets QProcess notice that xdotool has ended, which is what stops
    // the loop.
    for (int flip = 0; presses.state() != QProcess::NotRunning; ++flip) {
        other.mapKeycode(keycode, flip % 2 == 0 ? kKeysymSnowman : 0);
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(presses.exitCode(), 0);
    // The loop may stop after an even round with the symbol still mapped, so the key is cleared
    // here.
    other.mapKeycode(keycode, 0);
    // The result can be ignored: after a timeout the comparison below fails and shows how many
    // presses came.
    log.waitForPresses(kPresses);
    // The parentheses matter: they make 60 elements of value 1, while braces would make a list of
    // the two numbers 60 and 1.
    EXPECT_EQ(log.ids(), std::vector<std::uint32_t>(kPresses, 1));
    EXPECT_GT(log.regrabs(), 1);
    EXPECT_EQ(grab->outcomes().front().status, Status::registered);
}

TEST(X11HotKeyGrabOpenTest, FailsNamingTheDisplayWhenNoServerAnswers)
{
    const Result<std::unique_ptr<X11HotKeyGrab>> grab = X11HotKeyGrab::open(QStringLiteral(":987"));
    ASSERT_FALSE(grab.has_value());
    EXPECT_EQ(grab.error().code, Error::Code::unsupported);
    EXPECT_TRUE(grab.error().message.contains(QStringLiteral(":987"))) << grab.error().message.toStdString();
}

} // namespace
} // namespace vorlen
