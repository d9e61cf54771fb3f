#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace vorlen {

class CapturePanel;
class ChromeButton;
class RecorderAlerts;

// The card shown after a take was saved, when the person chose it over the editor: "Recording saved" with the
// project's name and four choices (open in the editor, reveal, copy the video, delete) and a close button.
// Every choice closes the card first; Escape only closes it. Delete asks before the project goes to the trash and
// says when it could not go. At most one card shows.
// Thread: main thread only.
class PostRecordingPanel final : public QObject {
    Q_OBJECT
public:
    enum class Action { open, reveal, copy, remove, close };

    // `openEditor` opens a bundle in the editor; `alerts` asks before a delete and tells of a failed one, and
    // outlives the panel.
    PostRecordingPanel(std::function<void(const QString& bundle)> openEditor, RecorderAlerts& alerts);
    ~PostRecordingPanel() override;

    // Replaces any card on show with one for the bundle at `projectURL`, centred on the screen under the pointer.
    void show(const QString& projectURL);
    // Carries out `action` for the card's bundle (as its buttons do).
    void perform(Action action);
    void close();

    CapturePanel* panel() const { return panel_.get(); }
    ChromeButton* button(Action action) const;
    // The bundle folder's name without its extension.
    static QString displayName(const QString& projectURL);
    // The screen recording's file inside the bundle: the project's, else "screen.mov".
    static QString screenFile(const QString& projectURL);

private:
    void moveToTrash(const QString& bundle);

    std::function<void(const QString&)> openEditor_;
    RecorderAlerts& alerts_;
    std::unique_ptr<CapturePanel> panel_;
    QString projectURL_;
};

} // namespace vorlen
