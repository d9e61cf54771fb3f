/*
 * Exercises the markers form: adding, editing and deleting a marker, and turning markers into
 * chapter text. A new marker is placed at the playhead and selected at once, which brings up its
 * own editor inside the form. Edits made there go to the model and come back to the controls, also
 * on undo. The form's text prompt is answered by the harness's fake dialogs.
 */
#include "InspectorTestSupport.h"

#include "Design/DesignButton.h"
#include "Editor/Inspectors/MarkersInspector.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

namespace vorlen::inspector_tests {
namespace {

TEST(MarkersInspectorTest, ATagButtonDropsAMarkerAndItsNoteTakesAnyScript)
{
    InspectorHarness harness;
    EditorModel& model = harness.model();
    // The playhead decides where the tag button drops its marker, so it is moved before the click;
    // 5.2 seconds appears below as 0:05.20.
    model.seek(5.2, true);
    harness.clickTab(InspectorTab::markers);
    auto* form = qobject_cast<MarkersInspector*>(harness.panel->form());
    ASSERT_NE(form, nullptr);
    auto* bRoll = findNamed<DesignButton>(form, QStringLiteral("B-Roll"));
    ASSERT_NE(bRoll, nullptr);
    QTest::mouseClick(bRoll, Qt::LeftButton);
    harness.settle();
    ASSERT_EQ(model.project().markers.size(), 1U);
    // A copy, so the id and the first values stay readable while the marker in the project is
    // edited and finally deleted.
    const Marker added = model.project().markers.front();
    EXPECT_DOUBLE_EQ(added.time, 5.2);
    EXPECT_EQ(added.tag, QStringLiteral("B-Roll"));
    EXPECT_EQ(added.colorHex, QStringLiteral("#F5A524"));
    EXPECT_EQ(model.selection(), EditorSelection(MarkerSelection{added.id}));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("B-Roll marker at 0:05.20"));
    // Fetched again, because selecting the new marker may have changed the form.
    form = qobject_cast<MarkersInspector*>(harness.panel->form());
    ASSERT_NE(form->markerForm(), nullptr);

    // A note typed in one burst, in three scripts, is one step and reaches the file as typed.
    const int before = harness.undoSteps();
    QPlainTextEdit* note = form->markerForm()->noteField();
    // The click goes to the viewport, since that child of the text edit is what receives the
    // mouse.
    QTest::mouseClick(note->viewport(), Qt::LeftButton);
    const QString text = QStringLiteral("Übergang — 場面転換 — переход");
    typeText(note, text);
    harness.settle();
    EXPECT_EQ(harness.undoSteps(), before + 1);
    EXPECT_EQ(harness.saved().markers.front().note, text);
    model.undo();
    harness.settle();
    EXPECT_TRUE(model.project().markers.front().note.isEmpty());
    // The field must follow the undo too, or the old text would stay on screen over an empty note.
    EXPECT_TRUE(form->markerForm()->noteField()->toPlainText().isEmpty());

    // Colour swatches and the time slider, whose writes hold the marker inside the timeline.
    auto* third = findNamed<DesignButton>(form, QStringLiteral("Color #4CC66B"));
    ASSERT_NE(third, nullptr);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    EXPECT_EQ(model.project().markers.front().colorHex, QStringLiteral("#4CC66B"));
    // The write is clamped at both ends: -2 becomes 0 and 99 becomes the project's duration.
    form->markerForm()->writeTime(-2);
    EXPECT_DOUBLE_EQ(model.project().markers.front().time, 0);
    form->markerForm()->writeTime(99);
    EXPECT_DOUBLE_EQ(model.project().markers.front().time, model.project().duration());

    // Delete clears the selection and the form goes.
    QTest::mouseClick(findNamed<DesignButton>(form, QStringLiteral("Delete Marker")), Qt::LeftButton);
    harness.settle();
    EXPECT_TRUE(model.project().markers.empty());
    EXPECT_EQ(model.selection(), EditorSelection{});
}

// Times are cut to whole seconds and minutes run past the hour: 0.4 gives 0:00, 65.9 gives 1:05
// and 3725 gives 62:05. The title is the note or the tag, and "Chapter" when a marker has neither.
TEST(MarkersInspectorTest, ChapterTextLeadsWithIntroUnlessAMarkerStartsTheVideo)
{
    std::vector<Marker> markers{Marker(0.4, 0, QStringLiteral("B-Roll")), Marker(65.9, 0, std::nullopt),
                                Marker(3725, 0, std::nullopt)};
    markers[1].note = QStringLiteral("Setup");
    EXPECT_EQ(MarkersInspector::chapterText(markers), QStringLiteral("0:00 B-Roll\n1:05 Setup\n62:05 Chapter"));
    // With the first marker moved to 12 seconds no line reads 0:00, so an Intro line is put in
    // front.
    markers[0].time = 12;
    EXPECT_TRUE(MarkersInspector::chapterText(markers).startsWith(QStringLiteral("0:00 Intro\n0:12 B-Roll")));
    EXPECT_EQ(MarkersInspector::chapterText({}), QStringLiteral("0:00 Intro"));

    InspectorHarness harness;
    harness.model().edit(std::nullopt, [&markers](Project& p) { p.markers = markers; });
    harness.clickTab(InspectorTab::markers);
    auto* form = qobject_cast<MarkersInspector*>(harness.panel->form());
    form->exportChapters();
    // The export must place the same text on the clipboard that the static function returns for
    // these markers.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), MarkersInspector::chapterText(markers));
    // A new tag as typed, spaces kept; a cancel adds nothing.
    harness.editor.dialogs->textAnswer = QStringLiteral(" Intro ");
    form->newTag();
    EXPECT_EQ(harness.model().project().markerTags.back(), QStringLiteral(" Intro "));
    // An empty answer stands for a cancelled prompt. The tags are counted after the first tag went
    // in, so the comparison covers the cancel alone.
    harness.editor.dialogs->textAnswer.reset();
    const std::size_t tags = harness.model().project().markerTags.size();
    form->newTag();
    EXPECT_EQ(harness.model().project().markerTags.size(), tags);
}

} // namespace
} // namespace vorlen::inspector_tests
