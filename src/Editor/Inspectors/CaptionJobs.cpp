#include "Editor/Inspectors/CaptionJobs.h"

#include "Agent/Assistant/CaptionAI.h"
#include "Agent/Assistant/LLMClient.h"
#include "Agent/Assistant/TurnCancel.h"
#include "Core/Settings/Prefs.h"
#include "Editor/Model/EditorModel.h"
#include "Services/Captions/CaptionService.h"

#include <QDir>
#include <QEvent>
#include <QFutureWatcher>
#include <QWidget>
#include <QtConcurrent>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace vorlen {

namespace {

const SpeechEngines* captionJobsEngines = nullptr;

// Lays a rewrite over `lines`: each line it was given takes the new wording only while it is still exactly as it
// was sent; lines edited, added or removed since are left as the person made them.
void applyRewrite(CaptionSegmentList& lines, const std::vector<CaptionSegment>& sent,
                  const std::vector<CaptionSegment>& rewritten)
{
    for (const CaptionSegment& line : rewritten) {
        const auto before =
            std::find_if(sent.begin(), sent.end(), [&line](const CaptionSegment& s) { return s.id == line.id; });
        if (before == sent.end()) {
            continue;
        }
        for (std::size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].id == line.id) {
                if (lines[index] == *before) {
                    lines.replace(index, line);
                }
                break;
            }
        }
    }
}

} // namespace

CaptionJobs& CaptionJobs::of(EditorModel& model)
{
    if (auto* jobs = model.findChild<CaptionJobs*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *jobs;
    }
    return *new CaptionJobs(model);
}

CaptionJobs::CaptionJobs(EditorModel& model) : QObject(&model), model_(&model) {}

CaptionJobs::~CaptionJobs()
{
    if (cancel_) {
        cancel_->store(true);
    }
    ++generation_;
    if (rewriteCancel_) {
        std::exchange(rewriteCancel_, nullptr)->cancel();
    }
}

void CaptionJobs::setEnginesForTesting(const SpeechEngines* engines)
{
    captionJobsEngines = engines;
}

void CaptionJobs::transcribe(const QString& language)
{
    if (working_ || !model_) {
        return;
    }
    const Project& project = model_->project();
    std::optional<QString> file;
    if (project.recording) {
        file =
            project.recording->microphoneFile ? project.recording->microphoneFile : project.recording->systemAudioFile;
    }
    if (!file) {
        error_ = CaptionService::noAudio().message;
        Q_EMIT changed();
        return;
    }
    working_ = Work::transcribing;
    error_.reset();
    progress_ = 0;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const quint64 generation = ++generation_;
    Q_EMIT changed();

    const QString path = QDir(model_->bundleURL()).filePath(*file);
    const std::int64_t maxWords = Prefs::value(Prefs::captionMaxWords);
    const SpeechEngines& engines = captionJobsEngines != nullptr ? *captionJobsEngines : systemSpeechEngines();
    const QPointer<CaptionJobs> self(this);
    CaptionService::Progress progress = [self, generation](double fraction) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, fraction] {
                if (self && self->generation_ == generation && self->working_ && fraction > self->progress_) {
                    self->progress_ = fraction;
                    Q_EMIT self->changed();
                }
            },
            Qt::QueuedConnection);
    };
    using Lines = Result<std::vector<CaptionSegment>>;
    auto* watcher = new QFutureWatcher<std::shared_ptr<Lines>>(this);
    connect(watcher, &QFutureWatcher<std::shared_ptr<Lines>>::finished, this, [this, watcher, generation] {
        const std::shared_ptr<Lines> result = watcher->result();
        watcher->deleteLater();
        if (generation != generation_ || !working_) {
            return;
        }
        working_.reset();
        cancel_.reset();
        if (!result->has_value()) {
            if (result->error().code != Error::Code::cancelled) {
                error_ = result->error().message;
            }
            Q_EMIT changed();
            return;
        }
        if (model_) {
            std::vector<CaptionSegment> lines = std::move(result->value());
            const qsizetype count = qsizetype(lines.size());
            const QString recorded = Prefs::value(Prefs::captionLanguage);
            model_->edit(std::nullopt, [&lines, &recorded](Project& p) {
                p.captions.segments = std::move(lines);
                p.captions.language = recorded;
                p.captions.show = true;
            });
            model_->flash(QString::number(count) + QStringLiteral(" caption lines"));
        }
        Q_EMIT changed();
    });
    watcher->setFuture(QtConcurrent::run([path, language, maxWords, progress, cancel = cancel_, &engines] {
        return std::make_shared<Lines>(
            CaptionService::transcribe(path, language, maxWords, progress, cancel.get(), engines));
    }));
}

QString CaptionJobs::cleanUpInstruction()
{
    return QStringLiteral("Fix punctuation, capitalization and obvious transcription mistakes; remove filler words "
                          "like um, uh, you know. Keep the speaker's wording otherwise.");
}

QString CaptionJobs::translateInstruction(const QString& language)
{
    return QStringLiteral("Translate every line to ") + language + QStringLiteral(". Natural, concise subtitle style.");
}

void CaptionJobs::aiRewrite(const QString& instruction)
{
    if (working_ || !model_) {
        return;
    }
    const std::optional<LLMClient> client = LLMClient::fromSettings();
    if (!client) {
        error_ = LLMClient::Failure::notConfigured().description();
        Q_EMIT changed();
        return;
    }
    working_ = Work::rewriting;
    error_.reset();
    const quint64 generation = ++generation_;
    rewriteCancel_ = std::make_shared<TurnCancel>();
    Q_EMIT changed();
    const QPointer<CaptionJobs> self(this);
    // The lines as sent: edits made while the request runs must survive its answer.
    std::vector<CaptionSegment> sent = model_->project().captions.segments.toVector();
    auto request = CaptionAI::rewrite(sent, instruction, *client, rewriteCancel_);
    QCoro::connect(std::move(request), this,
                   [self, generation,
                    sent = std::move(sent)](const Result<std::vector<CaptionSegment>, LLMClient::Failure>& rewritten) {
                       if (!self || self->generation_ != generation || !self->working_) {
                           return;
                       }
                       self->working_.reset();
                       self->rewriteCancel_.reset();
                       if (!rewritten) {
                           self->error_ = rewritten.error().description();
                       } else if (self->model_) {
                           self->model_->edit(std::nullopt, [&sent, &rewritten](Project& p) {
                               applyRewrite(p.captions.segments, sent, rewritten.value());
                           });
                           self->model_->flash(QStringLiteral("Captions updated by AI"));
                       }
                       Q_EMIT self->changed();
                   });
}

void CaptionJobs::cancel()
{
    if (!working_) {
        return;
    }
    if (cancel_) {
        cancel_->store(true);
    }

    ++generation_;
    working_.reset();
    cancel_.reset();
    // After the generation moved on, so the abandoned request reports nothing.
    if (rewriteCancel_) {
        std::exchange(rewriteCancel_, nullptr)->cancel();
    }
    Q_EMIT changed();
}

void CaptionJobs::watchWindow(QWidget* window)
{
    if (window == nullptr || watched_.contains(QPointer<QWidget>(window))) {
        return;
    }
    watched_.append(window);
    window->installEventFilter(this);
}

bool CaptionJobs::eventFilter(QObject* watched, QEvent* event)
{
    // A window the program hides is closing; a minimised one is hidden by the window system (spontaneously).
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        cancel();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorlen
