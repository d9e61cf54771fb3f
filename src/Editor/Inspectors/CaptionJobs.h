#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace vorlen {

class EditorModel;
class TurnCancel;
class SpeechEngines;

// The caption jobs of one editor window: a transcription of the recording's audio, run on worker threads with
// progress, or a rewrite of the lines' wording by the connected language model; either result lands in the
// project as one unlabelled edit. The jobs belong to the editor model, not to
// the Captions tab, so a job outlives the tab that started it; the tab reads working(), progress() and error().
//
//   none ──transcribe()──▶ transcribing ──(lines)──▶ none (one edit, a status message)
//                               │ ──(failure)──▶ none, error() set, project unchanged
//                               └─cancel() or the window closes──▶ none, project unchanged
//
// Thread: main thread only; the recognition runs on worker threads and comes back in queued calls that are
// dropped once the jobs are gone.
class CaptionJobs : public QObject {
    Q_OBJECT
public:
    enum class Work { transcribing, rewriting };

    // The jobs of `model`, made on first use and destroyed with the model (which cancels a running job).
    static CaptionJobs& of(EditorModel& model);
    ~CaptionJobs() override;

    const std::optional<Work>& working() const { return working_; }
    // The last progress of a transcription, 0…1; kept when it ends.
    double progress() const { return progress_; }
    // The sentence of the last failure; cleared when a transcription starts.
    const std::optional<QString>& error() const { return error_; }

    // Transcribes the recording's microphone file, else its system-audio file, in `language` with the
    // "captions.maxWords" preference. Without either file only error() is set ("This recording has no microphone
    // or system audio to transcribe."). On success the lines replace every caption line, the track records the
    // "captions.language" preference of that moment and shows captions, and "<n> caption lines" is flashed.
    // Does nothing while a job runs.
    void transcribe(const QString& language);
    // Rewrites the caption lines' wording with the language model of the settings (LLMClient::fromSettings) under
    // `instruction`, keeping their number and timing; the result is one edit and "Captions updated by AI" is
    // flashed. Without a configured model only error() is set (the not-configured sentence); a failed request
    // sets error() and leaves the project as it was. Lines changed, added or removed while the request runs stay as
    // the person left them. Does nothing while a job runs.
    void aiRewrite(const QString& instruction);
    // The instruction of "Clean Up Punctuation & Fillers".
    static QString cleanUpInstruction();
    // The instruction of "Translate To" for a language name.
    static QString translateInstruction(const QString& language);
    // Stops a running transcription or rewrite; nothing of it reaches the project.
    void cancel();
    // Cancels the running job once `window` closes (is hidden by the program, not minimised).
    void watchWindow(QWidget* window);

    // The recognisers jobs use from now on (null: the system's); the engines must outlive the jobs.
    static void setEnginesForTesting(const SpeechEngines* engines);

signals:
    // After any of working, progress or error changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CaptionJobs(EditorModel& model);

    QPointer<EditorModel> model_;
    std::optional<Work> working_;
    double progress_ = 0;
    std::optional<QString> error_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<TurnCancel> rewriteCancel_;
    quint64 generation_ = 0;
    QList<QPointer<QWidget>> watched_;
};

} // namespace vorlen
