#include "Shell/Recovery/InterruptedTakesOffer.h"

#include "Services/Recording/EventJournal.h"
#include "Services/Recording/TakeFixtures.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// Takes left in the projects folder as a program that stopped mid-take leaves them, and the offer a person answers
// with the mouse.
class InterruptedTakesOfferTest : public fixtures::TakeTest {
protected:
    // A take with a 3 s movie (or none), its folder released as a dead program releases it.
    QString leaveTake(const QString& name, bool withMovie)
    {
        TakeManifest manifest = manifestFor(fixtures::displayTarget(name));
        {
            Result<TakeFolder> folder = TakeFolder::create(manifest);
            EXPECT_TRUE(folder);
        }
        if (withMovie) {
            writeScreenMovie(QDir(manifest.options.workFolder).filePath(QStringLiteral("screen.mov")), 3);
        }
        return manifest.options.workFolder;
    }

    InterruptedTakesOffer* offer(const QStringList& only = {})
    {
        InterruptedTakesOffer* dialog = InterruptedTakesOffer::offer(
            projects(), [this](const QString& bundle) { opened_.append(bundle); }, only);
        if (dialog) {
            dialog->warnForTesting = [this](const QString& text) { warnings_.append(text); };
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }

    static void tick(InterruptedTakesOffer& dialog, int row, bool ticked)
    {
        dialog.list()->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }

    QStringList opened_;
    QStringList warnings_;
};

TEST_F(InterruptedTakesOfferTest, RecoverOpensEachTickedTakeAndLeavesTheRestAsked)
{
    leaveTake(QStringLiteral("Notes"), true);
    leaveTake(QStringLiteral("Slides"), true);
    const QString kept = leaveTake(QStringLiteral("Empty"), false);
    InterruptedTakesOffer* dialog = offer();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->list()->count(), 3);
    EXPECT_EQ(dialog->list()->accessibleName(), QStringLiteral("Unsaved recordings"));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(dialog->list()->item(row)->checkState(), Qt::Checked);
    }
    QPointer<InterruptedTakesOffer> alive(dialog);
    QTest::mouseClick(dialog->recoverButton(), Qt::LeftButton);
    // The takes are recovered off the main thread: the dialog says which one it is at and waits, Escape included.
    EXPECT_TRUE(dialog->statusLabel()->isVisible());
    EXPECT_TRUE(dialog->statusLabel()->text().startsWith(QStringLiteral("Recovering 1 of 2: Notes\u2026")) ||
                dialog->statusLabel()->text().startsWith(QStringLiteral("Recovering 1 of 2: Slides\u2026")))
        << dialog->statusLabel()->text().toStdString();
    EXPECT_FALSE(dialog->recoverButton()->isEnabled());
    EXPECT_FALSE(dialog->laterButton()->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(alive.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 60000);

    ASSERT_EQ(opened_.size(), 2);
    for (const QString& bundle : opened_) {
        EXPECT_TRUE(QFileInfo(QDir(bundle).filePath(QStringLiteral("screen.mov"))).isFile()) << bundle.toStdString();
    }
    EXPECT_TRUE(warnings_.isEmpty());
    // The take without a picture could not be recovered and waits for the next answer.
    const std::vector<InterruptedTake> left = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].workFolder, kept);
}

TEST_F(InterruptedTakesOfferTest, LaterKeepsEveryTakeAndDeleteThrowsTheTickedOnesAway)
{
    leaveTake(QStringLiteral("Notes"), true);
    leaveTake(QStringLiteral("Slides"), false);
    InterruptedTakesOffer* dialog = offer();
    ASSERT_NE(dialog, nullptr);
    QPointer<InterruptedTakesOffer> alive(dialog);
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    EXPECT_EQ(TakeRecovery::interruptedTakes(projects()).size(), 2u);
    EXPECT_TRUE(opened_.isEmpty());

    dialog = offer();
    ASSERT_NE(dialog, nullptr);
    alive = dialog;
    // A refused confirmation deletes nothing and leaves the question open.
    dialog->confirmDeleteForTesting = [] { return false; };
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(alive.isNull());
    EXPECT_EQ(TakeRecovery::interruptedTakes(projects()).size(), 2u);

    const QString notes = dialog->takes()[0].workFolder;
    tick(*dialog, 0, false);
    dialog->confirmDeleteForTesting = [] { return true; };
    QTest::mouseClick(dialog->deleteButton(), Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    const std::vector<InterruptedTake> left = TakeRecovery::interruptedTakes(projects());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].workFolder, notes);
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(InterruptedTakesOfferTest, NothingToOfferShowsNothingAndAFailedSaveOffersOnlyItsTake)
{
    EXPECT_EQ(offer(), nullptr);
    leaveTake(QStringLiteral("Notes"), true);
    const QString failed = leaveTake(QStringLiteral("Slides"), true);
    InterruptedTakesOffer* dialog = offer({failed});
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->takes().size(), 1u);
    EXPECT_EQ(dialog->takes()[0].workFolder, failed);
    EXPECT_TRUE(dialog->list()->item(0)->text().startsWith(QStringLiteral("Slides, started ")));
    dialog->close();

    // As the recorder hands a failed save's folder over.
    InterruptedTakesOffer* kept = InterruptedTakesOffer::offerKept(failed, {});
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->takes().size(), 1u);
    EXPECT_EQ(kept->takes()[0].workFolder, failed);
    kept->close();
}

// Each line says when the take started, how long it is and what it holds, so a person can tell the takes apart.
TEST_F(InterruptedTakesOfferTest, EachTakeIsListedWithItsStartLengthAndWhatItHolds)
{
    const QString full = leaveTake(QStringLiteral("Notes"), true);
    writeAudio(QDir(full).filePath(QStringLiteral("mic.m4a")), 1);
    writeAudio(QDir(full).filePath(QStringLiteral("system.m4a")), 1);
    writeScreenMovie(QDir(full).filePath(QStringLiteral("camera.mov")), 1);
    EventJournal journal(QDir(full).filePath(QString::fromLatin1(EventJournal::kFileName)));
    journal.add({{{100.5, QPointF(1, 2), QRectF(0, 0, 10, 10), std::nullopt}}, {}, {}, {}, {}});
    ASSERT_TRUE(journal.flush());
    leaveTake(QStringLiteral("Slides"), true);
    leaveTake(QStringLiteral("Empty"), false);

    InterruptedTakesOffer* dialog = offer();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->list()->count(), 3);
    const QString started = QLocale().toString(QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9)), QLocale::ShortFormat);
    QStringList lines;
    for (int row = 0; row < 3; ++row) {
        lines.append(dialog->list()->item(row)->text());
    }
    lines.sort();
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("Empty, started %1 (no picture was recorded; it can only be deleted)").arg(started),
                  QStringLiteral("Notes, started %1, 0:03 long: screen, camera, microphone, system audio and "
                                 "input events")
                      .arg(started),
                  QStringLiteral("Slides, started %1, 0:03 long: screen").arg(started),
              }));
    dialog->close();
}

// A line longer than the dialog is wide wraps inside the list: all of it shows, with no scroll bar to reach its end.
TEST_F(InterruptedTakesOfferTest, ALongLineWrapsInsideTheDialog)
{
    const QString full = leaveTake(QStringLiteral("Quarterly planning meeting with the whole design team"), true);
    writeAudio(QDir(full).filePath(QStringLiteral("mic.m4a")), 1);
    writeAudio(QDir(full).filePath(QStringLiteral("system.m4a")), 1);
    writeScreenMovie(QDir(full).filePath(QStringLiteral("camera.mov")), 1);
    InterruptedTakesOffer* dialog = offer();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->list()->count(), 1);
    QListWidget& list = *dialog->list();
    ASSERT_GT(list.fontMetrics().horizontalAdvance(list.item(0)->text()), list.viewport()->width());
    QTest::qWait(50);
    EXPECT_FALSE(list.horizontalScrollBar()->isVisible());
    const QRect line = list.visualItemRect(list.item(0));
    EXPECT_LE(line.right(), list.viewport()->rect().right());
    EXPECT_GE(line.height(), 2 * list.fontMetrics().lineSpacing()) << "the line was not wrapped";
    dialog->close();
}

} // namespace
} // namespace vorlen
