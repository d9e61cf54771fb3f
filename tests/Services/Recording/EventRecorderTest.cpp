#include "Services/Recording/EventRecorder.h"

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Input/KeyMapping.h"
#include "Platform/Capture/InputSource.h"
#include "Platform/Capture/SecureFieldProbe.h"
#include "Platform/Process/HostClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vorlen {
namespace {

// X key codes (evdev + 8) of a US keyboard and the stored codes they map to.
constexpr std::uint32_t kX11A = 38;         // stored 0
constexpr std::uint32_t kX11C = 54;         // stored 8
constexpr std::uint32_t kX11Return = 36;    // stored 36
constexpr std::uint32_t kX11ShiftLeft = 50; // stored 56
constexpr std::uint16_t kShiftState = 1;
constexpr std::uint16_t kControlState = 4;
constexpr std::uint16_t kAltState = 8;

class FakeInput : public InputSource {
public:
    Result<void> start(EventHandler onEvent, bool withKeys) override
    {
        const std::scoped_lock lock(mutex_);
        handler_ = std::move(onEvent);
        withKeys_ = withKeys;
        return {};
    }
    void stop() override
    {
        const std::scoped_lock lock(mutex_);
        handler_ = nullptr;
    }
    std::optional<PointerState> pointer() override
    {
        const std::scoped_lock lock(mutex_);
        return pointer_;
    }
    std::optional<QString> cursorShape() override
    {
        const std::scoped_lock lock(mutex_);
        return shape_;
    }

    void send(InputEvent event)
    {
        event.hostTime = hostTimeNow();
        const std::scoped_lock lock(mutex_);
        if (handler_ &&
            (withKeys_ || event.kind == InputEvent::Kind::buttonDown || event.kind == InputEvent::Kind::buttonUp)) {
            handler_(event);
        }
    }
    void key(std::uint32_t code, const char* characters, std::uint16_t state, bool isDown = true,
             bool isModifier = false, bool isRepeat = false)
    {
        InputEvent event;
        event.kind = isDown ? InputEvent::Kind::keyDown : InputEvent::Kind::keyUp;
        event.x11Keycode = code;
        event.characters = QString::fromUtf8(characters);
        event.x11State = state;
        event.isModifierKey = isModifier;
        event.isRepeat = isRepeat;
        send(event);
    }
    void setPointer(QPoint position, std::uint16_t state, std::optional<QString> shape = std::nullopt)
    {
        const std::scoped_lock lock(mutex_);
        pointer_ = PointerState{position, state};
        shape_ = std::move(shape);
    }

private:
    std::mutex mutex_;
    EventHandler handler_;
    bool withKeys_ = true;
    std::optional<PointerState> pointer_ = PointerState{};
    std::optional<QString> shape_;
};

class FakeProbe : public SecureFieldProbe {
public:
    bool isAvailable() override { return true; }
    std::optional<QRect> focusedSecureField() override
    {
        std::optional<QRect> field;
        {
            const std::scoped_lock lock(mutex_);
            field = field_;
        }
        ++polls_;
        return field;
    }
    void setField(std::optional<QRect> field)
    {
        const std::scoped_lock lock(mutex_);
        field_ = field;
    }
    // Returns once `count` more polls have run from start to end.
    void waitForPolls(int count)
    {
        const int target = polls_.load() + count + 1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (polls_.load() < target && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::mutex mutex_;
    std::optional<QRect> field_;
    std::atomic<int> polls_{0};
};

bool waitForEvents(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

EventRecorderOptions options()
{
    EventRecorderOptions result;
    result.rect = QRectF(0, 0, 1920, 1080);
    result.primaryHeight = 1080;
    return result;
}

TEST(EventRecorderTest, ClicksCarryTheButtonAndTheUprightPoint)
{
    FakeInput input;
    EventRecorder recorder(input, nullptr, options());
    ASSERT_TRUE(recorder.start());
    for (const int button : {1, 3, 2, 8}) {
        InputEvent event;
        event.kind = InputEvent::Kind::buttonDown;
        event.button = button;
        event.position = QPoint(100, 50);
        input.send(event);
    }
    recorder.stop();
    const auto clicks = recorder.events().clicks;
    ASSERT_EQ(clicks.size(), 4u);
    // Left 0, right 1, the rest 2; y 50 from the top of a 1080-high screen is 1030 from its bottom.
    EXPECT_EQ(clicks[0].button, 0);
    EXPECT_EQ(clicks[1].button, 1);
    EXPECT_EQ(clicks[2].button, 2);
    EXPECT_EQ(clicks[3].button, 2);
    EXPECT_EQ(clicks[0].point, QPointF(100, 1030));
    EXPECT_TRUE(clicks[0].isDown);
}

struct KeyCase {
    const char* name;
    std::uint32_t x11Keycode;
    const char* characters;
    std::uint16_t x11State;
    bool recordTypedText;
    std::int64_t expectedKeyCode;
    const char* expectedCharacters;
    std::uint64_t expectedModifiers;
};

class EventRecorderKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(EventRecorderKeyTest, StoresKeysAsTheFormatSaysAndMasksPlainTyping)
{
    const KeyCase& row = GetParam();
    FakeInput input;
    EventRecorderOptions opts = options();
    opts.recordTypedText = row.recordTypedText;
    EventRecorder recorder(input, nullptr, opts);
    ASSERT_TRUE(recorder.start());
    input.key(row.x11Keycode, row.characters, row.x11State);
    recorder.stop();
    const auto keys = recorder.events().keys;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].keyCode, row.expectedKeyCode);
    EXPECT_EQ(keys[0].characters, QString::fromUtf8(row.expectedCharacters));
    EXPECT_EQ(keys[0].modifiers, row.expectedModifiers);
    EXPECT_TRUE(keys[0].isDown);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EventRecorderKeyTest,
    testing::Values(KeyCase{"plainLetterIsMasked", kX11A, "a", 0, false, KeyMapping::kUnknownKeyCode, "\u2022", 0},
                    // The case of a letter would tell too much: Shift goes as well.
                    KeyCase{"shiftedLetterIsMasked", kX11A, "a", kShiftState, false, KeyMapping::kUnknownKeyCode,
                            "\u2022", 0},
                    // Ctrl is stored as command: a shortcut shows as typed.
                    KeyCase{"shortcutIsKept", kX11C, "c", kControlState, false, 8, "c", KeyEvent::commandMask},
                    KeyCase{"altLetterIsKept", kX11A, "a", kAltState, false, 0, "a", KeyEvent::optionMask},
                    KeyCase{"keyTypingNothingIsKept", kX11Return, "", 0, false, 36, "", 0},
                    KeyCase{"typedTextWhenAsked", kX11A, "a", kShiftState, true, 0, "a", KeyEvent::shiftMask}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EventRecorderTest, RepeatsAreDroppedAndModifierChangesSayWhetherTheFlagIsHeld)
{
    FakeInput input;
    EventRecorderOptions opts = options();
    opts.recordTypedText = true;
    EventRecorder recorder(input, nullptr, opts);
    ASSERT_TRUE(recorder.start());
    input.key(kX11ShiftLeft, "", kShiftState, true, true);
    input.key(kX11A, "a", kShiftState);
    input.key(kX11A, "a", kShiftState, true, false, true);
    input.key(kX11A, "a", kShiftState, false);
    input.key(kX11ShiftLeft, "", 0, false, true);
    recorder.stop();
    const auto keys = recorder.events().keys;
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].keyCode, 56);
    EXPECT_TRUE(keys[0].isDown);
    EXPECT_TRUE(keys[0].characters.isEmpty());
    EXPECT_TRUE(keys[1].isDown);
    EXPECT_FALSE(keys[2].isDown);
    EXPECT_EQ(keys[3].keyCode, 56);
    EXPECT_FALSE(keys[3].isDown);
}

TEST(EventRecorderTest, NothingTypedIntoAPasswordFieldIsStored)
{
    FakeInput input;
    FakeProbe probe;
    EventRecorderOptions opts = options();
    opts.recordTypedText = true;
    EventRecorder recorder(input, &probe, opts);
    ASSERT_TRUE(recorder.start());

    probe.waitForPolls(1);
    input.key(kX11A, "a", 0); // before any password field: kept
    probe.waitForPolls(2);

    // The focus moves into a field after a poll and before the next: the key typed in between is dropped too.
    input.key(kX11A, "b", 0);
    probe.setField(QRect(10, 20, 200, 30));
    probe.waitForPolls(1);
    input.key(kX11ShiftLeft, "", kShiftState, true, true); // modifier changes are kept
    input.key(kX11A, "c", kShiftState);
    // The focus leaves before the next poll: the key typed just before is still dropped.
    probe.setField(std::nullopt);
    probe.waitForPolls(2);

    input.key(kX11A, "d", 0); // well after: kept
    recorder.stop();

    QString typed;
    int modifierChanges = 0;
    for (const auto& key : recorder.events().keys) {
        typed += key.characters;
        modifierChanges += key.keyCode == 56 ? 1 : 0;
    }
    EXPECT_EQ(typed, QStringLiteral("ad"));
    EXPECT_EQ(modifierChanges, 1);
    const auto fields = recorder.events().secureFields;
    ASSERT_FALSE(fields.empty());
    // Pixel y 20 and height 30 on a 1080-high screen: 1080 - 50 = 1030 from the bottom.
    EXPECT_EQ(fields.front().frame, QRectF(10, 1030, 200, 30));
}

TEST(EventRecorderTest, SamplesThePointerWithShapeAreaAndZoomHolds)
{
    FakeInput input;
    input.setPointer(QPoint(30, 80), 0, QStringLiteral("ibeam"));
    EventRecorderOptions opts = options();
    opts.zoomFlag = KeyEvent::optionMask;
    std::mutex rectMutex;
    std::optional<QRectF> windowFrame = QRectF(0, 0, 100, 100);
    opts.rectProvider = [&]() {
        const std::scoped_lock lock(rectMutex);
        return windowFrame;
    };
    EventRecorder recorder(input, nullptr, opts);
    ASSERT_TRUE(recorder.start());
    ASSERT_TRUE(waitForEvents([&] { return !recorder.events().cursor.empty(); }));
    const auto first = recorder.events().cursor.front();
    EXPECT_EQ(first.point, QPointF(30, 1000));
    EXPECT_EQ(first.shape, QStringLiteral("ibeam"));
    EXPECT_EQ(first.rect, QRectF(0, 0, 100, 100));

    // The window moves, then closes: its last frame stays.
    {
        const std::scoped_lock lock(rectMutex);
        windowFrame = QRectF(50, 50, 100, 100);
    }
    ASSERT_TRUE(waitForEvents([&] { return recorder.events().cursor.back().rect == QRectF(50, 50, 100, 100); }));
    {
        const std::scoped_lock lock(rectMutex);
        windowFrame.reset();
    }
    // Alt is the option flag; holding Shift with it still counts.
    input.setPointer(QPoint(30, 80), kAltState | kShiftState);
    ASSERT_TRUE(waitForEvents([&] { return recorder.events().cursor.back().shape == std::nullopt; }));
    input.setPointer(QPoint(30, 80), 0);
    ASSERT_TRUE(waitForEvents([&] { return recorder.events().zoomHolds.size() == 1; }));
    input.setPointer(QPoint(30, 80), kAltState);
    ASSERT_TRUE(waitForEvents([&] {
        const auto cursor = recorder.events().cursor;
        return cursor.size() > 2 && cursor[cursor.size() - 2].t > recorder.events().zoomHolds.front().second;
    }));
    const double beforeStop = hostTimeNow();
    recorder.stop();
    const auto events = recorder.events();
    ASSERT_EQ(events.zoomHolds.size(), 2u) << "the hold still open at the stop ends there";
    EXPECT_LT(events.zoomHolds[0].first, events.zoomHolds[0].second);
    EXPECT_GE(events.zoomHolds[1].second, beforeStop);
    EXPECT_EQ(events.cursor.back().rect, QRectF(50, 50, 100, 100));
}

} // namespace
} // namespace vorlen
