#include "Platform/Vision/ModelPersonSegmenter.h"
#include "Platform/Vision/PersonSegmenter.h"

#include "Editor/Inspectors/InspectorTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen::inspector_tests {
namespace {

constexpr const char* kChild = "VORLEN_TEST_DAMAGED_MODEL_CHILD";

// Writes to `path` the installed segmentation model with one weight byte changed, a model that still reads and
// runs but is not the one this build knows (without an installed model, bytes that are no model at all).
bool writeChangedModel(const QString& path)
{
    QByteArray bytes(4096, '\x5a');
    for (const QString& installed : ModelPersonSegmenter::modelSearchPaths()) {
        QFile model(installed);
        if (model.open(QIODevice::ReadOnly)) {
            bytes = model.readAll();
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
            break;
        }
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The note under "Remove Background" with removal on or off.
QLabel* keptNote(InspectorHarness& harness, bool removeBackground)
{
    harness.model().edit(std::nullopt,
                         [removeBackground](Project& project) { project.camera.removeBackground = removeBackground; });
    harness.clickTab(InspectorTab::camera);
    harness.settle();
    return harness.panel->findChild<QLabel*>(QStringLiteral("backgroundKeptNote"));
}

// A model file that is not the model (a damaged download, another network), even one that reads and runs, is refused,
// and the camera form says why the background stays, naming the file and where it was chosen. The segmenter is chosen
// once per process, so the refusal is seen in a child run of this test with the damaged file named in its environment.
TEST(CameraInspectorTest, SaysWhyTheBackgroundStaysWhenTheModelIsRefused)
{
    if (qEnvironmentVariableIsSet(kChild)) {
        ASSERT_FALSE(PersonSegmenter::isModelAvailable());
        InspectorHarness harness;
        QLabel* note = keptNote(harness, true);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        const QString text = note->text();
        EXPECT_TRUE(text.contains(QStringLiteral("shown with its background"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("is not the expected file"))) << text.toStdString();
        EXPECT_TRUE(text.contains(qEnvironmentVariable("VORLEN_SEGMENTATION_MODEL"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("VORLEN_SEGMENTATION_MODEL"))) << text.toStdString();
        EXPECT_FALSE(keptNote(harness, false)->isVisible());
        return;
    }
    if (PersonSegmenter::isModelAvailable()) {
        InspectorHarness harness;
        QLabel* note = keptNote(harness, true);
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isVisible());
    }
    QTemporaryDir folder;
    const QString damaged = folder.filePath(QStringLiteral("model.tflite"));
    ASSERT_TRUE(writeChangedModel(damaged));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
    environment.insert(QStringLiteral("VORLEN_SEGMENTATION_MODEL"), damaged);
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CameraInspectorTest.SaysWhyTheBackgroundStaysWhenTheModelIsRefused")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace vorlen::inspector_tests
