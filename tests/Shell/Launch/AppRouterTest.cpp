#include "Shell/AppRouter.h"

#include "Core/Bundle/LookFile.h"
#include "Core/Bundle/ProjectBundle.h"
#include "Core/ScopedPrefsFile.h"
#include "Core/Settings/Prefs.h"
#include "Core/Settings/UserPresets.h"
#include "Editor/Model/EditorFixtures.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Window/EditorWindowController.h"
#include "Platform/MediaFixtures.h"
#include "Shell/OpenPanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace vorlen {
namespace {

using editor_fixtures::recordedProject;
using editor_fixtures::ScriptedDialogs;
using editor_fixtures::waitUntil;
using fixtures::MovieSpec;
using fixtures::writeTestMovie;

int visibleEditorWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<EditorWindowController*>(widget) != nullptr && widget->isVisible()) {
            ++count;
        }
    }
    return count;
}

QString makeNamedBundle(const QString& folder, const QString& name)
{
    const QString bundle = QDir(folder).filePath(name);
    QDir().mkpath(bundle);
    EXPECT_TRUE(ProjectBundle::save(recordedProject(), bundle).has_value());
    return bundle;
}

class AppRouterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prefs::set(Prefs::outputFolder, projects_.path()).has_value());
        EditorApplicationParts parts;
        parts.windowShown = [this](const QString& key, EditorWindowController&) { shown_.push_back(key); };
        parts.openFailed = [this](const QString& bundle, const QString& reason) {
            failures_.push_back(bundle + QStringLiteral(": ") + reason);
        };
        installEditorApplicationParts(std::move(parts));
        AppRouter::Parts routerParts;
        routerParts.dialogs = dialogs_;
        routerParts.windowMade = [this](QMainWindow&) { ++windowsMade_; };
        router_ = std::make_unique<AppRouter>(std::move(routerParts));
        installEditorOpener([this](const QString& bundle, EditorOpenedBy by) { router_->openEditor(bundle, by); });
    }

    void TearDown() override
    {
        for (EditorWindowController* window : router_->editors()) {
            window->close();
        }
        waitUntil([] { return visibleEditorWindows() == 0; });
        installEditorOpener({});
        installEditorApplicationParts({});
        router_.reset();
        QTest::qWait(50);
    }

    bool waitForEditors(int count)
    {
        return waitUntil([&] {
            return static_cast<int>(router_->editors().size()) == count && visibleEditorWindows() == count &&
                   router_->editorCount() == count;
        });
    }

    ScopedPrefsFile prefs_;
    // Outlives the windows, which save into their bundles as they close.
    QTemporaryDir folder_;
    QTemporaryDir projects_;
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::unique_ptr<AppRouter> router_;
    std::vector<QString> shown_;
    std::vector<QString> failures_;
    int windowsMade_ = 0;
};

// A symbolic link, "x.vorlen/." and "a/../x.vorlen" name one bundle: two windows on one project.json would
// overwrite each other's saves.
TEST_F(AppRouterTest, EveryFormOfABundlesPathOpensOneWindow)
{
    const QTemporaryDir& folder = folder_;
    const QString bundle = makeNamedBundle(folder.path(), QStringLiteral("Talk.vorlen"));
    const QString link = folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(folder.path(), link));

    // Asked twice before the first window is made: still one.
    router_->open(bundle);
    router_->open(bundle + QStringLiteral("/."));
    ASSERT_TRUE(waitForEditors(1));
    for (const QString& form :
         {QStringLiteral("%1/sub/../Talk.vorlen").arg(folder.path()),
          QStringLiteral("file://%1/Talk.vorlen/").arg(folder.path()), link + QStringLiteral("/Talk.vorlen")}) {
        router_->open(form);
        QTest::qWait(100);
        ASSERT_TRUE(waitForEditors(1)) << form.toStdString();
    }
    EXPECT_EQ(windowsMade_, 1);
    // The agent's view of the editors is the router's, under the canonical path.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], QFileInfo(bundle).canonicalFilePath());

    // An agent's open, as the live host asks for it, meets the same table.
    openEditorWindow(link + QStringLiteral("/Talk.vorlen"), EditorOpenedBy::agent);
    QTest::qWait(100);
    EXPECT_TRUE(waitForEditors(1));
    EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(AppRouterTest, AClosedWindowIsForgottenAndTheNextOpenMakesANewOne)
{
    const QTemporaryDir& folder = folder_;
    const QString bundle = makeNamedBundle(folder.path(), QStringLiteral("Talk.vorlen"));
    router_->openEditor(bundle);
    ASSERT_TRUE(waitForEditors(1));
    const QPointer<EditorWindowController> first = router_->editors().front();
    first->close();
    ASSERT_TRUE(waitUntil([&] { return router_->editors().empty(); }));

    router_->openEditor(bundle);
    ASSERT_TRUE(waitForEditors(1));
    EXPECT_NE(router_->editors().front(), first.data());
    EXPECT_EQ(windowsMade_, 2);
}

// A look file goes to the user's looks and onto the key editor's project as one undo step, with the editor's
// message; the other editor keeps its look.
TEST_F(AppRouterTest, ALookFileGoesOnTheKeyEditorAsOneStep)
{
    const QTemporaryDir& folder = folder_;
    router_->openEditor(makeNamedBundle(folder.path(), QStringLiteral("One.vorlen")));
    router_->openEditor(makeNamedBundle(folder.path(), QStringLiteral("Two.vorlen")));
    ASSERT_TRUE(waitForEditors(2));
    EditorWindowController* key = router_->editors()[1];
    EditorWindowController* other = router_->editors()[0];
    QApplication::setActiveWindow(key);
    ASSERT_TRUE(waitUntil([&] { return key->isActiveWindow(); }));
    const Project otherBefore = other->model().project();
    const Project keyBefore = key->model().project();

    StylePreset look = StylePreset::builtIn()[1];
    look.name = QStringLiteral("Night Shift");
    const QString path = folder.filePath(QStringLiteral("Shared.vorlenpreset"));
    ASSERT_TRUE(LookFile::write(path, look).has_value());
    router_->open(path);

    EXPECT_EQ(key->model().statusMessage(), QStringLiteral("Applied \u201CNight Shift\u201D"));
    EXPECT_NE(key->model().project(), keyBefore);
    EXPECT_EQ(other->model().project(), otherBefore);
    EXPECT_EQ(UserPresets::all().count(QStringLiteral("Night Shift")), 1u);
    key->model().undo();
    EXPECT_EQ(key->model().project(), keyBefore);
}

// A file that is no look changes no project; with no editor open the user is told which file it was.
TEST_F(AppRouterTest, AFileThatIsNoLookChangesNothing)
{
    const QTemporaryDir& folder = folder_;
    const QString path = folder.filePath(QStringLiteral("Broken.vorlenpreset"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    router_->open(path);
    ASSERT_EQ(dialogs_->alerts.size(), 1u);
    EXPECT_TRUE(dialogs_->alerts[0].contains(QStringLiteral("Broken.vorlenpreset")))
        << dialogs_->alerts[0].toStdString();

    router_->openEditor(makeNamedBundle(folder.path(), QStringLiteral("One.vorlen")));
    ASSERT_TRUE(waitForEditors(1));
    EditorModel& model = router_->editors().front()->model();
    const Project before = model.project();
    router_->open(path);
    EXPECT_EQ(model.project(), before);
    EXPECT_FALSE(model.canUndo());
    EXPECT_TRUE(UserPresets::all().empty());
}

// Anything that is neither a bundle nor a look goes to the movie importer, never straight into an editor; what
// the importer refuses is said in an alert.
TEST_F(AppRouterTest, OtherFilesAreImportedAsMoviesIntoTheProjectsFolder)
{
    const QTemporaryDir& folder = folder_;
    const QString notes = folder.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text");
    file.close();
    router_->open(notes);
    ASSERT_TRUE(waitUntil([&] { return !dialogs_->alerts.empty(); }));
    EXPECT_TRUE(dialogs_->alerts[0].startsWith(QStringLiteral("Could not open project | notes.txt: ")))
        << dialogs_->alerts[0].toStdString();
    EXPECT_EQ(visibleEditorWindows(), 0);

    const QString movie = folder.filePath(QStringLiteral("Screen take.mp4"));
    MovieSpec spec;
    spec.video->frameCount = 20;
    ASSERT_TRUE(writeTestMovie(movie, spec).has_value());
    router_->open(movie);
    ASSERT_TRUE(waitForEditors(1)) << (dialogs_->alerts.size() > 1 ? dialogs_->alerts[1].toStdString() : "");
    const QString opened = router_->editors().front()->projectURL();
    EXPECT_EQ(QFileInfo(opened).dir().canonicalPath(), QDir(projects_.path()).canonicalPath());
    EXPECT_TRUE(opened.endsWith(QStringLiteral(".vorlen")));
    EXPECT_TRUE(QFile::exists(movie)) << "the movie is copied, not moved";
}

// What a person does in the open dialog once it shows: types `path` into its name field and presses Return, then
// Escape if the dialog is still up (a plain folder typed there is entered, not chosen). The dialog's file types are
// kept in `filters`.
void answerOpenDialog(const QString& path, QStringList* filters)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, filters] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        *filters = dialog->nameFilters();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr) {
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        }
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    poll->start();
}

// File > Open… offers bundles, looks and movies: a bundle is chosen as it is typed, a movie becomes a project, a
// plain folder is entered rather than opened, and a folder named like a bundle that holds no project is refused
// with the reason.
TEST_F(AppRouterTest, TheOpenDialogTakesBundlesLooksAndMoviesAndRefusesOtherFolders)
{
    router_->parts().chooseToOpen = [](const QString& start) { return OpenPanel::choose(nullptr, start); };
    const QString bundle = makeNamedBundle(folder_.path(), QStringLiteral("Tour.vorlen"));
    QStringList filters;
    answerOpenDialog(bundle, &filters);
    router_->openPanel();
    ASSERT_TRUE(waitForEditors(1)) << "the bundle typed in the dialog did not open";
    EXPECT_EQ(AppRouter::keyFor(router_->editors().front()->projectURL()), AppRouter::keyFor(bundle));
    ASSERT_FALSE(filters.isEmpty());
    for (const QString& pattern : {QStringLiteral("*.vorlen"), QStringLiteral("*.") + LookFile::kExtension,
                                   QStringLiteral("*.mp4"), QStringLiteral("*.mov")}) {
        EXPECT_TRUE(filters.front().contains(pattern)) << filters.front().toStdString();
    }

    const QString plain = folder_.filePath(QStringLiteral("Holiday photos"));
    ASSERT_TRUE(QDir().mkpath(plain));
    answerOpenDialog(plain, &filters);
    router_->openPanel();
    QTest::qWait(100);
    EXPECT_EQ(router_->editors().size(), 1u) << "a plain folder was opened as a project";
    EXPECT_TRUE(dialogs_->alerts.empty());

    const QString hollow = folder_.filePath(QStringLiteral("Hollow.vorlen"));
    ASSERT_TRUE(QDir().mkpath(hollow));
    answerOpenDialog(hollow, &filters);
    router_->openPanel();
    ASSERT_EQ(dialogs_->alerts.size(), 1u);
    EXPECT_EQ(dialogs_->alerts[0], QStringLiteral("Couldn't open \u201CHollow.vorlen\u201D | \u201CHollow.vorlen\u201D "
                                                  "holds no project.json, so it is no Vorlen project (or it is "
                                                  "damaged)."));
    EXPECT_EQ(router_->editors().size(), 1u);

    const QString movie = folder_.filePath(QStringLiteral("Screen take.mp4"));
    MovieSpec spec;
    spec.video->frameCount = 20;
    ASSERT_TRUE(writeTestMovie(movie, spec).has_value());
    answerOpenDialog(movie, &filters);
    router_->openPanel();
    ASSERT_TRUE(waitForEditors(2)) << "the movie chosen in the dialog made no project";
}

// A folder the dialogs hand back that is no bundle is refused with the reason.
TEST_F(AppRouterTest, AFolderThatIsNoBundleIsRefusedWithWhy)
{
    dialogs_->files = QStringList{folder_.filePath(QStringLiteral("Music"))};
    ASSERT_TRUE(QDir().mkpath(folder_.filePath(QStringLiteral("Music"))));
    router_->openPanel();
    ASSERT_EQ(dialogs_->alerts.size(), 1u);
    EXPECT_TRUE(dialogs_->alerts[0].startsWith(QStringLiteral("Couldn't open \u201CMusic\u201D | \u201CMusic\u201D is "
                                                              "a folder, not a Vorlen project")))
        << dialogs_->alerts[0].toStdString();
    EXPECT_EQ(router_->editors().size(), 0u);
}

} // namespace
} // namespace vorlen
