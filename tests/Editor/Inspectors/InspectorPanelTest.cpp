/*
 * Checks which form the inspector shows for a given selection and stored tab, and which rail
 * button is lit. The first suite asks the panel's static choice functions directly, row by row.
 * The remaining tests drive a real panel through the harness, where the selection and the stored
 * tab live in the editor model, and the form follows once pending events have run. A form pointer
 * is therefore fetched again after a change that swaps forms. The last test visits the forms in
 * turn to look for controls without an accessible name.
 */
#include "InspectorTestSupport.h"

#include "Design/DesignButton.h"
#include "Design/Editor/EditorSwitch.h"
#include "Design/Editor/OptionPickers.h"
#include "Editor/Inspectors/CameraInspector.h"
#include "Editor/Inspectors/CursorInspector.h"
#include "Editor/Inspectors/ItemInspectors.h"
#include "Editor/Inspectors/MarkersInspector.h"
#include "Editor/Inspectors/RedactionInspector.h"
#include "Editor/Inspectors/ZoomInspector.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace vorlen::inspector_tests {
namespace {

// Builds one project with something of each kind the tests select. The tests address these by
// position: overlays[0] is the text overlay and overlays[1] the mask, and there are two clips so
// that a multiple selection can be made. Reordering a list or adding an entry in front changes
// what the rows below mean.
Project panelProject()
{
    Project project = recordedProject(10);
    project.clips = {Clip(0, 4, RecordingSource{}), Clip(4, 10, RecordingSource{})};
    project.zooms = {ZoomSegment(1, 3, 1.5, FollowCursorFocus{})};
    project.markers = {Marker(2, 0, QStringLiteral("B-Roll"))};
    Overlay text(Overlay::Kind::text, 1, 3, QRectF(0.1, 0.1, 0.3, 0.1));
    Overlay mask(Overlay::Kind::blur, 1, 2, QRectF(0.5, 0.5, 0.2, 0.1));
    // With its redaction this overlay is expected to open the redaction form, while the text
    // overlay beside it opens the general overlay form.
    mask.redaction = Redaction();
    project.overlays = {text, mask};
    project.scenes = {CameraScene(5, 7, CameraScene::Layout::cameraOnly)};
    return project;
}

// One row: a selection and a stored tab go in, the expected form and the expected lit button come
// out.
struct ChoiceCase {
    const char* name;
    // A function rather than a value, because the ids to select belong to the project that the
    // test body builds.
    std::function<EditorSelection(const Project&)> selection;
    InspectorTab tab;
    InspectorContent::Kind kind;
    // Compared only when `kind` is `tab`; in the other rows it is filler that repeats `tab`.
    InspectorTab formTab;
    // The rail button expected to be lit; nullopt means that none is, as when a clip or an overlay
    // has taken the panel over.
    std::optional<InspectorTab> active;
};

class InspectorChoiceTest : public testing::TestWithParam<ChoiceCase> {};

// Both functions are called without a panel, so a row needs no widget and no event loop. The same
// project has to serve both calls, since the selection holds its ids.
TEST_P(InspectorChoiceTest, SelectionFirstThenTab)
{
    const Project project = panelProject();
    const ChoiceCase& row = GetParam();
    const EditorSelection selection = row.selection(project);
    const InspectorContent content = InspectorPanel::chooseContent(project, selection, row.tab);
    EXPECT_EQ(content.kind, row.kind);
    // For other kinds the content's tab is left unchecked, as the selection alone decides the
    // form.
    if (row.kind == InspectorContent::Kind::tab) {
        EXPECT_EQ(content.tab, row.formTab);
    }
    EXPECT_EQ(InspectorPanel::activeTab(project, selection, row.tab), row.active);
}

// The rows come in pairs that differ in one respect. One clip opens the clip form, two fall back
// to the stored tab. A live marker overrides the stored cursor tab with the markers tab, for the
// form and the button alike; with an id that no marker has, both stay on cursor.
INSTANTIATE_TEST_SUITE_P(
    Rows, InspectorChoiceTest,
    testing::Values(
        ChoiceCase{"nothing", [](const Project&) { return EditorSelection{}; }, InspectorTab::cursor,
                   InspectorContent::Kind::tab, InspectorTab::cursor, InspectorTab::cursor},
        ChoiceCase{"oneClip", [](const Project& p) { return EditorSelection(ClipsSelection{{p.clips[0].id}}); },
                   InspectorTab::screen, InspectorContent::Kind::clip, InspectorTab::screen, std::nullopt},
        ChoiceCase{"twoClips",
                   [](const Project& p) {
                       // Two ids in one selection: the clip form edits a single clip, so the
                       // stored screen tab is expected back.
                       return EditorSelection(ClipsSelection{{p.clips[0].id, p.clips[1].id}});
                   },
                   InspectorTab::screen, InspectorContent::Kind::tab, InspectorTab::screen, InspectorTab::screen},
        ChoiceCase{"mask", [](const Project& p) { return EditorSelection(OverlaySelection{p.overlays[1].id}); },
                   InspectorTab::shield, InspectorContent::Kind::redaction, InspectorTab::shield, std::nullopt},
        ChoiceCase{"overlay", [](const Project& p) { return EditorSelection(OverlaySelection{p.overlays[0].id}); },
                   InspectorTab::zoom, InspectorContent::Kind::overlay, InspectorTab::zoom, std::nullopt},
        ChoiceCase{"scene", [](const Project& p) { return EditorSelection(SceneSelection{p.scenes[0].id}); },
                   InspectorTab::camera, InspectorContent::Kind::scene, InspectorTab::camera, std::nullopt},
        ChoiceCase{"marker", [](const Project& p) { return EditorSelection(MarkerSelection{p.markers[0].id}); },
                   InspectorTab::cursor, InspectorContent::Kind::tab, InspectorTab::markers, InspectorTab::markers},
        ChoiceCase{"goneMarker", [](const Project&) { return EditorSelection(MarkerSelection{QUuid::createUuid()}); },
                   InspectorTab::cursor, InspectorContent::Kind::tab, InspectorTab::cursor, InspectorTab::cursor},
        // A gone overlay still leaves every tab inactive.
        ChoiceCase{"goneOverlay", [](const Project&) { return EditorSelection(OverlaySelection{QUuid::createUuid()}); },
                   InspectorTab::audio, InspectorContent::Kind::tab, InspectorTab::audio, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Walks one panel through zoom, mask and clip selections. Each part leaves the selection empty, so
// the next one starts from a known state.
TEST(InspectorPanelTest, TabClicksKeepOnlyTheSelectionThatBelongsToTheTab)
{
    InspectorHarness harness(panelProject());
    EditorModel& model = harness.model();
    const QUuid zoom = model.project().zooms.front().id;
    model.setSelection(ZoomSelection{zoom});
    harness.clickTab(InspectorTab::zoom);
    EXPECT_EQ(model.selection(), EditorSelection(ZoomSelection{zoom}));
    // The cast doubles as the check of which form is showing, since it gives null for a form of
    // another class. It is repeated after later clicks because the panel replaces the form.
    auto* form = qobject_cast<ZoomInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    EXPECT_NE(form->segmentEditor(), nullptr);
    harness.clickTab(InspectorTab::cursor);
    EXPECT_EQ(model.selection(), EditorSelection{});
    EXPECT_NE(qobject_cast<CursorInspector*>(harness.panel->form()), nullptr);
    // The checked state is optional, so a button that reports none counts as unchecked here
    // instead of failing on an empty value.
    EXPECT_TRUE(harness.panel->tabButton(InspectorTab::cursor)->accessibleChecked().value_or(false));

    // A mask keeps its form when Secret Shield is clicked; any other tab clears it.
    const QUuid mask = model.project().overlays[1].id;
    model.setSelection(OverlaySelection{mask});
    // A selection set on the model reaches the panel's form through the event loop, so events must
    // run before the form is read.
    harness.settle();
    EXPECT_NE(qobject_cast<RedactionInspector*>(harness.panel->form()), nullptr);
    harness.clickTab(InspectorTab::shield);
    EXPECT_EQ(model.inspectorTab(), InspectorTab::shield);
    EXPECT_NE(qobject_cast<RedactionInspector*>(harness.panel->form()), nullptr);
    // The stored tab is now shield, yet no button may be lit, shield's own included, because the
    // form on screen belongs to the mask and not to a tab.
    for (InspectorTab tab : kAllInspectorTabs) {
        EXPECT_FALSE(harness.panel->tabButton(tab)->accessibleChecked().value_or(false));
    }
    harness.clickTab(InspectorTab::camera);
    EXPECT_EQ(model.selection(), EditorSelection{});
    EXPECT_NE(qobject_cast<CameraInspector*>(harness.panel->form()), nullptr);

    // One clip shows its form; clicking Background clears it.
    model.setSelection(ClipsSelection{{model.project().clips[0].id}});
    harness.settle();
    EXPECT_NE(qobject_cast<ClipInspector*>(harness.panel->form()), nullptr);
    harness.clickTab(InspectorTab::background);
    EXPECT_EQ(model.selection(), EditorSelection{});
    // Reads the chosen content instead of casting the form; the tab is enough to tell that the
    // clip form has gone.
    EXPECT_EQ(harness.panel->content().tab, InspectorTab::background);
}

// A marker selection borrows the panel without overwriting the stored tab. Keystrokes is stored,
// the marker brings up the markers form, and when the marker is gone the choice falls back to
// keystrokes.
TEST(InspectorPanelTest, ADeletedMarkerGivesTheTabItsFormBack)
{
    InspectorHarness harness(panelProject());
    EditorModel& model = harness.model();
    model.setInspectorTab(InspectorTab::keystrokes);
    model.setSelection(MarkerSelection{model.project().markers.front().id});
    harness.settle();
    auto* markers = qobject_cast<MarkersInspector*>(harness.panel->form());
    ASSERT_NE(markers, nullptr);
    EXPECT_NE(markers->markerForm(), nullptr);
    // Removes the marker through an edit and leaves the selection alone, so the panel has to cope
    // with its selected marker vanishing.
    model.edit(std::nullopt, [](Project& project) { project.markers.clear(); });
    harness.settle();
    EXPECT_EQ(harness.panel->content().tab, InspectorTab::keystrokes);
}

// Every control a person can reach in every form carries a name for assistive technologies; each form is
// captured, at the inspector's width and at a short window's height.
TEST(InspectorPanelTest, EveryControlOfEveryFormHasAnAccessibleName)
{
    InspectorHarness harness(panelProject());
    EditorModel& model = harness.model();
    // The assertion inside returns from the lambda only, so a missing form fails its own shot and
    // the remaining forms are still visited.
    const auto check = [&harness](const QString& shot) {
        QWidget* form = harness.panel->form();
        ASSERT_NE(form, nullptr);
        QStringList unnamed;
        const auto controls = form->findChildren<QWidget*>();
        for (QWidget* control : controls) {
            const bool isControl =
                qobject_cast<DesignButton*>(control) != nullptr || qobject_cast<ThinSlider*>(control) != nullptr ||
                qobject_cast<EditorSwitch*>(control) != nullptr || qobject_cast<QLineEdit*>(control) != nullptr ||
                qobject_cast<QPlainTextEdit*>(control) != nullptr;
            // Visibility is judged relative to the form, so controls in a collapsed section are
            // passed over, as a person cannot reach them there.
            if (isControl && control->isVisibleTo(form) && accessibleName(control).isEmpty()) {
                unnamed << QString::fromLatin1(control->metaObject()->className());
            }
        }
        // Names are gathered first and reported together, so one run lists every unnamed control
        // of the form by class, next to the shot it belongs to.
        EXPECT_TRUE(unnamed.isEmpty()) << shot.toStdString() << ": "
                                       << unnamed.join(QStringLiteral(", ")).toStdString();
        screenshot(*harness.panel, shot);
    };
    for (InspectorTab tab : kAllInspectorTabs) {
        harness.clickTab(tab);
        check(QStringLiteral("inspector-") + rawValue(tab));
    }
    // The tabs above were visited with nothing selected. From here on the selection picks the
    // form, and each new selection replaces the last.
    model.setSelection(ZoomSelection{model.project().zooms.front().id});
    harness.settle();
    check(QStringLiteral("inspector-zoom-segment"));
    model.setSelection(MarkerSelection{model.project().markers.front().id});
    harness.settle();
    check(QStringLiteral("inspector-marker"));
    model.setSelection(ClipsSelection{{model.project().clips.front().id}});
    harness.settle();
    check(QStringLiteral("inspector-clip"));
    model.setSelection(OverlaySelection{model.project().overlays.front().id});
    harness.settle();
    check(QStringLiteral("inspector-overlay"));
    model.setSelection(SceneSelection{model.project().scenes.front().id});
    harness.settle();
    check(QStringLiteral("inspector-scene"));
    // Keeps the harness's default width of 376 and cuts the height from 900 to 420, so that only
    // the lack of height differs from the earlier background shot.
    harness.panel->resize(376, 420);
    model.setSelection(std::monostate{});
    harness.clickTab(InspectorTab::background);
    check(QStringLiteral("inspector-background-short"));
}

} // namespace
} // namespace vorlen::inspector_tests
