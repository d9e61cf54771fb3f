#include "Agent/Framework/AgentToolbox.h"

#include "Base/Coding.h"
#include "Core/Document/Overlay.h"
#include "Core/Document/Redaction.h"

#include "Agent/Tools/ToolFixture.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

using fixtures::ItemToolsTest;
using fixtures::text;

// Overlays at 0: text 0–3, 1: blur 1–4 in 0.3, 0.3, 0.4, 0.3, 2: spotlight 2–3, 3: a pending mask.
class OverlayToolsTest : public ItemToolsTest {
protected:
    void SetUp() override
    {
        ItemToolsTest::SetUp();
        change([](Project& project) {
            Overlay mask(Overlay::Kind::blur, 1, 2, QRectF(0.1, 0.1, 0.2, 0.05));
            mask.redaction = Redaction();
            mask.redaction->sourceStart = 1;
            mask.redaction->sourceEnd = 2;
            project.overlays = {Overlay(Overlay::Kind::text, 0, 3, QRectF(0.1, 0.1, 0.5, 0.2)),
                                Overlay(Overlay::Kind::blur, 1, 4, QRectF(0.3, 0.3, 0.4, 0.3)),
                                Overlay(Overlay::Kind::highlight, 2, 3, QRectF(0.3, 0.3, 0.4, 0.3)), mask};
        });
    }

    Overlay overlayAt(std::size_t index) const { return project().overlays.at(index); }

    // A small PNG at `path`.
    static void writeImage(const QString& path)
    {
        QImage image(8, 6, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    QString mediaFile(const QString& name) const { return QDir(bundle_).filePath(QStringLiteral("media/") + name); }
};

TEST_F(ItemToolsTest, OverlayCatalogueIsDeclaredInOrder)
{
    QStringList names;
    for (const AgentTool& tool : AgentToolbox::overlayTools()) {
        names << tool.name;
        EXPECT_EQ(tool.kind, AgentTool::Kind::edit);
        EXPECT_TRUE(tool.needsProject);
    }
    EXPECT_EQ(names,
              (QStringList{"add_text", "add_blur", "add_spotlight", "add_image", "update_overlay", "remove_overlay"}));
    QStringList properties;
    const AgentTool update = *AgentToolbox::tool(QStringLiteral("update_overlay"));
    for (const auto& [name, schema] : update.properties) {
        properties << name;
    }
    EXPECT_EQ(properties.join(QLatin1Char(',')),
              QStringLiteral("index,id,start,end,x,y,width,height,text,fontSize,color,background,radius,status,style"));
    EXPECT_EQ(AgentToolbox::tool(QStringLiteral("add_image"))->required, QStringList{"path"});
    EXPECT_EQ(AgentToolbox::tool(QStringLiteral("add_text"))->required, QStringList{"text"});
}

TEST_F(OverlayToolsTest, AddTextWithDefaults)
{
    const JSONValue answer = ok(QStringLiteral("add_text"), {{"text", "  Hi  "}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Text 0:00.00–0:03.00"));
    EXPECT_TRUE(flag(answer, "changed"));
    EXPECT_FALSE(flag(answer, "live"));
    ASSERT_TRUE(answer["overlay"]);
    EXPECT_EQ(number(*answer["overlay"], "index"), 4);
    EXPECT_EQ(string(*answer["overlay"], "kind"), QStringLiteral("text"));

    const Overlay added = overlayAt(4);
    EXPECT_EQ(uuidText(added.id), string(*answer["overlay"], "id"));
    EXPECT_EQ(added.kind, Overlay::Kind::text);
    EXPECT_EQ(added.text, QStringLiteral("  Hi  "));
    EXPECT_DOUBLE_EQ(added.start, 0);
    EXPECT_DOUBLE_EQ(added.end, 3);
    EXPECT_EQ(added.rect, CGRectCodable(0.25, 0.42, 0.5, 0.16));
    EXPECT_DOUBLE_EQ(added.fontSize, 64);
    EXPECT_EQ(added.colorHex, QStringLiteral("#FFFFFF"));
    EXPECT_EQ(added.backgroundHex, QStringLiteral("#000000AA"));
    EXPECT_EQ(undo(), QStringLiteral("Text"));
    EXPECT_EQ(project().overlays.size(), 4u);
}

struct AddCase {
    const char* name;
    const char* tool;
    const char* arguments;
    const char* summary;
    std::function<void(const Overlay&)> check;
};

class AddOverlayTest : public OverlayToolsTest, public testing::WithParamInterface<AddCase> {};

TEST_P(AddOverlayTest, AppendsTheOverlay)
{
    const JSONValue arguments = JSONValue::parse(QString::fromUtf8(GetParam().arguments)).value();
    const JSONValue answer = ok(QString::fromUtf8(GetParam().tool), *arguments.objectValue());
    EXPECT_EQ(text(string(answer, "summary")), GetParam().summary);
    ASSERT_EQ(project().overlays.size(), 5u);
    GetParam().check(overlayAt(4));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AddOverlayTest,
    testing::Values(AddCase{"textLooks", "add_text",
                            R"({"text": "Title", "start": 1, "end": 2.5, "color": " abc ", "background": "#00000080",
                    "fontSize": 90, "x": 0.5, "width": 0.50005})",
                            "Text 0:01.00–0:02.50",
                            [](const Overlay& o) {
                                EXPECT_EQ(o.colorHex, QStringLiteral("#AABBCC"));
                                EXPECT_EQ(o.backgroundHex, QStringLiteral("#00000080"));
                                EXPECT_DOUBLE_EQ(o.fontSize, 90);
                                EXPECT_DOUBLE_EQ(o.rect.width, 0.50005); // within the edge tolerance, not clamped
                            }},
                    AddCase{"noPill", "add_text", R"({"text": "Title", "background": "TRANSPARENT"})",
                            "Text 0:00.00–0:03.00",
                            [](const Overlay& o) { EXPECT_FALSE(o.backgroundHex.has_value()); }},
                    AddCase{"noneIsNoPill", "add_text", R"({"text": "Title", "background": "None"})",
                            "Text 0:00.00–0:03.00",
                            [](const Overlay& o) { EXPECT_FALSE(o.backgroundHex.has_value()); }},
                    AddCase{"blurRadiusAndEndAtTheTimelineEnd", "add_blur",
                            R"({"start": 4, "end": 5.0008, "radius": 30})", "Blur 0:04.00–0:05.00",
                            [](const Overlay& o) {
                                EXPECT_EQ(o.kind, Overlay::Kind::blur);
                                EXPECT_DOUBLE_EQ(o.end, 5);
                                EXPECT_DOUBLE_EQ(o.blurRadius, 30);
                                EXPECT_EQ(o.rect, CGRectCodable(0.3, 0.3, 0.4, 0.3));
                            }},
                    AddCase{"defaultEndIsCutToTheTimeline", "add_spotlight", R"({"start": 3.5, "y": 0.1})",
                            "Spotlight 0:03.50–0:05.00",
                            [](const Overlay& o) {
                                EXPECT_EQ(o.kind, Overlay::Kind::highlight);
                                EXPECT_DOUBLE_EQ(o.end, 5);
                                EXPECT_EQ(o.rect, CGRectCodable(0.3, 0.1, 0.4, 0.3));
                            }}),
    [](const auto& row) { return std::string(row.param.name); });

struct OverlayFailureCase {
    const char* name;
    const char* tool;
    const char* arguments;
    const char* error;
};

class OverlayFailureTest : public OverlayToolsTest, public testing::WithParamInterface<OverlayFailureCase> {};

TEST_P(OverlayFailureTest, RefusesAndChangesNothing)
{
    const Project before = project();
    const JSONValue arguments = JSONValue::parse(QString::fromUtf8(GetParam().arguments)).value();
    EXPECT_EQ(text(failure(QString::fromUtf8(GetParam().tool), *arguments.objectValue())), GetParam().error);
    EXPECT_EQ(project(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OverlayFailureTest,
    testing::Values(
        // Refused before the project is looked at.
        OverlayFailureCase{"blankText", "add_text", R"({"text": "  ", "project": "/nowhere/None.vorlen"})",
                           "Invalid argument: 'text' must not be empty"},
        OverlayFailureCase{"boxPastTheRight", "add_text", R"({"text": "A", "x": 0.7})",
                           "Invalid argument: x + width must be ≤ 1 (got 0.7 + 0.5)"},
        OverlayFailureCase{"boxPastTheBottom", "add_spotlight", R"({"y": 0.8})",
                           "Invalid argument: y + height must be ≤ 1 (got 0.8 + 0.3)"},
        OverlayFailureCase{"tooShortAtTheEnd", "add_blur", R"({"start": 4.95})",
                           "Invalid argument: 'end' must be at least 0.1 s after 'start' (got 4.95…5)"},
        OverlayFailureCase{"startOutside", "add_blur", R"({"start": 5.2})",
                           "Invalid argument: 'start' = 5.2 s is outside the timeline (0…5 s)"},
        OverlayFailureCase{"badBackground", "add_text", R"({"text": "A", "background": "nope"})",
                           "Invalid argument: 'background' must be a hex color like #1C1C1E or #000000AA (got "
                           "\"nope\")"},
        OverlayFailureCase{"updateBoxCombinesCurrentFields", "update_overlay", R"({"index": 1, "x": 0.7})",
                           "Invalid argument: x + width must be ≤ 1 (got 0.7 + 0.4)"},
        OverlayFailureCase{"updateTooShort", "update_overlay", R"({"index": 1, "end": 1.05})",
                           "Invalid argument: end must be at least 0.1 s after start"},
        OverlayFailureCase{"updateTextOnBlur", "update_overlay", R"({"index": 1, "text": "x"})",
                           "Invalid argument: text/fontSize only apply to text overlays (this one is blur)"},
        OverlayFailureCase{"updateStatusOnSpotlight", "update_overlay", R"({"index": 2, "status": "accepted"})",
                           "Invalid argument: status/style only apply to Secret Shield redactions (this overlay is "
                           "spotlight)"},
        OverlayFailureCase{"updateBoxOfMask", "update_overlay", R"({"index": 3, "width": 0.2, "x": 0.1, "y": null})",
                           "Invalid argument: x, width can't be set on a Secret Shield redaction: it follows the "
                           "recorded text. Use status, style or radius (or remove_overlay)."},
        OverlayFailureCase{"updateIndexOutOfRange", "update_overlay", R"({"index": 4})",
                           "Invalid argument: overlay index 4 is out of range (0…3)"},
        OverlayFailureCase{"removeUnknownID", "remove_overlay", R"({"id": "00000000-0000-0000-0000-0000000000FF"})",
                           "No overlay with id 00000000-0000-0000-0000-0000000000FF."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(OverlayToolsTest, UpdateOrdinaryOverlays)
{
    // A single box field is combined with the current three.
    JSONValue answer = ok(QStringLiteral("update_overlay"), {{"index", 1}, {"x", 0.6}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Updated blur overlay"));
    EXPECT_EQ(number(*answer["overlay"], "x"), 0.6);
    EXPECT_EQ(overlayAt(1).rect, CGRectCodable(0.6, 0.3, 0.4, 0.3));
    EXPECT_EQ(undo(), QStringLiteral("Update overlay"));

    // Colours mean nothing to a blur: no change, no step.
    answer = ok(QStringLiteral("update_overlay"), {{"index", 1}, {"color", "#000000"}});
    EXPECT_FALSE(flag(answer, "changed"));
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("No change: Updated blur overlay"));

    // A text overlay takes text, colours and a radius; times are not clamped.
    answer = ok(QStringLiteral("update_overlay"), {{"id", uuidText(overlayAt(0).id).toLower()},
                                                   {"text", "New"},
                                                   {"background", "clear"},
                                                   {"radius", 40},
                                                   {"end", 5.0005}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Updated text overlay"));
    const Overlay text = overlayAt(0);
    EXPECT_EQ(text.text, QStringLiteral("New"));
    EXPECT_FALSE(text.backgroundHex.has_value());
    EXPECT_DOUBLE_EQ(text.blurRadius, 40);
    EXPECT_DOUBLE_EQ(text.end, 5.0005);
}

TEST_F(OverlayToolsTest, ReviewAMask)
{
    JSONValue answer = ok(QStringLiteral("update_overlay"), {{"index", 3}, {"status", "Accepted"}, {"start", nullptr}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Redaction 3 is accepted"));
    EXPECT_EQ(number(answer, "pending"), 0);
    EXPECT_EQ(number(*answer["overlay"], "index"), 3);
    EXPECT_EQ(overlayAt(3).redaction->status, RedactionStatus::accepted);
    EXPECT_EQ(undo(), QStringLiteral("Review redaction"));
    EXPECT_EQ(overlayAt(3).redaction->status, RedactionStatus::pending);

    answer = ok(QStringLiteral("update_overlay"), {{"index", 3}, {"style", "PIXELATE"}, {"radius", 12}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Redaction 3 is pending"));
    EXPECT_EQ(number(answer, "pending"), 1);
    EXPECT_EQ(overlayAt(3).redaction->style, RedactionStyle::pixelate);
    EXPECT_DOUBLE_EQ(overlayAt(3).blurRadius, 12);
}

TEST_F(OverlayToolsTest, RemoveOneOrAll)
{
    JSONValue answer = ok(QStringLiteral("remove_overlay"), {{"index", 1}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed overlay 1"));
    EXPECT_EQ(number(answer, "overlays"), 3);
    EXPECT_EQ(overlayAt(1).kind, Overlay::Kind::highlight);
    EXPECT_EQ(undo(), QStringLiteral("Remove overlay"));

    answer = ok(QStringLiteral("remove_overlay"), {{"all", true}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Removed 4 overlay(s)"));
    EXPECT_FALSE(answer["overlays"]);
    EXPECT_TRUE(project().overlays.empty()); // masks too
    EXPECT_EQ(undo(), QStringLiteral("Remove overlays"));
    EXPECT_EQ(project().overlays.size(), 4u);
}

TEST_F(OverlayToolsTest, AddImageCopiesIntoTheMediaFolderUnderAFreeName)
{
    QTemporaryDir pictures;
    const QString source = pictures.filePath(QStringLiteral("photo.png"));
    writeImage(source);

    JSONValue answer = ok(QStringLiteral("add_image"), {{"path", source}, {"start", 1}});
    EXPECT_EQ(string(answer, "summary"), QStringLiteral("Image 0:01.00–0:04.00"));
    EXPECT_EQ(string(*answer["overlay"], "imagePath"), QStringLiteral("media/photo.png"));
    EXPECT_TRUE(QFileInfo(mediaFile(QStringLiteral("photo.png"))).isFile());
    EXPECT_EQ(overlayAt(4).rect, CGRectCodable(0.25, 0.2, 0.5, 0.6));

    answer = ok(QStringLiteral("add_image"), {{"path", source}});
    EXPECT_EQ(string(*answer["overlay"], "imagePath"), QStringLiteral("media/photo-2.png"));
    EXPECT_TRUE(QFileInfo(mediaFile(QStringLiteral("photo-2.png"))).isFile());

    // A picture already in the media folder is used where it is.
    answer = ok(QStringLiteral("add_image"), {{"path", mediaFile(QStringLiteral("photo-2.png"))}});
    EXPECT_EQ(string(*answer["overlay"], "imagePath"), QStringLiteral("media/photo-2.png"));
    EXPECT_EQ(QDir(mediaFile(QString())).entryList(QDir::Files).size(), 2);

    // Undo takes the overlay back, never the file.
    EXPECT_EQ(undo(), QStringLiteral("Image"));
    EXPECT_EQ(project().overlays.size(), 6u);
    EXPECT_TRUE(QFileInfo(mediaFile(QStringLiteral("photo-2.png"))).isFile());
}

TEST_F(OverlayToolsTest, AddImageRefusalsCopyNothing)
{
    QTemporaryDir pictures;
    const QString notes = pictures.filePath(QStringLiteral("notes.png"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_EQ(failure(QStringLiteral("add_image"), {{"path", notes}}),
              QStringLiteral("Invalid argument: ") + notes + QStringLiteral(" is not a readable image"));
    EXPECT_EQ(failure(QStringLiteral("add_image"), {{"path", pictures.path()}}),
              QStringLiteral("Invalid argument: ") + pictures.path() + QStringLiteral(" is not a readable image"));
    EXPECT_EQ(failure(QStringLiteral("add_image"), {{"path", "   "}}),
              QStringLiteral("Invalid argument: 'path' (string) is required"));

    // A box that does not fit is refused before anything is copied.
    const QString photo = pictures.filePath(QStringLiteral("photo.png"));
    writeImage(photo);
    EXPECT_EQ(failure(QStringLiteral("add_image"), {{"path", photo}, {"x", 0.9}}),
              QStringLiteral("Invalid argument: x + width must be ≤ 1 (got 0.9 + 0.5)"));
    EXPECT_TRUE(QDir(mediaFile(QString())).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(project().overlays.size(), 4u);
}

TEST_F(OverlayToolsTest, AddImageNeverWritesThroughAMediaLinkOutOfTheBundle)
{
    QTemporaryDir pictures;
    QTemporaryDir elsewhere;
    const QString photo = pictures.filePath(QStringLiteral("photo.png"));
    writeImage(photo);
    ASSERT_TRUE(QDir(mediaFile(QString())).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(bundle_).filePath(QStringLiteral("media"))));

    EXPECT_FALSE(call(QStringLiteral("add_image"), {{"path", photo}}).has_value());
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(project().overlays.size(), 4u);
}

} // namespace
} // namespace vorlen
