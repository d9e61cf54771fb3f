#include "Shell/Recovery/InterruptedTakesOffer.h"

#include "Services/Recording/TakeFixtures.h"

#include <QListWidget>
#include <QPushButton>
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
    QTRY_VERIFY(alive.isNull());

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

} // namespace
} // namespace vorlen
