/*
 * Drives a real pointer and keyboard through xdotool on a test X server and checks what
 * X11InputSource makes of them. Events reach the tests through a handler that appends them to a
 * locked list, while the pointer's position and shape are asked of the source directly. Input
 * arrives some time after xdotool returns, so each test starts the source first, sends input, and
 * waits for the result before judging it. The last test maps cursor names to shapes without using
 * a server.
 */
#include "Platform/Capture/X11InputSource.h"

#include "Platform/Capture/CursorShapes.h"
#include "Platform/Capture/XServerSuite.h"
#include "Platform/Process/HostClock.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vorlen {
namespace {

using test::TestWindow;
using test::waitUntil;
using test::XServer;

// Glyph numbers of the X core cursor font; the table of unnamed cursors further down uses the same
// two.
constexpr int kXtermGlyph = 152;
constexpr int kHand2Glyph = 60;

// Gathers events under a mutex, so that a test can poll the list while the source may still be
// adding to it.
class Collected {
public:
    // The returned handler keeps a pointer to this object, which therefore has to stay alive and
    // in place for as long as the source may call it.
    InputSource::EventHandler handler()
    {
        return [this](const InputEvent& event) {
            const std::scoped_lock lock(mutex_);
            events_.push_back(event);
        };
    }
    // Hands out a copy made under the lock, so callers can loop over it without holding up the
    // handler. Two calls may return lists of different length while the source runs.
    std::vector<InputEvent> events() const
    {
        const std::scoped_lock lock(mutex_);
        return events_;
    }

private:
    // Mutable because the const events() has to lock it too.
    mutable std::mutex mutex_;
    std::vector<InputEvent> events_;
};

class X11InputSourceTest : public test::XServerSuite<> {
protected:
    bool xdotool(const QStringList& arguments) { return server().run(QStringLiteral("xdotool"), arguments); }
};

TEST_F(X11InputSourceTest, ReportsClicksWithTheirPointAndTime)
{
    X11InputSource source(server().display());
    Collected collected;
    ASSERT_TRUE(source.start(collected.handler(), true));
    const double before = hostTimeNow();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("200"),
                         QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(waitUntil([&] { return collected.events().size() >= 2; }));
    const double after = hostTimeNow();
    source.stop();
    const std::vector<InputEvent> events = collected.events();
    // Exactly two: the pointer move that came before the click must not be reported as an event of
    // its own.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::buttonDown);
    EXPECT_EQ(events[1].kind, InputEvent::Kind::buttonUp);
    EXPECT_EQ(events[0].button, 3);
    EXPECT_EQ(events[0].position, QPoint(100, 200));
    // The start gets 10 ms of tolerance; the end needs none, because its time is read after both
    // events have been collected.
    EXPECT_GE(events[0].hostTime, before - 0.01);
    EXPECT_LE(events[1].hostTime, after);
    // The last pointer position can still be read after stop().
    EXPECT_EQ(source.pointer()->position, QPoint(100, 200));
}

TEST_F(X11InputSourceTest, ReportsKeysWithCharactersAndHeldModifiers)
{
    X11InputSource source(server().display());
    Collected collected;
    ASSERT_TRUE(source.start(collected.handler(), true));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("shift+b")}));
    // a down and up, Shift down, b down and up, Shift up (xdotool lets Shift go before b, and twice).
    const auto find = [&](std::uint32_t code, InputEvent::Kind kind) -> std::optional<InputEvent> {
        for (const InputEvent& event : collected.events()) {
            if (event.x11Keycode == code && event.kind == kind) {
                return event;
            }
        }
        return std::nullopt;
    };
    // X keycodes stand for keys, not characters, so b is 56 with or without Shift.
    constexpr std::uint32_t kA = 38, kB = 56, kShift = 50;
    // The release of b is the sixth event: a down, a up, Shift down, b down, Shift up, b up. The
    // second Shift release may or may not be in by the time the source stops, hence the lower
    // bound on the count below.
    ASSERT_TRUE(waitUntil([&] { return find(kB, InputEvent::Kind::keyUp).has_value(); }));
    source.stop();
    const std::vector<InputEvent> events = collected.events();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0].kind, InputEvent::Kind::keyDown);
    EXPECT_EQ(events[0].x11Keycode, kA);
    EXPECT_EQ(events[0].characters, QStringLiteral("a"));
    EXPECT_EQ(events[0].x11State, 0);
    EXPECT_EQ(events[1].kind, InputEvent::Kind::keyUp);
    const auto shiftDown = find(kShift, InputEvent::Kind::keyDown);
    ASSERT_TRUE(shiftDown);
    EXPECT_TRUE(shiftDown->isModifierKey);
    // 1 is the Shift bit of the X modifier state. The press of Shift already counts itself, and
    // the press of a, made before it, reads 0.
    EXPECT_EQ(shiftDown->x11State, 1) << "Shift is held once its press happened";
    const auto bDown = find(kB, InputEvent::Kind::keyDown);
    EXPECT_EQ(bDown->characters, QStringLiteral("b")) << "characters ignore the modifiers";
    EXPECT_EQ(bDown->x11State, 1);
    EXPECT_FALSE(bDown->isRepeat);
    // Whichever event came last, b's release or the repeated Shift release, Shift was already up
    // by then.
    EXPECT_EQ(events.back().x11State, 0);
}

TEST_F(X11InputSourceTest, WithoutKeysOnlyClicksArrive)
{
    X11InputSource source(server().display());
    Collected collected;
    // The second argument turns key events on or off; the two tests above pass true.
    ASSERT_TRUE(source.start(collected.handler(), false));
    // The key goes before the click, so if keys were reported they would be in the list ahead of
    // the buttons and fail the loop below.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return collected.events().size() >= 2; }));
    source.stop();
    for (const InputEvent& event : collected.events()) {
        EXPECT_TRUE(event.kind == InputEvent::Kind::buttonDown || event.kind == InputEvent::Kind::buttonUp);
    }
}

TEST_F(X11InputSourceTest, NamesThePointerShapeFromTheCursorName)
{
    // The windows cover x 0 to 199 and 300 to 499. The pointer visits x 50, then 350, then 700,
    // which lies outside both, and each step expects a different answer from the one before, so a
    // stale shape cannot pass.
    TestWindow text(server().display(), QRect(0, 0, 200, 200), Qt::white);
    text.setCursor(kXtermGlyph, "xterm");
    TestWindow link(server().display(), QRect(300, 0, 200, 200), Qt::white);
    link.setCursor(kHand2Glyph, "hand2");
    X11InputSource source(server().display());
    // The shape is read from the source, not delivered as an event, so the handler can ignore
    // everything.
    ASSERT_TRUE(source.start([](const InputEvent&) {}, false));

    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("50"), QStringLiteral("50")}));
    EXPECT_TRUE(waitUntil([&] { return source.cursorShape() == QStringLiteral("ibeam"); }));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("350"), QStringLiteral("50")}));
    EXPECT_TRUE(waitUntil([&] { return source.cursorShape() == QStringLiteral("pointer"); }));
    // The root's cursor has no name.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("500")}));
    EXPECT_TRUE(waitUntil([&] { return !source.cursorShape().has_value(); }));
    source.stop();
}

// Programs that make their pointers from the core cursor font without naming them (xterm, many toolkits on a
// desktop without cursor themes): the hot spot and size of the image tell the shape.
TEST_F(X11InputSourceTest, TellsUnnamedCursorsByTheirHotSpotAndSize)
{
    struct Glyph {
        int glyph;
        const char* shape; // nullptr: none of the recorder's shapes
    };
    // left_ptr, xterm, hand2, sb_h_double_arrow; circle has the size and hot spot of other cursors of the font, so
    // it cannot be told; fleur is a move cursor the recorder does not name.
    const Glyph glyphs[] = {{68, "arrow"}, {152, "ibeam"}, {60, "pointer"}, {108, "resizeLeftRight"},
                            {24, nullptr}, {52, nullptr}};
    // Holds the windows until the test ends, since each cursor shows only while its window exists.
    std::vector<std::unique_ptr<TestWindow>> windows;
    // Six windows of 100 x 100 stand side by side. The pointer later goes to the middle of each:
    // for index 3 the window starts at x 300 and the pointer moves to 350, 350.
    for (std::size_t i = 0; i < std::size(glyphs); ++i) {
        windows.push_back(
            std::make_unique<TestWindow>(server().display(), QRect(int(i) * 100, 300, 100, 100), Qt::white));
        windows.back()->setCursor(glyphs[i].glyph, "");
    }
    X11InputSource source(server().display());
    ASSERT_TRUE(source.start([](const InputEvent&) {}, false));
    for (std::size_t i = 0; i < std::size(glyphs); ++i) {
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(int(i) * 100 + 50), QStringLiteral("350")}));
        // A null shape becomes an empty optional, so one comparison serves both kinds of row. For
        // circle this means the shape of the double arrow before it has to go away.
        const std::optional<QString> expected =
            glyphs[i].shape ? std::optional(QString::fromLatin1(glyphs[i].shape)) : std::nullopt;
        // The pointer sits over the window once the server reports that window's cursor; fleur waits for none.
        EXPECT_TRUE(waitUntil([&] { return source.cursorShape() == expected; })) << glyphs[i].glyph;
    }
    source.stop();
}

struct ShapeCase {
    const char* cursorName;
    const char* shape; // nullptr: none
};

// Built on the plain parameter fixture rather than the X server suite, as the mapping takes
// nothing but a name.
class CursorShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(CursorShapeTest, MapsThemeNamesToShapes)
{
    const std::optional<QString> shape = cursorShapeForName(QString::fromLatin1(GetParam().cursorName));
    if (GetParam().shape) {
        EXPECT_EQ(shape, QString::fromLatin1(GetParam().shape));
    } else {
        EXPECT_FALSE(shape);
    }
}

// The rows mix core font names such as xterm with theme names such as ew-resize; watch stands for
// a known cursor that has no shape here.
INSTANTIATE_TEST_SUITE_P(Rows, CursorShapeTest,
                         testing::Values(ShapeCase{"left_ptr", "arrow"}, ShapeCase{"default", "arrow"},
                                         ShapeCase{"xterm", "ibeam"}, ShapeCase{"hand2", "pointer"},
                                         ShapeCase{"grabbing", "closedHand"}, ShapeCase{"ew-resize", "resizeLeftRight"},
                                         ShapeCase{"sb_v_double_arrow", "resizeUpDown"},
                                         ShapeCase{"not-allowed", "notAllowed"},
                                         ShapeCase{"vertical-text", "ibeamVertical"}, ShapeCase{"watch", nullptr},
                                         ShapeCase{"", nullptr}),
                         [](const auto& row) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, and no empty one: ew-resize becomes ew_resize. The results
                             // must also differ from each other, so two rows whose names differ
                             // only in - and _ would clash.
                             std::string name = row.param.cursorName;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name.empty() ? std::string("empty") : name;
                         });

} // namespace
} // namespace vorlen
