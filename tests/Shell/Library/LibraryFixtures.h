/*
 * Builds project bundles on disk and scripted dialogs for tests of LibraryModel. makeBundle()
 * saves what a BundleSpec describes, and the scan helpers run the event loop until the model
 * reports its items. LibraryFolderTest joins a model, an empty folder and a LibraryDialogs. A test
 * queues its answers before the command that asks for them and afterwards reads which questions
 * and alerts came.
 */
#pragma once

#include "Core/Bundle/ProjectBundle.h"
#include "Core/ScopedPrefsFile.h"
#include "Editor/Model/EditorDialogs.h"
#include "Shell/Library/LibraryModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace vorlen::library_test {

// What a test bundle holds besides its title.
struct BundleSpec {
    QString title;
    // Seconds of the one clip; with 0 or less the project has no clip.
    double duration = 10;
    bool camera = false;
    int captions = 0;
    // A bundle folder's modification time, seconds since the epoch; 0 leaves it as made.
    qint64 modifiedSeconds = 0;
    // A "thumbnail.png" of this colour.
    std::optional<QColor> cover;
    // Gives the project a recording without a camera; `camera` brings a recording with it even
    // when this is false.
    bool recording = false;
};

// Writes "<folderName>.vorlen" in `folder` with a project.json made from `spec`; returns its path.
inline QString makeBundle(const QString& folder, const QString& folderName, const BundleSpec& spec)
{
    const QString bundle = QDir(folder).filePath(folderName + QStringLiteral(".vorlen"));
    EXPECT_TRUE(QDir().mkpath(bundle));
    Project project(spec.title);
    if (spec.duration > 0) {
        project.clips.push_back(Clip(0, spec.duration, RecordingSource{}));
    }
    if (spec.recording || spec.camera) {
        project.recording = RecordingInfo(160, 90, QRectF(0, 0, 80, 45), spec.duration);
        // The bundle gets no events file, so the project names none.
        project.recording->eventsFile.reset();
    }
    if (spec.camera) {
        // Safe to dereference because `camera` alone also creates the recording above. The file is
        // only named, not written.
        project.recording->cameraFile = QStringLiteral("camera.mov");
    }
    // Captions follow each other by the second: 3 gives 0 to 1, 1 to 2 and 2 to 3.
    for (int i = 0; i < spec.captions; ++i) {
        project.captions.segments.push_back(CaptionSegment(i, i + 1, QStringLiteral("Words"), {}));
    }
    const Result<void> saved = ProjectBundle::save(project, bundle);
    EXPECT_TRUE(saved.has_value()) << (saved ? std::string() : saved.error().message.toStdString());
    if (spec.cover) {
        QImage cover(640, 400, QImage::Format_RGB32);
        cover.fill(*spec.cover);
        EXPECT_TRUE(cover.save(ProjectBundle::coverPath(bundle)));
    }
    // Comes last, because writing project.json or the cover into the folder would set its
    // modification time anew.
    if (spec.modifiedSeconds > 0) {
        // The first entry is the access time, the second the modification time.
        const timespec times[2] = {{spec.modifiedSeconds, 0}, {spec.modifiedSeconds, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(bundle).constData(), times, 0), 0);
    }
    return bundle;
}

// Scans `folder` and waits until the scan is applied.
inline void reloadAndWait(LibraryModel& model, const QString& folder)
{
    QSignalSpy scanned(&model, &LibraryModel::itemsChanged);
    model.reload(folder);
    // wait() runs an event loop for up to ten seconds. A failed ASSERT leaves only this helper, so
    // a caller that must stop as well has to check for the failure.
    ASSERT_TRUE(scanned.wait(10000)) << "no scan of " << folder.toStdString();
}

// Waits for the next scan (one a command or the folder watch started).
inline bool waitForScan(LibraryModel& model, int milliseconds = 10000)
{
    // The spy begins here, so a scan that was applied before the call does not count. False means
    // that the time ran out.
    QSignalSpy scanned(&model, &LibraryModel::itemsChanged);
    return scanned.wait(milliseconds);
}

// Keeps the order of `items`, so a test can compare the sorting as well as the names.
inline QStringList names(const std::vector<LibraryItem>& items)
{
    QStringList result;
    for (const LibraryItem& item : items) {
        result << item.name;
    }
    return result;
}

// Dialogs answered from a script, recording every question.
class LibraryDialogs final : public EditorDialogs {
public:
    // Answers are used up from the front, one for each question.
    std::deque<bool> confirmations;
    // A queued nullopt stands for a question that was cancelled.
    std::deque<std::optional<QString>> texts;
    QStringList asked;
    QStringList alerts;
    // Filled by confirm() and alert() but not by askText(), so its indexes need not match those of
    // `asked` or `alerts`.
    QStringList informatives;
    QString lastInitialText;
    QString lastAcceptLabel;

    // With nothing recorded the index is -1, for which value() returns an empty string.
    QString lastInformative() const { return informatives.value(informatives.size() - 1); }

    bool confirm(const QString& message, const QString& informative, const QString& confirmLabel) override
    {
        asked << message;
        informatives << informative;
        lastAcceptLabel = confirmLabel;
        // With no answer left the question counts as declined, but it has already been recorded.
        if (confirmations.empty()) {
            return false;
        }
        const bool answer = confirmations.front();
        confirmations.pop_front();
        return answer;
    }
    void alert(const QString& message, const QString& informative) override
    {
        alerts << message;
        informatives << informative;
    }
    std::optional<QString> askText(const QString& message, const QString&, const QString& initial,
                                   const QString& acceptLabel) override
    {
        asked << message;
        lastInitialText = initial;
        lastAcceptLabel = acceptLabel;
        // With no text left the question counts as cancelled.
        if (texts.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = texts.front();
        texts.pop_front();
        return answer;
    }
    // The three choosers act as cancelled and record nothing.
    std::optional<QStringList> chooseFiles(const QString&, const QStringList&, bool) override { return std::nullopt; }
    std::optional<QString> chooseFolder(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QStringList&) override
    {
        return std::nullopt;
    }
};

// A model over an empty projects folder in a temporary place, its questions answered from a script.
class LibraryFolderTest : public testing::Test {
protected:
    // Starts no scan: a test makes its bundles in folder_ first and then loads them with
    // reloadAndWait().
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        folder_ = QDir(root_.path()).filePath(QStringLiteral("Projects"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        model_.setDialogs(dialogs_);
    }

    // Declared before model_, so it is set up before the model and outlives it.
    ScopedPrefsFile prefs_;
    QTemporaryDir root_;
    QString folder_;
    // Shared with the model, so a test can add answers and read the questions while the model uses
    // it.
    std::shared_ptr<LibraryDialogs> dialogs_ = std::make_shared<LibraryDialogs>();
    LibraryModel model_;
};

} // namespace vorlen::library_test
