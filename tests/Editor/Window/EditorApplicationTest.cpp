#include "Editor/Window/EditorApplication.h"

#include "Core/Bundle/LookFile.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/UserPresets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

struct FileArgumentCase {
    const char* name;
    const char* argument;
    bool isLookFile;
    bool isBundle;
};

class FileArgumentTest : public testing::TestWithParam<FileArgumentCase> {};

TEST_P(FileArgumentTest, TellsLookFilesFromBundles)
{
    const QString argument = QString::fromUtf8(GetParam().argument);
    EXPECT_EQ(isLookFileArgument(argument), GetParam().isLookFile);
    EXPECT_EQ(isBundleArgument(argument), GetParam().isBundle);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileArgumentTest,
    testing::Values(FileArgumentCase{"lookPath", "/home/me/Warm.vorlenpreset", true, false},
                    FileArgumentCase{"lookURL", "file:///home/me/Warm%20Tones.vorlenpreset", true, false},
                    FileArgumentCase{"bundle", "/home/me/Demo.vorlen", false, true},
                    FileArgumentCase{"bundleFolder", "/home/me/Demo.vorlen/", false, true},
                    // Types go by the exact extension, as file managers name them.
                    FileArgumentCase{"otherCase", "/home/me/Warm.VORLENPRESET", false, false},
                    FileArgumentCase{"extensionOnly", ".vorlenpreset", false, false},
                    FileArgumentCase{"lookInside", "/home/me/Warm.vorlenpreset.json", false, false},
                    FileArgumentCase{"verb", "export", false, false}),
    [](const auto& row) { return std::string(row.param.name); });

class LookFileArgumentTest : public testing::Test {
protected:
    ScopedPrefsFile prefs_;
    QTemporaryDir folder_;
};

TEST_F(LookFileArgumentTest, AnOpenedLookFileJoinsTheUsersLooks)
{
    StylePreset look = StylePreset::builtIn()[1];
    look.name = QStringLiteral("Night Shift");
    const QString path = folder_.filePath(QStringLiteral("Shared look.vorlenpreset"));
    ASSERT_TRUE(LookFile::write(path, look).has_value());

    const LookFileOutcome outcome = addLookFileToUserLooks(QUrl::fromLocalFile(path).toString());
    EXPECT_TRUE(outcome.isAdded);
    // The name inside the file, not the file's.
    EXPECT_EQ(outcome.message, QStringLiteral("Added the look \u201CNight Shift\u201D to your presets."));
    EXPECT_TRUE(outcome.detail.contains(QStringLiteral("Apply Style Preset")));
    const auto stored = UserPresets::all();
    ASSERT_EQ(stored.count(QStringLiteral("Night Shift")), 1u);
    EXPECT_EQ(stored.at(QStringLiteral("Night Shift")).background, look.background);
}

TEST_F(LookFileArgumentTest, AFileThatIsNoLookIsRefusedByName)
{
    const QString path = folder_.filePath(QStringLiteral("Broken.vorlenpreset"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"name\": \"Broken\"}");
    file.close();

    const LookFileOutcome outcome = addLookFileToUserLooks(path);
    EXPECT_FALSE(outcome.isAdded);
    EXPECT_EQ(outcome.message, QStringLiteral("\u201CBroken.vorlenpreset\u201D isn't a Vorlen look file"));
    EXPECT_TRUE(outcome.detail.contains(QStringLiteral("Broken.vorlenpreset"))) << outcome.detail.toStdString();
    EXPECT_TRUE(UserPresets::all().empty());

    const LookFileOutcome missing = addLookFileToUserLooks(folder_.filePath(QStringLiteral("Gone.vorlenpreset")));
    EXPECT_FALSE(missing.isAdded);
    EXPECT_EQ(missing.message, QStringLiteral("\u201CGone.vorlenpreset\u201D isn't a Vorlen look file"));
}

// The alert over a bundle that did not open, while it is shown.
QMessageBox* visibleOpenAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == QLatin1String("openFailedAlert") && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// A failed open asked for by an agent is only reported (its call answers with the reason); a person's gets an
// alert that leaves the event loop running, so agent calls and the other windows go on.
TEST(EditorOpenFailureTest, AgentsOpenIsReportedAndAPersonsAlertDoesNotBlock)
{
    QTemporaryDir folder;
    const QString bundle = folder.filePath(QStringLiteral("Broken.vorlen"));
    ASSERT_TRUE(QDir().mkpath(bundle));
    QFile file(bundle + QStringLiteral("/project.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();

    std::vector<std::pair<QString, QString>> failures;
    bool alertAfterReport = false;
    EditorApplicationParts parts;
    parts.openFailed = [&](const QString& failed, const QString& reason) {
        failures.emplace_back(failed, reason);
        // Looks again once the event loop turns, whoever runs it.
        QTimer::singleShot(0, [&] {
            if (QMessageBox* alert = visibleOpenAlert()) {
                alertAfterReport = true;
                alert->close();
            }
        });
    };
    installEditorApplicationParts(std::move(parts));

    openEditorWindow(bundle, EditorOpenedBy::agent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 30000));
    EXPECT_EQ(failures[0].first, bundle);
    EXPECT_FALSE(failures[0].second.isEmpty());
    QTest::qWait(50);
    EXPECT_FALSE(alertAfterReport) << "no alert for an agent's open";

    // A person's alert: shown, window-modal, and this test goes on while it is up. Should it block, it is taken
    // down after a while so the test ends (and fails).
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (QMessageBox* alert = visibleOpenAlert()) {
            alert->close();
        }
    });
    safety.start(40000);
    parts = {};
    parts.openFailed = [&](const QString& failed, const QString& reason) { failures.emplace_back(failed, reason); };
    installEditorApplicationParts(std::move(parts));
    openEditorWindow(bundle);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            alert = visibleOpenAlert();
            return alert != nullptr;
        },
        30000));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(alert->informativeText(), failures[1].second);
    alert->close();
    installEditorApplicationParts({});
}

} // namespace
} // namespace vorlen
