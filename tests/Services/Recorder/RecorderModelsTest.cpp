/*
 * Checks the recorder's small interface models and rules by feeding them plain values and
 * comparing the texts, positions, choices and menu entries that come back. Time comes from a
 * VirtualClock that the tests advance by hand, and the toolbar's devices come from a fake with
 * editable tables, so the results do not depend on waiting. Models that announce changes are given
 * a counting or collecting callback before they are driven. The placement, meter and menu
 * functions take their whole input as arguments, while the toolbar model's refresh also reads
 * preferences, which those tests hold in a ScopedPrefsFile. Larger sets of cases are tables: a
 * struct for the row, a parameterized fixture and a lambda that names the row.
 */
#include "Core/Input/GlobalCommand.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "RecorderFakes.h"
#include "Services/Recorder/CountdownController.h"
#include "Services/Recorder/PillModel.h"
#include "Services/Recorder/RecordingStatusItem.h"
#include "Services/Recorder/ToolbarMenus.h"
#include "Services/Recorder/ToolbarModel.h"
#include "Services/Recorder/ToolbarRules.h"

#include <gtest/gtest.h>

#include <map>

namespace vorlen {
namespace {

using recorderfakes::VirtualClock;

// ---- pill

struct PillTimeCase {
    // Becomes the last part of the generated test's name, so it must be unique within the table
    // and hold only letters, digits and underscores; GoogleTest refuses other names.
    const char* name;
    // Fractions matter here: the table has a value just below a full minute to tell cutting from
    // rounding.
    double seconds;
    const char* expected;
};

class PillFormatTest : public testing::TestWithParam<PillTimeCase> {};

TEST_P(PillFormatTest, FormatsTheElapsedTime)
{
    EXPECT_EQ(PillModel::format(GetParam().seconds), QString::fromUtf8(GetParam().expected));
}

// The hour part appears from 3600 s on and is not padded, while minutes and seconds keep two
// digits: 3599 s is 59 × 60 + 59 and stays "59:59", one second more gives "1:00:00". A negative
// time reads as zero instead of showing a minus sign.
INSTANTIATE_TEST_SUITE_P(Rows, PillFormatTest,
                         testing::Values(PillTimeCase{"zero", 0, "00:00"}, PillTimeCase{"cutNotRounded", 59.9, "00:59"},
                                         PillTimeCase{"lastMinuteOfHour", 3599, "59:59"},
                                         PillTimeCase{"oneHour", 3600, "1:00:00"},
                                         // 10 h 2 min 5 s = 36125 s
                                         PillTimeCase{"tenHours", 36125, "10:02:05"},
                                         PillTimeCase{"negative", -5, "00:00"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PillModelTest, ButtonsFollowThePausedStateAndTheFlagCount)
{
    PillModel pill;
    int changes = 0;
    // Set before the first setter runs, otherwise the count below would miss announcements.
    pill.onChange = [&] { ++changes; };
    EXPECT_EQ(pill.pauseSymbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(pill.pauseHelp(), QStringLiteral("Pause"));
    EXPECT_EQ(pill.flagSymbol(), QStringLiteral("flag"));
    pill.setPaused(true);
    pill.setFlags(1);
    // The same value again on purpose: the three setter calls are expected to give three
    // announcements, so a repeated flag count is announced as well.
    pill.setFlags(1);
    EXPECT_EQ(pill.pauseSymbol(), QStringLiteral("play.fill"));
    EXPECT_EQ(pill.pauseHelp(), QStringLiteral("Resume"));
    EXPECT_EQ(pill.flagSymbol(), QStringLiteral("flag.fill"));
    EXPECT_EQ(changes, 3);
    // Neither pausing nor flagging ends the starting look; that takes a separate signal.
    EXPECT_TRUE(pill.isStarting());
}

TEST(PillModelTest, FlagTooltipNamesTheShortcutOnlyWhenBound)
{
    // Without a key combination the parentheses go too, so the text never shows an empty pair.
    EXPECT_EQ(PillModel::flagHelpText(std::nullopt),
              QStringLiteral("Flag a mistake — it shows as a red flag in the editor"));
    const std::optional<KeyCombo> combo = GlobalCommand(GlobalCommand::flagMistake).defaultCombo();
    // An assertion that ends the test, because the combination is dereferenced in the next check.
    ASSERT_TRUE(combo);
    EXPECT_EQ(PillModel::flagHelpText(combo), QStringLiteral("Flag a mistake (") + combo->display() +
                                                  QStringLiteral(") — it shows as a red flag in the editor"));
}

// ---- status item

TEST(RecordingStatusItemTest, UpdatesOnlyWhileShown)
{
    RecordingStatusItem item;
    // An update before show() is dropped: the title still equals a default-built one, and show()
    // then starts at "00:00" instead of at the 5 seconds given here.
    item.update(5, false);
    EXPECT_EQ(item.title(), RecordingStatusItem::Title());
    item.show();
    EXPECT_EQ(item.title(), (RecordingStatusItem::Title{"● ", RecordingStatusItem::DotColour::red, "00:00"}));
    // 3725 s = 1 × 3600 + 2 × 60 + 5, hence "1:02:05". The second argument is the paused state,
    // which turns the dot from red to orange.
    item.update(3725, true);
    EXPECT_EQ(item.title(), (RecordingStatusItem::Title{"● ", RecordingStatusItem::DotColour::orange, "1:02:05"}));
    // Showing an item that is already shown must not start it afresh; a reset would put the time
    // back to "00:00" in the middle of a take.
    item.show();
    EXPECT_EQ(item.title().time, QStringLiteral("1:02:05"));
    int clicks = 0;
    item.onClick = [&] { ++clicks; };
    item.clicked();
    EXPECT_EQ(clicks, 1);
    item.remove();
    EXPECT_FALSE(item.isShown());
}

// ---- countdown

TEST(CountdownControllerTest, NothingToCountAnswersTrueAtOnce)
{
    // With zero or a negative count start() returns false and has already called the answer with
    // true by then. A caller therefore has to be ready for the answer to arrive inside start(),
    // before it sees the return value.
    VirtualClock clock;
    for (const int seconds : {0, -2}) {
        CountdownController countdown(clock);
        std::vector<bool> answers;
        EXPECT_FALSE(countdown.start(seconds, [&](bool ranOut) { answers.push_back(ranOut); }));
        EXPECT_EQ(answers, std::vector<bool>{true});
        EXPECT_FALSE(countdown.isCounting());
    }
}

TEST(CountdownControllerTest, ShowsEachNumberForOneSecond)
{
    VirtualClock clock;
    CountdownController countdown(clock);
    std::vector<bool> answers;
    std::vector<int> shown;
    // Installed before start(), because the first number is announced by start() itself; set
    // later, the list would lack the 3.
    countdown.onChange = [&] { shown.push_back(countdown.number()); };
    countdown.start(3, [&](bool ranOut) { answers.push_back(ranOut); });
    // The numbers 3, 2 and 1 appear at 0, 1 and 2 s, and the last one also stays for its full
    // second. At 2.999 s there is no answer yet; the remaining 0.001 s brings it.
    clock.advance(2.999);
    EXPECT_TRUE(answers.empty());
    clock.advance(0.001);
    EXPECT_EQ(shown, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(answers, std::vector<bool>{true});
    // A countdown that has run out leaves no timer behind on the clock.
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST(CountdownControllerTest, CancelAnswersOnceAndLaterTicksChangeNothing)
{
    VirtualClock clock;
    CountdownController countdown(clock);
    std::vector<bool> answers;
    // A count of one, cancelled after half a second: the answer is false, and neither the second
    // cancel nor the 3 s that follow may add another or change the number on show.
    countdown.start(1, [&](bool ranOut) { answers.push_back(ranOut); });
    clock.advance(0.5);
    countdown.cancel();
    countdown.cancel();
    clock.advance(3);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(countdown.number(), 1);

    // The opposite order: the countdown runs out first and the cancel comes late, so the one
    // answer stays true.
    CountdownController ranOut(clock);
    // Both controllers write to the same list, so the first one's false has to go before the
    // second starts.
    answers.clear();
    ranOut.start(1, [&](bool result) { answers.push_back(result); });
    clock.advance(1);
    ranOut.cancel();
    EXPECT_EQ(answers, std::vector<bool>{true});
}

// ---- toolbar model

struct ShortNameCase {
    const char* name;
    const char* input;
    const char* expected;
};

class ShortNameTest : public testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNameTest, ShortensToTheLimit)
{
    // The limit of 9 counts what a reader sees as characters and decides whether the name is
    // shortened at all. The added dots are not held to it: "Camerabr..." has 11 characters.
    EXPECT_EQ(ToolbarModel::shortName(QString::fromUtf8(GetParam().input), 9), QString::fromUtf8(GetParam().expected));
}

// Names of up to 9 characters pass unchanged. A longer one is reduced to its first word if that
// has at most 8 characters, so "Logitec Brio 4K Stream" keeps "Logitec". Otherwise the first 8
// characters stay: "Continuity" has 10 and becomes "Continui". In the last row ten accented
// letters, twenty code points, are cut after the eighth letter and not between a letter and its
// accent.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortNameTest,
    testing::Values(ShortNameCase{"fits", "FaceTi", "FaceTi"}, ShortNameCase{"exactlyNine", "Nine Char", "Nine Char"},
                    // 22 characters, first word of 7
                    ShortNameCase{"firstWordOfThree", "Logitec Brio 4K Stream", "Logitec..."},
                    // 18 characters, first word of 8
                    ShortNameCase{"firstWordOfEight", "Elgato12 Facecam X", "Elgato12..."},
                    ShortNameCase{"singleLongWord", "Camerabrand", "Camerabr..."},
                    ShortNameCase{"longFirstWord", "Continuity Camera", "Continui..."},
                    // Four user-perceived characters, each two code points: fits.
                    ShortNameCase{"graphemes", "e\u0301e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301e\u0301"},
                    ShortNameCase{"cutBetweenGraphemes",
                                  "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
                                  "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301..."}),
    [](const auto& row) { return std::string(row.param.name); });

// Answers the toolbar's device questions from public tables, so a test can unplug something by
// changing a member before the refresh.
class ToolbarFakeDevices final : public ToolbarDevices {
public:
    std::optional<QString> cameraName(const QString& id) const override
    {
        const auto found = cameras.find(id);
        // The explicit optional gives both branches a common type; std::nullopt and a plain
        // QString have none.
        return found == cameras.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    std::optional<QString> microphoneName(const QString& id) const override
    {
        const auto found = microphones.find(id);
        if (found != microphones.end()) {
            return found->second;
        }
        // An unknown microphone falls back to the default input, unlike an unknown camera, which
        // yields nothing. With defaultInput reset the answer is empty too, which gives the refresh
        // its last fallback.
        return defaultInput;
    }
    std::vector<RunningApplication> runningApplications() const override { return applications; }

    std::map<QString, QString> cameras{{QStringLiteral("cam-1"), QStringLiteral("Desk Camera")}};
    std::map<QString, QString> microphones{{QStringLiteral("mic-1"), QStringLiteral("USB Mic")}};
    std::optional<QString> defaultInput = QStringLiteral("Built-in Audio");
    // The second program runs but has no name, for the row in which the chosen program is found
    // and still cannot be labelled.
    std::vector<RunningApplication> applications{{QStringLiteral("org.music"), QStringLiteral("Music"), true},
                                                 {QStringLiteral("org.mute"), std::nullopt, true}};
};

struct RefreshCase {
    const char* name;
    const char* cameraID;
    const char* systemAudio;
    const char* micID;
    // False empties the fake's default input, so an unknown microphone ID then finds no name at
    // all.
    bool hasInputDevice;
    QString cameraName;
    bool cameraOn;
    QString systemAudioName;
    bool systemAudioOn;
    QString micName;
    bool micOn;
};

class ToolbarRefreshTest : public testing::TestWithParam<RefreshCase> {
protected:
    // A member rather than a local, so that it exists before the first Prefs::set in the test body
    // and lasts until the checks are done.
    ScopedPrefsFile prefs_;
};

TEST_P(ToolbarRefreshTest, DerivesTheLabelsFromThePreferencesAndDevices)
{
    const RefreshCase& row = GetParam();
    ASSERT_TRUE(Prefs::set(Prefs::cameraDeviceID, QString::fromUtf8(row.cameraID)));
    ASSERT_TRUE(Prefs::set(Prefs::systemAudioSource, QString::fromUtf8(row.systemAudio)));
    ASSERT_TRUE(Prefs::set(Prefs::microphoneDeviceID, QString::fromUtf8(row.micID)));
    ToolbarFakeDevices devices;
    if (!row.hasInputDevice) {
        devices.defaultInput.reset();
    }
    ToolbarModel model;
    // Given before the refresh to show what the refresh does to it: the level survives while a
    // microphone is chosen and drops to 0 when there is none, so no old level stays on the meter.
    model.setMicLevel(0.7);
    model.refreshDevices(devices);
    EXPECT_EQ(model.cameraName(), row.cameraName);
    EXPECT_EQ(model.cameraOn(), row.cameraOn);
    EXPECT_EQ(model.systemAudioName(), row.systemAudioName);
    EXPECT_EQ(model.systemAudioOn(), row.systemAudioOn);
    EXPECT_EQ(model.micName(), row.micName);
    EXPECT_EQ(model.micOn(), row.micOn);
    EXPECT_DOUBLE_EQ(model.micLevel(), row.micOn ? 0.7 : 0.0);
}

// An unplugged camera counts as off, but a missing sound source does not. A program that is not
// running or has no name turns into "All apps" and stays on. For the microphone, "default" reads
// "Default" and an empty ID means off; the unknown "mic-9" takes the default input's name,
// "Built-in Audio", and if that is missing as well, "Default".
INSTANTIATE_TEST_SUITE_P(Rows, ToolbarRefreshTest,
                         testing::Values(RefreshCase{"chosenDevices", "cam-1", "all", "mic-1", true, "Desk Camera",
                                                     true, "All apps", true, "USB Mic", true},
                                         RefreshCase{"unpluggedCamera", "cam-9", "none", "default", true, "No camera",
                                                     false, "No audio", false, "Default", true},
                                         RefreshCase{"namedApplication", "", "org.music", "", true, "No camera", false,
                                                     "Music", true, "No mic", false},
                                         RefreshCase{"applicationNotRunning", "", "org.gone", "mic-9", true,
                                                     "No camera", false, "All apps", true, "Built-in Audio", true},
                                         RefreshCase{"applicationWithoutName", "", "org.mute", "mic-9", false,
                                                     "No camera", false, "All apps", true, "Default", true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ToolbarModelTest, ModesRoundTripExactly)
{
    // Goes through allModes() instead of a list of its own, so a mode added there is covered here;
    // the size check below then fails as a reminder to look at this test.
    for (const ToolbarModel::Mode mode : ToolbarModel::allModes()) {
        EXPECT_EQ(ToolbarModel::modeFromRaw(ToolbarModel::rawValue(mode)), mode);
    }
    EXPECT_EQ(ToolbarModel::allModes().size(), 5u);
    EXPECT_EQ(ToolbarModel::modeFromRaw(QStringLiteral("Screenshot")), std::nullopt);
}

TEST(ToolbarModelTest, EveryRefreshAnnouncesAllSourceFields)
{
    const ScopedPrefsFile prefs;
    ToolbarFakeDevices devices;
    ToolbarModel model;
    int changes = 0;
    model.onChange = [&] { ++changes; };
    model.refreshDevices(devices);
    // Nothing has changed since the first refresh, yet it announces again: 2 refreshes × 6
    // announcements = 12. Listeners cannot take an announcement as proof of a new value.
    model.refreshDevices(devices);
    EXPECT_EQ(changes, 12);
}

// ---- placement, meters and bubble

struct PillPlaceCase {
    const char* name;
    std::optional<QRectF> avoiding;
    // The preference that asks for the pill to stay out of the recorded area; when false, the area
    // is ignored even if it covers the whole frame.
    bool keepOutside;
    QPointF expected;
};

class PillPlacementTest : public testing::TestWithParam<PillPlaceCase> {};

// Visible frame x 0–1920, y 0–1050 (y upward): default x = 960 − 170 = 790, y = 1050 − 100 + 18 = 968.
TEST_P(PillPlacementTest, PlacesThePill)
{
    EXPECT_EQ(ToolbarRules::pillOrigin(QRectF(0, 0, 1920, 1050), GetParam().avoiding, GetParam().keepOutside),
              GetParam().expected);
}

// The pill leaves its default place only if the area reaches the card and there is room elsewhere.
// An area at the lower left does not touch it, and a full-screen area leaves no room, so both keep
// (790, 968). When it moves, it is centred on the area: for x 600 to 1400 the middle is 1000, and
// 1000 − 170 = 830.
INSTANTIATE_TEST_SUITE_P(
    Rows, PillPlacementTest,
    testing::Values(PillPlaceCase{"noArea", std::nullopt, true, QPointF(790, 968)},
                    PillPlaceCase{"preferenceOff", QRectF(0, 0, 1920, 1050), false, QPointF(790, 968)},
                    PillPlaceCase{"areaElsewhere", QRectF(0, 0, 400, 300), true, QPointF(790, 968)},
                    // The area y 750–1050 covers the card (y 996–1040); no room above it, 750 below: the card's top
                    // goes 14 under it: x = round(700 − 170), y = 750 − 100 + 14.
                    PillPlaceCase{"areaAlongTheTop", QRectF(100, 750, 1200, 300), true, QPointF(530, 664)},
                    // The area y 500–1000: 50 points above is not enough, 500 below is: y = 500 − 86.
                    PillPlaceCase{"notEnoughRoomAbove", QRectF(600, 500, 800, 500), true, QPointF(830, 414)},
                    PillPlaceCase{"fullScreen", QRectF(0, 0, 1920, 1050), true, QPointF(790, 968)}),
    [](const auto& row) { return std::string(row.param.name); });

// The fractions are chosen to show that x is rounded to whole points while y is not: 30.5 + 16
// stays 46.5.
TEST(ToolbarRulesTest, ToolbarSitsCentredAboveTheBottom)
{
    // midX 1920 + 640.5 = 2560.5; 2560.5 − 516 = 2044.5 rounds away from zero.
    EXPECT_EQ(ToolbarRules::toolbarOrigin(QRectF(1920, 30.5, 1281, 1000)), QPointF(2045, 46.5));
    // The point is the centre of a square with sides of 260: 10 − 130 = −120. The frame may
    // therefore reach into negative coordinates.
    EXPECT_EQ(ToolbarRules::countdownFrame(QPointF(10, 10)), QRectF(-120, -120, 260, 260));
}

struct BubbleCase {
    const char* name;
    bool toolbarVisible;
    const char* cameraID;
    bool previewOn;
    ToolbarRules::CameraAuthorization authorization;
    ToolbarRules::BubbleAction expected;
};

class CameraBubbleTest : public testing::TestWithParam<BubbleCase> {};

TEST_P(CameraBubbleTest, FollowsTheToolbarAndTheCameraChoice)
{
    const BubbleCase& row = GetParam();
    EXPECT_EQ(ToolbarRules::cameraBubble(row.toolbarVisible, QString::fromUtf8(row.cameraID), row.previewOn,
                                         row.authorization),
              row.expected);
}

using Auth = ToolbarRules::CameraAuthorization;
using Bubble = ToolbarRules::BubbleAction;
// Each hidden row changes one condition of the "shown" row, so a failure points to that condition.
// Access is requested only where the toolbar, the camera and the preview all call for the bubble;
// after a refusal it is hidden and not asked for again.
INSTANTIATE_TEST_SUITE_P(
    Rows, CameraBubbleTest,
    testing::Values(BubbleCase{"shown", true, "cam", true, Auth::authorized, Bubble::show},
                    BubbleCase{"toolbarHidden", false, "cam", true, Auth::authorized, Bubble::hide},
                    BubbleCase{"noCamera", true, "", true, Auth::authorized, Bubble::hide},
                    BubbleCase{"previewOff", true, "cam", false, Auth::authorized, Bubble::hide},
                    BubbleCase{"notAsked", true, "cam", true, Auth::notDetermined, Bubble::requestAccess},
                    BubbleCase{"refused", true, "cam", true, Auth::denied, Bubble::hide}),
    [](const auto& row) { return std::string(row.param.name); });

// Both meters need a chosen source and a granted permission, and give back the stored ID
// unchanged. No choice is written differently for the two: an empty ID for the microphone, "none"
// for system audio.
TEST(ToolbarRulesTest, MetersRunOnlyForAChosenGrantedSource)
{
    EXPECT_EQ(ToolbarRules::microphoneMeterDevice(QStringLiteral("default"), true), QStringLiteral("default"));
    EXPECT_EQ(ToolbarRules::microphoneMeterDevice(QString(), true), std::nullopt);
    EXPECT_EQ(ToolbarRules::microphoneMeterDevice(QStringLiteral("mic-1"), false), std::nullopt);
    EXPECT_EQ(ToolbarRules::systemMeterSource(QStringLiteral("all"), true), QStringLiteral("all"));
    EXPECT_EQ(ToolbarRules::systemMeterSource(QStringLiteral("org.music"), true), QStringLiteral("org.music"));
    EXPECT_EQ(ToolbarRules::systemMeterSource(QStringLiteral("none"), true), std::nullopt);
    EXPECT_EQ(ToolbarRules::systemMeterSource(QStringLiteral("all"), false), std::nullopt);
}

// ---- menus

using Entry = ToolbarMenus::Entry;

// Turns a menu into one text per entry, so that order, check marks, disabled items and headings
// can be compared in a single list. A separator becomes "---", a checked item starts with "✓ ",
// and headings and notes stand in square brackets.
QStringList menuTitles(const std::vector<Entry>& entries)
{
    QStringList titles;
    for (const Entry& entry : entries) {
        QString title = entry.kind == Entry::Kind::separator ? QStringLiteral("---") : entry.title;
        if (entry.checked) {
            title = QStringLiteral("✓ ") + title;
        }
        // Limited to real items, because headings, notes and separators cannot be chosen anyway
        // and would only clutter the expected lists.
        if (entry.kind == Entry::Kind::item && !entry.enabled) {
            title += QStringLiteral(" (off)");
        }
        // Comes last, so the brackets enclose everything that was added before.
        if (entry.kind == Entry::Kind::header || entry.kind == Entry::Kind::note) {
            title = QStringLiteral("[") + title + QStringLiteral("]");
        }
        titles.append(title);
    }
    return titles;
}

TEST(ToolbarMenusTest, CameraMenuChecksTheStoredCameraOnly)
{
    const std::vector<ToolbarMenus::Device> cameras{{QStringLiteral("c1"), QStringLiteral("Desk")},
                                                    {QStringLiteral("c2"), QStringLiteral("Room")}};
    EXPECT_EQ(menuTitles(ToolbarMenus::cameraMenu(QStringLiteral("c2"), cameras, true)),
              (QStringList{"No camera", "---", "Desk", "✓ Room", "---", "✓ Show Camera Preview"}));
    // A stored camera that is not connected checks nothing, not even "No camera", because the
    // choice still exists. Without devices the two separators stand next to each other.
    EXPECT_EQ(menuTitles(ToolbarMenus::cameraMenu(QStringLiteral("unplugged"), {}, false)),
              (QStringList{"No camera", "---", "---", "Show Camera Preview"}));
    EXPECT_EQ(ToolbarMenus::cameraMenu(QString(), cameras, true).at(0).checked, true);
}

TEST(ToolbarMenusTest, MicrophoneMenuChecksDefaultNoneOrTheDevice)
{
    const std::vector<ToolbarMenus::Device> microphones{{QStringLiteral("m1"), QStringLiteral("USB")}};
    EXPECT_EQ(menuTitles(ToolbarMenus::microphoneMenu(QStringLiteral("default"), microphones)),
              (QStringList{"No microphone", "---", "✓ Default", "USB"}));
    EXPECT_EQ(menuTitles(ToolbarMenus::microphoneMenu(QString(), microphones)),
              (QStringList{"✓ No microphone", "---", "Default", "USB"}));
    // As with cameras, a device that has gone leaves the menu without a check mark; it is not
    // shown as "Default".
    EXPECT_EQ(menuTitles(ToolbarMenus::microphoneMenu(QStringLiteral("gone"), microphones)),
              (QStringList{"No microphone", "---", "Default", "USB"}));
}

TEST(ToolbarMenusTest, SystemAudioCandidatesAreRegularOtherAppsSortedByCodePoint)
{
    std::vector<RunningApplication> apps;
    for (int i = 0; i < 25; ++i) {
        // Two digits, "app 00" to "app 24", so that sorting by code point gives the same order as
        // counting. With "app 2" and "app 10" the check on the last kept entry would not hold.
        apps.push_back(
            {QStringLiteral("org.app%1").arg(i), QStringLiteral("app %1").arg(i, 2, 10, QLatin1Char('0')), true});
    }
    apps.push_back({QStringLiteral("org.zed"), QStringLiteral("Zed"), true, QStringLiteral("zed-editor")});
    apps.push_back({QStringLiteral("org.twin.b"), QStringLiteral("Twin"), true});
    apps.push_back({QStringLiteral("org.twin.a"), QStringLiteral("Twin"), true});
    // This one and the next two are left out, each for another reason: not a regular program, the
    // recorder itself, and no ID. The last one lacks only a name and is kept.
    apps.push_back({QStringLiteral("org.agent"), QStringLiteral("Agent"), false});
    apps.push_back({QStringLiteral("org.vorlen"), QStringLiteral("Vorlen"), true});
    apps.push_back({std::nullopt, QStringLiteral("Nameless id"), true});
    apps.push_back({QStringLiteral("org.noname"), std::nullopt, true});

    const std::vector<RunningApplication> kept =
        ToolbarMenus::systemAudioCandidates(apps, QStringLiteral("org.vorlen"));
    // 25 numbered programs plus Zed, the two Twins and the nameless one make 29, cut to 20 after
    // sorting. Four of them sort before "app 00", so index 19 holds number 15.
    ASSERT_EQ(kept.size(), 20u);
    // No name first, then capitals before small letters, equal names in the desktop's order.
    EXPECT_EQ(kept[0].bundleID, QStringLiteral("org.noname"));
    EXPECT_EQ(kept[1].bundleID, QStringLiteral("org.twin.b"));
    EXPECT_EQ(kept[2].bundleID, QStringLiteral("org.twin.a"));
    EXPECT_EQ(kept[3].bundleID, QStringLiteral("org.zed"));
    EXPECT_EQ(kept[19].name, QStringLiteral("app 15"));

    const std::vector<Entry> menu = ToolbarMenus::systemAudioMenu(QStringLiteral("org.zed"), kept);
    // A program without a name is listed under its ID.
    EXPECT_EQ(menuTitles(menu).mid(0, 7),
              (QStringList{"All apps", "No system audio", "---", "[Only this app]", "org.noname", "Twin", "Twin"}));
    // Four fixed lines come first, so kept[3], the stored choice Zed, stands at 4 + 3 = 7.
    EXPECT_TRUE(menu.at(7).checked);
    // Each program's item shows its icon.
    EXPECT_EQ(menu.at(7).iconName, "zed-editor");
    EXPECT_EQ(menu.at(4).iconName, "");
    // With no candidates the separator and the heading disappear as well.
    EXPECT_EQ(menuTitles(ToolbarMenus::systemAudioMenu(QStringLiteral("none"), {})),
              (QStringList{"All apps", "✓ No system audio"}));
}

TEST(ToolbarMenusTest, DeviceMenuListsDevicesAndPhoneMirrorWindows)
{
    // Without devices their section is left out altogether, while the mirror section stays and
    // explains with a note how to fill it.
    EXPECT_EQ(
        menuTitles(ToolbarMenus::deviceMenu({}, {})),
        (QStringList{"[Phone mirrors & emulators]", "[Mirror a phone with scrcpy or start an Android emulator]"}));
    // One window of each sort: a phone mirror without a title, listed as "Phone", an ordinary
    // terminal, which is left out, and an emulator, listed under its window title.
    const std::vector<WindowInfo> windows{
        WindowInfo{5, QRectF(0, 0, 300, 600), QStringLiteral("scrcpy"), 9, QString()},
        WindowInfo{6, QRectF(0, 0, 300, 600), QStringLiteral("Terminal"), 10, QStringLiteral("sh")},
        WindowInfo{7, QRectF(0, 0, 300, 600), QStringLiteral("qemu-system-x86_64"), 11,
                   QStringLiteral("Android Emulator - Pixel_8:5554")}};
    const std::vector<Entry> menu =
        ToolbarMenus::deviceMenu({{QStringLiteral("u1"), QStringLiteral("Pat's Phone")}}, windows);
    EXPECT_EQ(menuTitles(menu), (QStringList{"[Devices]", "Pat's Phone", "---", "[Phone mirrors & emulators]", "Phone",
                                             "Android Emulator - Pixel_8:5554"}));
    EXPECT_EQ(menu.at(1).symbol, QStringLiteral("iphone"));
    // The entry carries the window's ID as text, which is how a choice leads back to the window.
    EXPECT_EQ(menu.at(4).value, QStringLiteral("5"));

    const CaptureTarget device = ToolbarMenus::deviceTarget({QStringLiteral("u1"), QStringLiteral("Pat's Phone")}, 3);
    EXPECT_EQ(device.kind, CaptureTarget::Kind::device);
    EXPECT_EQ(device.displayID, 3u);
    EXPECT_EQ(device.deviceID, QStringLiteral("u1"));
    // The target bears the same name as the menu entry, "Phone", although the window itself has no
    // title.
    const CaptureTarget mirror =
        ToolbarMenus::simulatorTarget(windows.front(), {recorderfakes::fakeDisplay(1, QRectF(0, 0, 1920, 1080))}, 1);
    EXPECT_EQ(mirror.name, QStringLiteral("Phone"));
    EXPECT_EQ(mirror.windowID, 5u);
}

TEST(ToolbarMenusTest, FolderMenuListsTheTenNewestProjects)
{
    EXPECT_EQ(menuTitles(ToolbarMenus::folderMenu({})), (QStringList{"Open Projects Folder", "Open…"}));
    std::vector<QString> bundles;
    for (int i = 0; i < 12; ++i) {
        bundles.push_back(QStringLiteral("/p/Take %1.vorlen").arg(i));
    }
    const std::vector<Entry> menu = ToolbarMenus::folderMenu(bundles);
    // Four lines stand before the projects, the heading at index 3 being the last of them, and 10
    // of the 12 bundles follow. They keep the order they were passed in, so "Take 0" to "Take 9"
    // stay and the last two are dropped.
    ASSERT_EQ(menu.size(), 14u);
    EXPECT_EQ(menu.at(3).title, QStringLiteral("Recent Projects"));
    // The title loses the folder and the ending; the value keeps the full path that is needed to
    // open the project.
    EXPECT_EQ(menu.at(4).title, QStringLiteral("Take 0"));
    EXPECT_EQ(menu.at(13).value, QStringLiteral("/p/Take 9.vorlen"));
}

// Without a tray icon the toolbar is the way to the library and out of the application.
TEST(ToolbarMenusTest, FolderMenuWithoutATrayEndsWithTheLibraryAndQuit)
{
    // Runs with and without recent projects, since the closing lines must not depend on that
    // section.
    for (const std::vector<QString>& bundles : {std::vector<QString>{}, std::vector<QString>{"/p/Take.vorlen"}}) {
        const std::vector<Entry> menu = ToolbarMenus::folderMenu(bundles, true);
        // Two lines for the folder plus the three closing ones make 5 at least. The assertion also
        // guards the end() − 3 below.
        ASSERT_GE(menu.size(), 5u);
        EXPECT_EQ(menuTitles({menu.end() - 3, menu.end()}), (QStringList{"---", "Show Library", "Quit Vorlen"}));
        EXPECT_EQ(menu.at(menu.size() - 2).value, QStringLiteral("library"));
        EXPECT_EQ(menu.back().value, QStringLiteral("quit"));
    }
}

} // namespace
} // namespace vorlen
