#include "Recorder/ChromeButton.h"
#include "Recorder/CountdownPanel.h"
#include "Recorder/PillWarningPanel.h"
#include "Recorder/RecordingPillPanel.h"
#include "Recorder/RecordingToolbarView.h"
#include "Services/Recorder/CountdownController.h"
#include "Services/Recorder/PillModel.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

TEST(RecordingPillPanelTest, ButtonsCallTheModelAndFollowItsState)
{
    PillModel model;
    std::vector<QString> calls;
    RecordingPillPanel panel(model);
    model.onPauseResume = [&] { calls.push_back(QStringLiteral("pause")); };
    model.onStop = [&] { calls.push_back(QStringLiteral("stop")); };
    model.onFlag = [&] { calls.push_back(QStringLiteral("flag")); };
    model.onRestart = [&] { calls.push_back(QStringLiteral("restart")); };
    model.onDiscard = [&] { calls.push_back(QStringLiteral("discard")); };
    panel.show();

    for (ChromeButton* button :
         {panel.pauseButton(), panel.stopButton(), panel.flagButton(), panel.restartButton(), panel.discardButton()}) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    EXPECT_EQ(calls, (std::vector<QString>{"pause", "stop", "flag", "restart", "discard"}));
    // A corner of a round button's square is outside its circle.
    QTest::mouseClick(panel.stopButton(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(calls.size(), 5u);

    // A new model is a take whose devices are still opening: no running clock until the first frame.
    EXPECT_EQ(panel.timeText(), QStringLiteral("Starting"));
    model.setElapsed(0.4);
    EXPECT_EQ(panel.timeText(), QStringLiteral("Starting"));
    model.setStarting(false);
    EXPECT_EQ(panel.timeText(), QStringLiteral("00:00"));

    EXPECT_EQ(panel.pauseButton()->toolTip(), QStringLiteral("Pause"));
    model.setPaused(true);
    EXPECT_EQ(panel.pauseButton()->toolTip(), QStringLiteral("Resume"));
    model.setElapsed(3725.9);
    EXPECT_EQ(panel.timeText(), QStringLiteral("1:02:05"));
    // Every button sits inside the 284 x 44 card, in the row's order.
    int right = 0;
    for (ChromeButton* button :
         {panel.pauseButton(), panel.stopButton(), panel.flagButton(), panel.restartButton(), panel.discardButton()}) {
        EXPECT_TRUE(RecordingPillPanel::cardRect().contains(QRectF(button->geometry())));
        EXPECT_GE(button->geometry().left(), right);
        right = button->geometry().right();
    }
    panel.detach();
    EXPECT_FALSE(bool(model.onChange));
}

// What a take goes on without, or what changed under it, shows on the pill while it records: a mark on the card
// and the sentences, oldest first, in its tooltip.
TEST(RecordingPillPanelTest, MarksTheCardAndSaysTheTakesWarnings)
{
    PillModel model;
    RecordingPillPanel panel(model);
    panel.show();
    model.setPaused(true); // the dot stops pulsing, so two pictures of the card differ only by what changed
    EXPECT_FALSE(panel.showsWarning());
    EXPECT_TRUE(panel.toolTip().isEmpty());
    const QImage quiet = panel.grab().toImage();

    model.addWarning(QStringLiteral("The microphone is not recorded: it is gone."));
    model.addWarning(QStringLiteral("The recorded display changed."));
    EXPECT_TRUE(panel.showsWarning());
    EXPECT_EQ(panel.toolTip(),
              QStringLiteral("The microphone is not recorded: it is gone.\nThe recorded display changed."));
    EXPECT_NE(panel.grab().toImage(), quiet) << "the card shows the mark";
    panel.detach();
}

// A warning reaches the person while the take runs: a card beside the pill shows it in full, and those that follow
// under it until the person puts the card away, stays with the pill when it moves, and goes with it.
TEST(RecordingPillPanelTest, EachNewWarningShowsBesideThePill)
{
    PillModel model;
    RecordingPillPanel panel(model);
    panel.move(400, 600);
    panel.show();
    EXPECT_EQ(panel.warningPanel(), nullptr);

    const QString disk =
        QStringLiteral("The disk holding \u201c/home/ann/Vorlen\u201d is almost full: 180 MB free, room "
                       "for about 3 minutes more of recording. The recording stops by itself before "
                       "the disk is full.");
    model.addWarning(disk);
    PillWarningPanel* card = panel.warningPanel();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->warning(), disk);
    // The whole sentence fits: the card grows with it, and sits just above the pill's card.
    EXPECT_GT(card->cardRect().height(), 44);
    EXPECT_NEAR(card->geometry().top() + card->cardRect().bottom(),
                panel.geometry().top() + RecordingPillPanel::cardRect().top(), 8);
    EXPECT_EQ(panel.toolTip(), disk);

    panel.move(300, 700);
    EXPECT_EQ(card->geometry().left(), 300);
    EXPECT_NEAR(card->geometry().top() + card->cardRect().bottom(), 700 + RecordingPillPanel::cardRect().top(), 8);

    const QString microphone = QStringLiteral("The microphone is not recorded: it was unplugged.");
    const double oneWarning = card->cardRect().height();
    model.addWarning(microphone);
    EXPECT_EQ(card->warning(), disk + QLatin1Char('\n') + microphone) << "the first warning was replaced at once";
    EXPECT_GT(card->cardRect().height(), oneWarning);
    EXPECT_EQ(panel.toolTip(), disk + QLatin1Char('\n') + microphone);
    // A click puts the card away; the next warning brings it back, alone.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center().toPoint());
    EXPECT_FALSE(card->isVisible());
    model.addWarning(disk);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->warning(), disk);

    panel.detach();
    EXPECT_FALSE(card->isVisible());
}

// The room left on the disk told again as its estimate is corrected: the card says the new figure where the old
// one was, with the warnings after it, and comes back with it when the person had put it away.
TEST(RecordingPillPanelTest, TheRoomLeftIsToldAgainInItsPlaceOnTheCard)
{
    PillModel model;
    RecordingPillPanel panel(model);
    panel.move(400, 600);
    panel.show();
    const auto room = [](const char* left) {
        return QStringLiteral(
                   "The disk holding \u201c/home/ann/Vorlen\u201d is almost full: 90 MB free, room for about "
                   "%1 more of recording. The recording stops by itself before the disk is full.")
            .arg(QString::fromLatin1(left));
    };
    const QString microphone = QStringLiteral("The microphone is not recorded: it was unplugged.");
    model.setRoomLeft(room("2 minutes"));
    model.addWarning(microphone);
    PillWarningPanel* card = panel.warningPanel();
    ASSERT_NE(card, nullptr);

    model.setRoomLeft(room("40 seconds"));
    EXPECT_EQ(model.warnings(), QStringList({room("40 seconds"), microphone}));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->warning(), room("40 seconds") + QLatin1Char('\n') + microphone);
    EXPECT_EQ(panel.toolTip(), card->warning());

    QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center().toPoint());
    EXPECT_FALSE(card->isVisible());
    model.setRoomLeft(room("10 seconds"));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->warning(), room("10 seconds") + QLatin1Char('\n') + microphone);
    // The same sentence again changes nothing the person sees.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center().toPoint());
    model.setRoomLeft(room("10 seconds"));
    EXPECT_FALSE(card->isVisible());
    panel.detach();
}

// While the desktop is asked to share the screen, a card beside the starting pill says so and its Cancel gives the
// start up; the card goes when the wait ends or the first frame comes.
TEST(RecordingPillPanelTest, AStartWaitingOnTheDesktopSaysSoWithACancel)
{
    PillModel model;
    int cancels = 0;
    model.onCancelStart = [&] { ++cancels; };
    RecordingPillPanel panel(model);
    panel.move(400, 600);
    panel.show();
    EXPECT_EQ(panel.waitingPanel(), nullptr);

    const QString note = QStringLiteral("Asking the desktop to share the screen\u2026");
    model.setStartNote(note);
    PillWarningPanel* card = panel.waitingPanel();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->warning(), note);
    EXPECT_EQ(card->accessibleName(), QStringLiteral("Recording start"));
    EXPECT_EQ(panel.warningPanel(), nullptr) << "the wait is no warning";
    ASSERT_NE(card->cancelButton(), nullptr);
    EXPECT_TRUE(card->cancelButton()->isVisible());
    EXPECT_TRUE(card->cardRect().contains(QRectF(card->cancelButton()->geometry())));
    // A click beside the button keeps the card: only Cancel acts.
    QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().topLeft().toPoint() + QPoint(12, 12));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(cancels, 0);
    QTest::mouseClick(card->cancelButton(), Qt::LeftButton, {}, card->cancelButton()->rect().center());
    EXPECT_EQ(cancels, 1);

    model.setStartNote(QString());
    EXPECT_FALSE(card->isVisible());
    model.setStartNote(note);
    EXPECT_TRUE(card->isVisible());
    model.setStarting(false);
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(model.startNote().isEmpty());
}

// An area take keeps its chrome out of the recorded area: the card goes to the side of the pill the area leaves
// clear, and stays hidden when neither is.
TEST(RecordingPillPanelTest, TheWarningCardKeepsOutOfTheRecordedArea)
{
    PillWarningPanel card;
    const QRect pill(400, 600, 340, 100);
    const QString warning = QStringLiteral("The microphone is not recorded: it was unplugged.");
    card.showWarning(warning, pill, std::nullopt);
    ASSERT_TRUE(card.isVisible());
    EXPECT_LT(card.geometry().top() + card.cardRect().bottom(), pill.top() + RecordingPillPanel::cardRect().top());

    const QRect areaAbove(0, 0, 1200, 600);
    card.follow(pill, areaAbove);
    EXPECT_TRUE(card.isVisible());
    EXPECT_GT(card.geometry().top() + card.cardRect().top(), pill.top() + RecordingPillPanel::cardRect().bottom());
    EXPECT_FALSE((card.cardRect().toRect().translated(card.geometry().topLeft())).intersects(areaAbove));

    card.follow(pill, QRect(0, 0, 1200, 2000));
    EXPECT_FALSE(card.isVisible());
}

TEST(RecordingToolbarViewTest, EveryButtonCallsItsCallbackAndLevelsFollowTheDevices)
{
    ToolbarModel model;
    std::vector<QString> calls;
    model.onClose = [&] { calls.push_back(QStringLiteral("close")); };
    model.onMode = [&](ToolbarModel::Mode mode) { calls.push_back(ToolbarModel::rawValue(mode)); };
    model.onCamera = [&] { calls.push_back(QStringLiteral("camera")); };
    model.onSystemAudio = [&] { calls.push_back(QStringLiteral("systemAudio")); };
    model.onMicrophone = [&] { calls.push_back(QStringLiteral("microphone")); };
    model.onFolder = [&] { calls.push_back(QStringLiteral("folder")); };
    model.onTextCapture = [&] { calls.push_back(QStringLiteral("text")); };
    model.onSettings = [&] { calls.push_back(QStringLiteral("settings")); };
    RecordingToolbarView view(model);
    view.show();

    std::vector<ChromeButton*> buttons = {view.closeButton()};
    for (const ToolbarModel::Mode mode : ToolbarModel::allModes()) {
        buttons.push_back(view.modeButton(mode));
    }
    for (ChromeButton* button : {view.cameraButton(), view.systemAudioButton(), view.microphoneButton(),
                                 view.folderButton(), view.textCaptureButton(), view.settingsButton()}) {
        buttons.push_back(button);
    }
    for (ChromeButton* button : buttons) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_TRUE(RecordingToolbarView::barRect().adjusted(-1, -1, 1, 1).contains(QRectF(button->geometry())))
            << button->accessibleName().toStdString();
    }
    EXPECT_EQ(calls, (std::vector<QString>{"close", "display", "window", "area", "screenshot", "device", "camera",
                                           "systemAudio", "microphone", "folder", "text", "settings"}));
    EXPECT_EQ(view.folderButton()->toolTip(), QStringLiteral("Projects"));
    EXPECT_EQ(view.textCaptureButton()->toolTip(), QStringLiteral("Capture Text"));

    const std::vector<std::pair<double, double>> fills = {{0, 0}, {0.005, 0}, {0.006, 3}, {0.5, 68}, {1.7, 136}};
    for (const auto& [level, width] : fills) {
        EXPECT_DOUBLE_EQ(RecordingToolbarView::meterFill(level, 136), width) << level;
    }
    model.setMode(ToolbarModel::Mode::area);
    EXPECT_EQ(view.modeButton(ToolbarModel::Mode::area)->accessibleDescription(), QStringLiteral("selected"));
    EXPECT_TRUE(view.modeButton(ToolbarModel::Mode::display)->accessibleDescription().isEmpty());
}

// The mode labels stand 60 points apart: each, bold as when selected, keeps clear of its neighbours. A note
// longer than the bar wraps under it, whole, and the toolbar grows to hold it.
TEST(RecordingToolbarViewTest, LabelsAndTheNoteAreLaidOutForTheLongestText)
{
    ToolbarModel model;
    RecordingToolbarView view(model);
    const QFontMetricsF bold(RecordingToolbarView::modeLabelFont(true));
    for (const ToolbarModel::Mode mode : ToolbarModel::allModes()) {
        const QString label = view.modeButton(mode)->accessibleName();
        EXPECT_LE(bold.horizontalAdvance(label), 56) << label.toStdString();
    }
    EXPECT_EQ(view.modeButton(ToolbarModel::Mode::device)->accessibleName(), QStringLiteral("Device"));

    view.setNote(QStringLiteral("One line."));
    EXPECT_EQ(view.size(), QSize(1032, 120));
    const double oneLine = view.noteRect().height();

    const QString longNote = QStringLiteral(
        "Display and window recordings show the recording pill here; area recordings keep it outside the area. The "
        "teleprompter and the magnifier show in display and area recordings: X11 cannot leave them out.");
    view.setNote(longNote);
    const QRectF note = view.noteRect();
    EXPECT_GE(note.height(), oneLine + 8) << "the note is not wrapped";
    EXPECT_LE(note.width(), RecordingToolbarView::barRect().width());
    EXPECT_TRUE(QRectF(view.rect()).contains(note)) << "the note is cut off";
    EXPECT_EQ(view.width(), 1032);

    view.setNote(QString());
    EXPECT_EQ(view.size(), QSize(1032, 120));
}

// A clock whose timers tick when the test says.
class ChromeManualClock final : public RecorderClock {
public:
    double now() const override { return 0; }
    std::unique_ptr<RecorderTimer> startRepeating(double, std::function<void()> tick) override
    {
        tick_ = std::move(tick);
        return std::make_unique<RecorderTimer>();
    }
    void post(std::function<void()> work) override { work(); }
    void fire() { tick_(); }

private:
    std::function<void()> tick_;
};

TEST(CountdownPanelTest, ShowsTheNumberAndEscapeCancels)
{
    ChromeManualClock clock;
    CountdownController countdown(clock);
    std::optional<bool> result;
    ASSERT_TRUE(countdown.start(3, [&](bool ranOut) { result = ranOut; }));
    CountdownPanel panel;
    panel.showCountdown(countdown, QPointF(400, 300), QStringLiteral("Press Esc to cancel"));
    EXPECT_EQ(panel.shownNumber(), 3);
    clock.fire();
    EXPECT_EQ(panel.shownNumber(), 2);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(result, false);
    panel.detach();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
} // namespace vorlen
