#pragma once

#include "Editor/Inspectors/InspectorForm.h"

#include <QHash>
#include <QStringList>
#include <QUuid>

#include <functional>

class QLabel;
class QMenu;

namespace vorlen {

class CaptionJobs;
class CaptionList;
class CaptionRow;
class ColorWell;
class DarkMenu;

// The Captions tab of the inspector. While the project has no caption lines it offers to transcribe the
// recording (in the language of the "captions.language" preference) or to import a SubRip or WebVTT file;
// otherwise it shows the caption track's look (Style), the caption actions (export, transcribe again, clear), the
// running job's progress, and one editable row per line (Transcript). Jobs belong to the window's CaptionJobs, so
// one started here keeps running when the tab goes. Every change of the project is one model edit.
// Thread: main thread only.
class CaptionsInspector : public InspectorForm {
    Q_OBJECT
public:
    explicit CaptionsInspector(EditorModel& model, QWidget* parent = nullptr);

    // The jobs this tab starts and shows.
    CaptionJobs& jobs() const { return jobs_; }

    // Starts a transcription in the chosen language.
    void transcribe();
    // Asks for a SubRip or WebVTT file and replaces every caption line by its cues, showing captions.
    void importSubtitles();
    // Asks where to save, proposing "<project name>.<format>", and writes the lines as "srt", "vtt" or "txt"
    // (anything else writes SubRip), following the timeline. A failed write is not reported.
    void exportSubtitles(const QString& format);
    // Puts the plain transcript on the clipboard.
    void copyTranscript();

    // The languages of the AI menu's "Translate To", in order; each name also goes into the instruction.
    static const QStringList& translationLanguages();
    // How the settings window is opened on a pane; set by the application. Without it "AI Settings…" does nothing.
    static void setSettingsOpener(std::function<void(const QString& pane)> opener);

    // The parts, for tests and the accessibility tree.
    QWidget* emptyState() const { return emptyState_; }
    QWidget* styleSection() const { return styleSection_; }
    QWidget* transcriptSection() const { return transcriptSection_; }
    QMenu* exportMenu() const { return exportMenu_; }
    // The language-model menu: clean up, translate, and the settings; disabled while a job runs.
    DesignButton* aiButton() const { return aiButton_; }
    QMenu* aiMenu() const { return aiMenu_; }
    QLabel* errorLine() const { return error_; }
    // The row of line `id` while it is made (in or near view, or being typed in); null otherwise.
    CaptionRow* row(const QUuid& id) const;
    // The lines the list holds, and how many of them have a row made now.
    int rowCount() const;
    CaptionList* list() const { return list_; }

    // "Transcribing… <n>%" with n the truncated percentage.
    static QString transcribingText(double progress);
    // The languages the recogniser offers, sorted by identifier, each with its English name.
    static Options languageOptions(const QString& current);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildEmptyState();
    void buildStyle();
    void addColorWells(QBoxLayout* style);
    void addActions(QBoxLayout* style);
    void buildTranscript();
    void showJobs();

    CaptionJobs& jobs_;
    QWidget* emptyState_ = nullptr;
    QWidget* styleSection_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* transcriptSection_ = nullptr;
    CaptionList* list_ = nullptr;
    DesignButton* transcribeButton_ = nullptr;
    DesignButton* retranscribe_ = nullptr;
    DesignButton* emptyCancel_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    DesignButton* aiButton_ = nullptr;
    QMenu* aiMenu_ = nullptr;
    QWidget* workRow_ = nullptr;
    QWidget* workBar_ = nullptr;
    QLabel* workText_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* emptyError_ = nullptr;
};

} // namespace vorlen
