#include "Editor/Looks/LookActions.h"

#include "Core/Bundle/LookFile.h"
#include "Core/FileBytes.h"
#include "Core/Settings/NewRecordingLook.h"
#include "Core/Settings/UserPresets.h"
#include "Editor/Model/EditorFixtures.h"

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;

// A look unlike a new project's, with its own auto-zoom settings.
StylePreset friendsLook(const QString& name)
{
    StylePreset look = StylePreset::builtIn()[2];
    look.name = name;
    look.camera.shape = CameraShape::circle;
    look.autoZoom = AutoZoomSettings();
    look.autoZoom->intensity = 2.75;
    return look;
}

QString status(const EditorModel& model)
{
    return model.statusMessage().value_or(QString());
}

TEST(LookApplyTest, IsOneUndoStepThatUndoRestoresCompletely)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.edit(std::nullopt, [](Project& project) {
        project.screen.crop = CGRectCodable{0.1, 0.1, 0.8, 0.8};
        project.autoZoom.intensity = 1.9;
    });
    const Project before = model.project();
    const std::size_t steps = model.history().undoCount();

    const StylePreset midnight = StylePreset::builtIn()[1];
    LookActions::apply(model, midnight);
    EXPECT_EQ(model.history().undoCount(), steps + 1);
    EXPECT_EQ(model.project().background, midnight.background);
    EXPECT_EQ(model.project().screen.crop, before.screen.crop);
    EXPECT_EQ(model.project().autoZoom, before.autoZoom); // a built-in look leaves auto-zoom alone
    EXPECT_FALSE(model.statusMessage().has_value());

    // A second pick right away is a step of its own, not merged into the first.
    LookActions::apply(model, StylePreset::builtIn()[3]);
    EXPECT_EQ(model.history().undoCount(), steps + 2);
    model.undo();
    model.undo();
    EXPECT_EQ(model.project(), before);

    // The same look twice: the second changes nothing and records nothing.
    LookActions::apply(model, midnight);
    LookActions::apply(model, midnight);
    EXPECT_EQ(model.history().undoCount(), steps + 1);

    // Like every edit, it becomes the look of new recordings.
    harness.clock->advance(1);
    const auto remembered = NewRecordingLook::saved();
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->background, midnight.background);
}

TEST(LookImportTest, StoresAndAppliesTheLookSayingSoAndASecondImportAddsNoStep)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const QString path = harness.folder.filePath(QStringLiteral("from a friend.vorlenpreset"));
    ASSERT_TRUE(LookFile::write(path, friendsLook(QStringLiteral("Studio"))));
    ASSERT_TRUE(UserPresets::add(StylePreset::fromProject(model.project(), QStringLiteral("Studio"))));
    harness.dialogs->files = QStringList{path};

    LookActions::importFile(model, *harness.dialogs);
    // The message names the look inside the file, not the file.
    EXPECT_EQ(status(model), QStringLiteral("Applied \u201CStudio\u201D"));
    EXPECT_EQ(model.project().camera.shape, CameraShape::circle);
    EXPECT_DOUBLE_EQ(model.project().autoZoom.intensity, 2.75);
    const auto stored = UserPresets::all();
    ASSERT_EQ(stored.size(), 1U); // replaced the stored look of that name
    EXPECT_EQ(stored.at(QStringLiteral("Studio")), friendsLook(QStringLiteral("Studio")));

    const std::size_t steps = model.history().undoCount();
    harness.clock->advance(5); // the first message has gone
    LookActions::importFile(model, path);
    EXPECT_EQ(status(model), QStringLiteral("Applied \u201CStudio\u201D"));
    EXPECT_EQ(model.history().undoCount(), steps);
}

TEST(LookImportTest, AFileThatIsNoLookChangesNothingAndIsNamed)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    const QString path = harness.folder.filePath(QStringLiteral("notes.json"));
    writeBytes(path, R"({"name": "Half", "background": {}})");
    const Project before = model.project();

    LookActions::importFile(model, path);
    EXPECT_EQ(status(model), QStringLiteral("\u201Cnotes.json\u201D isn't a Vorlen look file"));
    EXPECT_EQ(model.project(), before);
    EXPECT_FALSE(model.history().canUndo());
    EXPECT_TRUE(UserPresets::all().empty());

    // Cancelling the file question does nothing at all.
    harness.dialogs->files.reset();
    LookActions::importFile(model, *harness.dialogs);
    EXPECT_EQ(status(model), QStringLiteral("\u201Cnotes.json\u201D isn't a Vorlen look file"));
}

TEST(LookExportTest, WritesTheProjectsLookNamedAfterTheFileWithAutoZoom)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    model.edit(std::nullopt, [](Project& project) { project.background.padding = 0.2; });

    struct ExportRow {
        QString chosen;
        QString written;
        QString name;
    };
    for (const ExportRow& row :
         {ExportRow{QStringLiteral("Team.vorlenpreset"), QStringLiteral("Team.vorlenpreset"), QStringLiteral("Team")},
          ExportRow{QStringLiteral("Team v2"), QStringLiteral("Team v2.vorlenpreset"), QStringLiteral("Team v2")},
          ExportRow{QStringLiteral("a.b.VORLENPRESET"), QStringLiteral("a.b.VORLENPRESET"), QStringLiteral("a.b")}}) {
        harness.dialogs->saveFile = harness.folder.filePath(row.chosen);
        LookActions::exportFile(model, *harness.dialogs);
        EXPECT_EQ(status(model), QStringLiteral("Look exported"));
        const auto written = LookFile::read(harness.folder.filePath(row.written));
        ASSERT_TRUE(written.has_value()) << qPrintable(row.written);
        EXPECT_EQ(*written, StylePreset::fromProject(model.project(), row.name));
        EXPECT_TRUE(readBytes(harness.folder.filePath(row.written)).contains("\"autoZoom\""));
    }

    harness.dialogs->saveFile = harness.folder.filePath(QStringLiteral("no folder/Team.vorlenpreset"));
    LookActions::exportFile(model, *harness.dialogs);
    EXPECT_TRUE(status(model).startsWith(QStringLiteral("Couldn't export the look: "))) << qPrintable(status(model));
    EXPECT_TRUE(status(model).contains(QStringLiteral("Team.vorlenpreset")));
}

struct SaveLookCase {
    const char* name;
    std::optional<QString> typed;
    QString message;
    std::optional<QString> storedName;
};

class LookSaveTest : public testing::TestWithParam<SaveLookCase> {};

TEST_P(LookSaveTest, StoresTheCurrentLookUnderTheTrimmedName)
{
    EditorHarness harness;
    EditorModel& model = harness.open();
    StylePreset mine = StylePreset::builtIn()[0];
    mine.name = QStringLiteral("Mine");
    ASSERT_TRUE(UserPresets::add(mine));
    model.edit(std::nullopt, [](Project& project) { project.autoZoom.intensity = 3.5; });
    harness.clock->advance(5);
    harness.dialogs->textAnswer = GetParam().typed;

    LookActions::saveCurrent(model, *harness.dialogs);
    EXPECT_EQ(harness.dialogs->asked, std::vector<QString>{QStringLiteral("Save preset")});
    EXPECT_EQ(status(model), GetParam().message);
    const auto stored = UserPresets::all();
    if (!GetParam().storedName) {
        EXPECT_EQ(stored.size(), 1U);
        return;
    }
    ASSERT_TRUE(stored.contains(*GetParam().storedName));
    EXPECT_EQ(stored.at(*GetParam().storedName), StylePreset::fromProject(model.project(), *GetParam().storedName));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LookSaveTest,
    testing::Values(SaveLookCase{"newName", QStringLiteral("  Demo day \n"),
                                 QStringLiteral("Preset \u201CDemo day\u201D saved"), QStringLiteral("Demo day")},
                    SaveLookCase{"storedName", QStringLiteral("Mine"),
                                 QStringLiteral("Preset \u201CMine\u201D updated"), QStringLiteral("Mine")},
                    // A built-in look's name is free for a look of the user's own, beside it.
                    SaveLookCase{"builtInName", QStringLiteral("Midnight"),
                                 QStringLiteral("Preset \u201CMidnight\u201D saved"), QStringLiteral("Midnight")},
                    SaveLookCase{"blank", QStringLiteral(" \t "),
                                 QStringLiteral("A preset needs a name \u2014 nothing saved"), std::nullopt},
                    SaveLookCase{"cancelled", std::nullopt, QString(), std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
