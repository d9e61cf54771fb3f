/*
 * Checks the editor's assets panel in two layers. The first calls AssetsLibrary directly and
 * compares the rows it lists for a project and a set of filters. The second shows a real
 * AssetsPanel over an editor model, clicks, types, drops and scrolls, then reads the result from
 * the model, from the saved bundle or from the visible widgets. Undo counts matter throughout: an
 * action that changes the project should cost one step, and browsing or repeating a pick none.
 */
#include "Editor/Assets/AssetsPanel.h"

#include "Core/Bundle/ProjectBundle.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Model/EditorFixtures.h"
#include "Render/WallpaperLibrary.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorlen {
namespace {

using editor_fixtures::EditorHarness;
using editor_fixtures::recordedProject;
using Row = AssetsLibraryRow;
using RowKind = AssetsLibraryRow::Kind;

// Builds a library item without any file behind it. The duration is 4 s for pictures and sound
// too, unless a test changes it.
MediaItem assetsItem(const QString& name, MediaItem::Kind kind, const QString& folder = QStringLiteral("Imported"))
{
    MediaItem item(name, QStringLiteral("media/") + name, kind);
    item.folder = folder;
    item.duration = 4;
    return item;
}

// The kinds and titles of the rows, as "kind:title(count)".
QStringList assetsRowTexts(const std::vector<Row>& rows)
{
    // Indexed by the numeric value of the row's kind, so the order must match the enum, and a new
    // kind needs an entry here.
    static const char* const kinds[] = {"header", "folder", "builtIn", "media", "hint"};
    QStringList texts;
    for (const Row& row : rows) {
        // A hint's wording is replaced by "…", which keeps the expected lists independent of that
        // text. The count is added only for rows that have one.
        QString text = QStringLiteral("%1:%2").arg(QLatin1String(kinds[static_cast<int>(row.kind)]),
                                                   row.kind == RowKind::hint ? QStringLiteral("…") : row.title);
        if (row.count) {
            text += QStringLiteral("(%1)").arg(*row.count);
        }
        texts << text;
    }
    return texts;
}

// One project library and filter set with the rows expected from them, in the notation of
// assetsRowTexts.
struct LibraryCase {
    const char* name;
    std::vector<MediaItem> media;
    AssetsLibrary::Filters filters;
    QStringList expected;
};

class AssetsLibraryRowsTest : public testing::TestWithParam<LibraryCase> {};

TEST_P(AssetsLibraryRowsTest, ListsTheRowsTheFiltersLeave)
{
    Project project(QStringLiteral("Rows"));
    project.media = GetParam().media;
    EXPECT_EQ(assetsRowTexts(AssetsLibrary::rows(project, GetParam().filters)), GetParam().expected);
}

// "Theme" sits between items of the "Imported" folder, so the rows show whether items are gathered
// by folder or merely listed in sequence.
const std::vector<MediaItem> kAssetsMixedMedia = {
    assetsItem(QStringLiteral("Intro"), MediaItem::Kind::video),
    assetsItem(QStringLiteral("Theme"), MediaItem::Kind::audio, QStringLiteral("Music")),
    assetsItem(QStringLiteral("Logo"), MediaItem::Kind::image),
    assetsItem(QStringLiteral("Outro"), MediaItem::Kind::video),
};

// Sets all three filters, and so replaces the default collapsed set. Passing {} for it opens the
// built-in folder, which default Filters keep closed.
AssetsLibrary::Filters assetsFilters(QString search, std::optional<MediaItem::Kind> kind, QSet<QString> collapsed)
{
    AssetsLibrary::Filters filters;
    filters.search = std::move(search);
    filters.kindFilter = kind;
    filters.collapsed = std::move(collapsed);
    return filters;
}

// The header counts what the kind filter leaves and ignores the search: 4 + 4 = 8 with or without
// a search, 2 for videos. Folder counts do follow the search, so "TR" leaves Intro and Outro, 2 of
// 3, in "Imported". The built-in rows are not searched, and they vanish once a kind is chosen. The
// hint belongs to an empty library; a search without matches does not bring it up.
INSTANTIATE_TEST_SUITE_P(
    Rows, AssetsLibraryRowsTest,
    testing::Values(
        // 4 built-ins, no media: the built-in folder starts collapsed and the hint shows.
        LibraryCase{"newProject", {}, {}, {"header:Assets(4)", "folder:Built-in(4)", "hint:…"}},
        // 4 media + 4 built-ins; folders in order of first appearance, counted.
        LibraryCase{"allMedia",
                    kAssetsMixedMedia,
                    {},
                    {"header:Assets(8)", "folder:Built-in(4)", "folder:Imported(3)", "media:Intro", "media:Logo",
                     "media:Outro", "folder:Music(1)", "media:Theme"}},
        // The built-ins go, the count is the videos only, and a folder without videos disappears.
        LibraryCase{"videoFilter",
                    kAssetsMixedMedia,
                    assetsFilters({}, MediaItem::Kind::video, {}),
                    {"header:Video(2)", "folder:Imported(2)", "media:Intro", "media:Outro"}},
        // A search matching nothing hides the media folders but not the count or the built-ins.
        LibraryCase{"searchWithoutMatch",
                    kAssetsMixedMedia,
                    assetsFilters(QStringLiteral("zzz"), std::nullopt, {QStringLiteral("Built-in")}),
                    {"header:Assets(8)", "folder:Built-in(4)"}},
        // Case does not matter; the folder counts what passes.
        LibraryCase{"searchCountsWhatPasses",
                    kAssetsMixedMedia,
                    assetsFilters(QStringLiteral("TR"), std::nullopt, {}),
                    {"header:Assets(8)", "folder:Built-in(4)", "builtIn:Lower third", "builtIn:Title card",
                     "builtIn:Blur box", "builtIn:Spotlight", "folder:Imported(2)", "media:Intro", "media:Outro"}},
        LibraryCase{"oneItemIsSingular",
                    {assetsItem(QStringLiteral("Logo"), MediaItem::Kind::image)},
                    assetsFilters({}, MediaItem::Kind::image, {}),
                    {"header:Images(1)", "folder:Imported(1)", "media:Logo"}},
        // A media folder called "Built-in" shares the built-in folder's collapsed state.
        LibraryCase{"folderNamedBuiltIn",
                    {assetsItem(QStringLiteral("Clap"), MediaItem::Kind::audio, QStringLiteral("Built-in"))},
                    {},
                    {"header:Assets(5)", "folder:Built-in(4)", "folder:Built-in(1)"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AssetsLibraryTextTest, CountsAreSingularOnlyForOne)
{
    EXPECT_EQ(AssetsLibrary::countText(0), QStringLiteral("0 items"));
    EXPECT_EQ(AssetsLibrary::countText(1), QStringLiteral("1 item"));
    EXPECT_EQ(AssetsLibrary::countText(4), QStringLiteral("4 items"));
}

// The panel shown over a 20 s recording with a movie and a picture in its library, and wallpapers of its own.
class AssetsPanelTest : public testing::Test {
protected:
    // Builds the harness first, then the wallpaper library, then the panel, which is given the
    // model and a plain pointer to the library.
    void SetUp() override
    {
        Project project = recordedProject(20);
        movie_ = assetsItem(QStringLiteral("Intro"), MediaItem::Kind::video);
        movie_.duration = 3;
        picture_ = assetsItem(QStringLiteral("Logo"), MediaItem::Kind::image);
        project.media = {movie_, picture_};
        harness_ = std::make_unique<EditorHarness>(project);
        // Imported files last 2 s whatever they contain. The layout expected in the drop test
        // rests on this number.
        harness_->mediaDuration = [](const QString&) { return 2.0; };
        harness_->open();
        const QString root = harness_->folder.filePath(QStringLiteral("wallpapers"));
        for (const char* name : {"builtin", "desktop", "mine"}) {
            QDir().mkpath(QDir(root).filePath(QLatin1String(name)));
        }
        // Points the library at folders inside the harness's own, so the result does not depend on
        // the wallpapers installed on the machine.
        wallpapers_ = std::make_unique<WallpaperLibrary>(WallpaperLibrary::Folders{
            QDir(root).filePath(QStringLiteral("builtin")), QDir(root).filePath(QStringLiteral("desktop")),
            QDir(root).filePath(QStringLiteral("mine"))});
        panel_ = std::make_unique<AssetsPanel>(model(), nullptr, wallpapers_.get());
        panel_->resize(270, 700);
        panel_->show();
        QTest::qWait(20);
    }

    EditorModel& model() { return *harness_->model; }
    // Finds the first visible widget whose text or accessible name matches exactly. Null also
    // covers widgets that exist but are hidden, so the tests use it to show that a row is
    // collapsed or filtered out.
    template <class Widget> Widget* named(const QString& name)
    {
        const QList<Widget*> all = panel_->findChildren<Widget*>();
        for (Widget* widget : all) {
            if (widget->isVisible() && (widget->text() == name || widget->accessibleName() == name)) {
                return widget;
            }
        }
        return nullptr;
    }
    // Clicks the centre of a visible button and lets the editor settle before returning. A missing
    // button fails the test but ends only this helper, so the caller carries on.
    void click(const QString& name)
    {
        auto* button = named<DesignButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        harness_->settle();
    }
    // Saves and reads the bundle back, so that comparisons cover what reaches the disk. If loading
    // fails, the empty project returned makes the caller's checks fail.
    Project saved()
    {
        EXPECT_TRUE(model().save());
        Result<Project> project = ProjectBundle::load(harness_->bundle);
        return project ? *project : Project(QString());
    }

    // Members are destroyed in reverse order: the panel goes before the wallpaper library and the
    // harness whose model it uses. Keep this order when adding members.
    std::unique_ptr<EditorHarness> harness_;
    std::unique_ptr<WallpaperLibrary> wallpapers_;
    std::unique_ptr<AssetsPanel> panel_;
    MediaItem movie_;
    MediaItem picture_;
};

TEST_F(AssetsPanelTest, ClickingBuiltInsAndMediaAddsThemAtThePlayheadOneStepEach)
{
    model().seek(5, true);
    // The built-in folder opens with a click on its row.
    EXPECT_EQ(named<DesignButton>(QStringLiteral("Lower third")), nullptr);
    click(QStringLiteral("Built-in"));
    for (const char* name : {"Lower third", "Title card", "Blur box", "Spotlight"}) {
        click(QString::fromUtf8(name));
    }
    const std::vector<Overlay>& overlays = model().project().overlays;
    ASSERT_EQ(overlays.size(), 4u);
    EXPECT_EQ(overlays[0].text, QStringLiteral("Your Name · Title"));
    EXPECT_EQ(overlays[1].kind, Overlay::Kind::text);
    EXPECT_EQ(overlays[2].kind, Overlay::Kind::blur);
    EXPECT_EQ(overlays[3].kind, Overlay::Kind::highlight);
    for (const Overlay& overlay : overlays) {
        EXPECT_DOUBLE_EQ(overlay.start, 5);
    }

    click(QStringLiteral("Intro"));
    click(QStringLiteral("Logo"));
    const Project onDisk = saved();
    // Inserting the movie at 5 s splits the single 20 s recording, which gives three clips with
    // the movie in the middle.
    ASSERT_EQ(onDisk.clips.size(), 3u);
    EXPECT_EQ(onDisk.clips[1].source, ClipSource(MediaSource{movie_.id}));
    EXPECT_DOUBLE_EQ(onDisk.placedClips()[1].start, 5);
    // The picture becomes a fifth overlay rather than a clip, and adding library items to the
    // timeline does not list them in the media again.
    ASSERT_EQ(onDisk.overlays.size(), 5u);
    EXPECT_EQ(onDisk.overlays[4].imagePath, picture_.path);
    EXPECT_EQ(onDisk.media.size(), 2u);

    // Six clicks, six steps.
    for (int step = 0; step < 6; ++step) {
        model().undo();
    }
    EXPECT_EQ(model().project().clips.size(), 1u);
    EXPECT_TRUE(model().project().overlays.empty());
    // Nothing is left to undo, so neither opening the built-in folder nor saving recorded a step.
    EXPECT_FALSE(model().canUndo());
}

TEST_F(AssetsPanelTest, TheSearchAndTheKindFilterNarrowTheList)
{
    QTest::keyClicks(panel_->searchField(), QStringLiteral("lo"));
    EXPECT_NE(named<DesignButton>(QStringLiteral("Logo")), nullptr);
    EXPECT_EQ(named<DesignButton>(QStringLiteral("Intro")), nullptr);
    // Clears the search, so that the checks after this see the effect of the kind filter alone.
    panel_->searchField()->clear();

    QAction* video = nullptr;
    for (QAction* action : panel_->filterMenu()->actions()) {
        if (action->text() == QLatin1String("Video")) {
            video = action;
        }
    }
    ASSERT_NE(video, nullptr);
    video->trigger();
    EXPECT_EQ(panel_->filterButton()->toolTip(), QStringLiteral("Show: Video"));
    EXPECT_EQ(named<DesignButton>(QStringLiteral("Built-in")), nullptr);
    EXPECT_NE(named<DesignButton>(QStringLiteral("Intro")), nullptr);
    EXPECT_EQ(named<DesignButton>(QStringLiteral("Logo")), nullptr);
    EXPECT_EQ(panel_->rows().front().title, QStringLiteral("Video"));

    // Collapsing is kept by name through filtering.
    click(QStringLiteral("Imported"));
    EXPECT_EQ(named<DesignButton>(QStringLiteral("Intro")), nullptr);
    panel_->setKindFilter(std::nullopt);
    // Logo was filtered out when "Imported" was collapsed, yet it stays hidden once the filter
    // goes, because the folder is remembered by name and not by the rows it held.
    EXPECT_EQ(named<DesignButton>(QStringLiteral("Logo")), nullptr);
}

TEST_F(AssetsPanelTest, WallpapersAndLooksApplyAsOneStepAndAnUnchangedPickRecordsNone)
{
    click(QStringLiteral("Wallpapers"));
    EXPECT_EQ(panel_->tab(), AssetsPanel::wallpapers);
    const QList<WallpaperThumb*> cells = panel_->findChildren<WallpaperThumb*>();
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_LE(cells.size(), AssetsPanel::kMaxWallpapers);
    WallpaperThumb* first = cells.front();
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
    EXPECT_EQ(model().project().background.kind, BackgroundKind::wallpaper);
    EXPECT_EQ(model().project().background.wallpaperID, first->wallpaper().id);
    EXPECT_TRUE(first->isSelected());
    // Taken after the first pick, so the second click on the same wallpaper must leave it
    // unchanged, and the look applied later must add exactly one.
    const std::size_t steps = model().history().undoCount();
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
    EXPECT_EQ(model().history().undoCount(), steps);

    click(QStringLiteral("Looks"));
    click(QStringLiteral("Midnight"));
    // Looked up by name, so the test does not depend on the order of the built-in looks or repeat
    // the expected background.
    const std::vector<StylePreset> looks = StylePreset::builtIn();
    const auto midnight =
        std::find_if(looks.begin(), looks.end(), [](const StylePreset& look) { return look.name == "Midnight"; });
    ASSERT_NE(midnight, looks.end());
    EXPECT_EQ(saved().background, midnight->background);
    EXPECT_EQ(model().history().undoCount(), steps + 1);
}

TEST_F(AssetsPanelTest, FilesDroppedOnThePanelGoInOneAfterAnotherAtThePlayhead)
{
    const QString outside = harness_->folder.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QList<QUrl> urls;
    for (const char* name : {"One.mp4", "Two.mp4", "Song.ogg"}) {
        // The QFile closes at the end of each pass, so the content is on disk before the drop.
        QFile file(QDir(outside).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("media");
        urls << QUrl::fromLocalFile(file.fileName());
    }
    // Not a local file: skipped, the others go ahead.
    urls << QUrl(QStringLiteral("https://example.com/remote.mp4"));
    model().seek(4, true);
    QMimeData data;
    data.setUrls(urls);
    const QPointF at(100, 300);
    // The enter event is accepted although one of the four addresses is not a local file. Both
    // events only point at the mime data, which therefore has to outlive them.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel_.get(), &drop);
    // Imports finish after the drop returns. Five items are the two from SetUp plus three files;
    // waiting for the pending count as well keeps the checks from running halfway through.
    ASSERT_TRUE(editor_fixtures::waitUntil(
        [&] { return model().project().media.size() == 5 && model().media().pendingForTesting() == 0; }));
    harness_->settle();
    // Both movies at 4 s: the later one comes first.
    using Layout = std::vector<std::pair<double, double>>;
    Layout layout;
    for (const PlacedClip& placed : model().project().placedClips()) {
        layout.emplace_back(placed.start, placed.end);
    }
    // The recording is cut at 4 s. The first movie takes 4 to 6 and is pushed to 6 to 8 by the
    // second, and the remaining 16 s run from 8 to 24.
    EXPECT_EQ(layout, (Layout{{0, 4}, {4, 6}, {6, 8}, {8, 24}}));
    ASSERT_EQ(model().project().audio.extraTracks.size(), 1u);
    EXPECT_DOUBLE_EQ(model().project().audio.extraTracks[0].start, 4);
    // One step for each imported file, and none for the skipped address.
    EXPECT_EQ(model().history().undoCount(), 3u);
    // The new files show in the library under "Imported".
    EXPECT_NE(named<DesignButton>(QStringLiteral("Song")), nullptr);
}

TEST_F(AssetsPanelTest, ALongLibraryScrollsWithNoRowSquashedOrCutOff)
{
    // Thirty pictures imported into a panel no taller than the editor window at its smallest leaves it.
    Project project = model().project();
    // The numbers are padded to two digits, "Picture 01" to "Picture 30", and join the two items
    // already in the library.
    for (int index = 1; index <= 30; ++index) {
        project.media.push_back(
            assetsItem(QStringLiteral("Picture %1").arg(index, 2, 10, QLatin1Char('0')), MediaItem::Kind::image));
    }
    // The panel uses the old harness's model, so it has to go before that harness is replaced. The
    // project was copied beforehand for the same reason.
    panel_.reset();
    harness_ = std::make_unique<EditorHarness>(project);
    harness_->open();
    panel_ = std::make_unique<AssetsPanel>(model(), nullptr, wallpapers_.get());
    panel_->resize(270, 420);
    panel_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    QTest::qWait(20);

    QScrollArea* scroll = panel_->libraryScroll();
    QScrollBar* bar = scroll->verticalScrollBar();
    // A maximum above zero means the content is taller than the viewport; without that, the rest
    // of the test would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(bar->isVisible());
    // Every row at its full height, one under the other; the folder header keeps the room its text needs.
    QList<QWidget*> rows;
    for (QWidget* child : scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden()) {
            rows << child;
        }
    }
    // findChildren does not return widgets by position, and the comparison of neighbours below
    // needs them from top to bottom.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    ASSERT_GT(rows.size(), 30);
    for (qsizetype index = 0; index < rows.size(); ++index) {
        EXPECT_GE(rows[index]->height(), rows[index]->minimumSizeHint().height()) << index;
        if (index > 0) {
            EXPECT_GE(rows[index]->y(), rows[index - 1]->geometry().bottom()) << index;
        }
    }
    // Wheeling down reaches the last picture whole.
    auto* last = named<DesignButton>(QStringLiteral("Picture 30"));
    ASSERT_NE(last, nullptr);
    // True when the last row's rectangle, mapped into the viewport, lies completely inside it. It
    // has to be false before the wheeling, or reaching the end would show nothing.
    const auto whole = [scroll, last] {
        return scroll->viewport()->rect().contains(QRect(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size()));
    };
    EXPECT_FALSE(whole());
    // An angle delta of -120 is one notch down. The limit of 40 ends the loop if the bar stops
    // moving, and the check after it then fails instead of hanging.
    for (int turn = 0; turn < 40 && bar->value() < bar->maximum(); ++turn) {
        const QPointF at(100, 100);
        QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(whole());
}

// A desktop where nothing can show the project (no file manager on the bus, xdg-open fails) says so.
TEST_F(AssetsPanelTest, RevealingTheProjectWhereNothingCanShowItSaysSo)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // A script that stands in for xdg-open, prints an error and exits with 3, so the outcome does
    // not depend on the desktop running the test.
    QFile opener(tools.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    // The script has to be closed before it is run: this flushes its text, and Linux refuses to
    // execute a file that is open for writing.
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The temporary folder comes first, so its xdg-open is found before an installed one, while
    // other tools stay reachable.
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    QAction* reveal = nullptr;
    for (QAction* action : panel_->moreMenu()->actions()) {
        if (action->text() == QStringLiteral("Reveal Project in File Manager")) {
            reveal = action;
        }
    }
    ASSERT_NE(reveal, nullptr);
    reveal->trigger();
    // The failure is reported some time after the trigger, so the test waits for an alert. The
    // result is kept in a variable so that PATH is restored before the assertion can leave the
    // test.
    const bool said = editor_fixtures::waitUntil([&] { return !harness_->dialogs->alerts.empty(); });
    qputenv("PATH", path);
    ASSERT_TRUE(said);
    // Only the part before the separator is fixed; the detail after it may vary.
    EXPECT_TRUE(harness_->dialogs->alerts.front().startsWith(
        QStringLiteral("Couldn't show the project in the file manager | ")))
        << harness_->dialogs->alerts.front().toStdString();
}

} // namespace
} // namespace vorlen
