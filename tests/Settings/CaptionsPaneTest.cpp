#include "Settings/CaptionsPane.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Services/Captions/SpeechStatusModel.h"
#include "Settings/CaptionsFormattingTab.h"
#include "Settings/SettingsFixture.h"

#include <QDir>
#include <QLabel>
#include <QSpinBox>

namespace vorlen {
namespace {

using test::SettingsFixture;

// Saves the settings window's picture under $VORLEN_SCREENSHOTS (when set) for looking at.
void captionsPaneShot(QWidget& window, const QString& name)
{
    const QByteArray folder = qgetenv("VORLEN_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        window.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(name + QStringLiteral(".png")));
    }
}

class CaptionsPaneTest : public SettingsFixture {
protected:
    CaptionsPane& pane()
    {
        auto* shown = qobject_cast<CaptionsPane*>(open(QStringLiteral("captions")).paneView());
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    template <class Row> Row* row(const QString& title)
    {
        for (Row* candidate : controller().window()->paneView()->findChildren<Row*>()) {
            if (candidate->isVisibleTo(controller().window()) && candidate->titleLabel()->text() == title) {
                return candidate;
            }
        }
        return nullptr;
    }
    void clickTab(CaptionsTab tab)
    {
        auto* shown = qobject_cast<CaptionsPane*>(controller().window()->paneView());
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(shown->tabButton(tab), Qt::LeftButton);
        settle();
    }
};

// The pane opens on its first tab; the chosen tab survives closing the window, and a new process starts over.
TEST_F(CaptionsPaneTest, TheChosenTabLivesAsLongAsTheSettingsNavigation)
{
    CaptionsPane& first = pane();
    EXPECT_EQ(controller().navigation().captionsTab(), CaptionsTab::ai);
    EXPECT_TRUE(first.tabButton(CaptionsTab::ai)->isSelected());
    EXPECT_NE(qobject_cast<CaptionsAITab*>(first.content()), nullptr);
    captionsPaneShot(*controller().window(), QStringLiteral("settings-captions-ai"));
    clickTab(CaptionsTab::formatting);
    captionsPaneShot(*controller().window(), QStringLiteral("settings-captions-formatting"));
    EXPECT_EQ(controller().navigation().captionsTab(), CaptionsTab::formatting);
    controller().window()->close();
    settle();
    controller().show(QStringLiteral("general"));
    settle();
    CaptionsPane& again = pane();
    EXPECT_TRUE(again.tabButton(CaptionsTab::formatting)->isSelected());
    EXPECT_FALSE(again.tabButton(CaptionsTab::ai)->isSelected());
    EXPECT_NE(qobject_cast<CaptionsFormattingTab*>(again.content()), nullptr);
    EXPECT_EQ(SettingsNavigation().captionsTab(), CaptionsTab::ai);
}

// The transcription card reads the installed models: ready for US English when its model is installed, unavailable
// for a language without one, which the card shows as soon as the language changes.
TEST_F(CaptionsPaneTest, TheTranscriptionStatusFollowsTheCaptionLanguage)
{
    const bool hasEnglish = !SpeechStatusModel::check(QStringLiteral("en-US")).locale.isEmpty();
    CaptionsPane& shown = pane();
    auto* tab = qobject_cast<CaptionsAITab*>(shown.content());
    ASSERT_NE(tab, nullptr);
    if (hasEnglish) {
        EXPECT_EQ(tab->status()->text(), QStringLiteral("Ready"));
        EXPECT_EQ(tab->subtitle()->text(), QStringLiteral("On-device speech \u00B7 English \u00B7 on this computer"));
        EXPECT_NE(row<VValueRow>(QStringLiteral("English (United States)")), nullptr);
    }
    ASSERT_TRUE(Prefs::set(Prefs::captionLanguage, QStringLiteral("de-DE")).has_value());
    settle();
    EXPECT_EQ(tab->subtitle()->text(),
              QStringLiteral("On-device speech \u00B7 German \u00B7 no speech model installed"));
    EXPECT_EQ(tab->status()->text(), QStringLiteral("Unavailable"));
    EXPECT_EQ(tab->status()->color(), CaptionsAITab::orangeDot());
    EXPECT_TRUE(CaptionsAITab::transcriptionSubtitle(QStringLiteral("xx-Nowhere"), false)
                    .startsWith(QStringLiteral("On-device speech \u00B7 xx-Nowhere")));
}

TEST_F(CaptionsPaneTest, FormattingWritesEachPreferenceAtOnce)
{
    pane();
    clickTab(CaptionsTab::formatting);
    auto* tab =
        qobject_cast<CaptionsFormattingTab*>(qobject_cast<CaptionsPane*>(controller().window()->paneView())->content());
    ASSERT_NE(tab, nullptr);
    // With nothing stored: 6, SRT and the switch on.
    EXPECT_EQ(tab->maxWordsValue()->text(), QStringLiteral("6"));
    auto* format = row<VPickerRow>(QStringLiteral("Export format"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->popup()->currentTitle(), QStringLiteral("SRT"));
    auto* burn = row<VToggle>(QStringLiteral("Burn captions into exports"));
    ASSERT_NE(burn, nullptr);

    QSpinBox* stepper = tab->maxWordsStepper();
    stepper->setFocus();
    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_EQ(storedInFile(QStringLiteral("captions.maxWords")).value_or(JSONValue()).intValue(), 7);
    EXPECT_EQ(tab->maxWordsValue()->text(), QStringLiteral("7"));
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(stepper, Qt::Key_Up);
    }
    EXPECT_EQ(Prefs::value(Prefs::captionMaxWords), 16);
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(stepper, Qt::Key_Down);
    }
    EXPECT_EQ(Prefs::value(Prefs::captionMaxWords), 1);

    pickFromNextMenu(QStringLiteral("WebVTT (VTT)"));
    QTest::mouseClick(format->popup(), Qt::LeftButton);
    settle();
    EXPECT_EQ(storedInFile(QStringLiteral("captions.exportFormat")).value_or(JSONValue()).stringValue(),
              QStringLiteral("vtt"));
    QTest::mouseClick(burn->settingSwitch(), Qt::LeftButton);
    EXPECT_FALSE(Prefs::value(Prefs::captionBurnIn));
}

} // namespace
} // namespace vorlen
