#include "Editor/Model/EditorModel.h"
#include "Services/Shield/SecretShield.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace vorlen {

namespace {

constexpr double kManualMaskSeconds = 3.0;
constexpr double kShortestManualMaskSeconds = 0.1;
const QRectF kManualMaskRect(0.38, 0.44, 0.24, 0.08);

} // namespace

void EditorModel::scanSecrets(const SecretScanOptions& options)
{
    if (shieldCancel_) {
        return;
    }
    setShieldError(std::nullopt);
    setShieldProgress(0.0);
    // Each scan has its own number and flag: a cancelled scan that ends late must not touch a newer one's state.
    const quint64 generation = ++shieldScanGeneration_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    shieldCancel_ = cancel;
    QPointer<EditorModel> self(this);
    // Reports come from worker threads; the application object outlives the model, which is checked on arrival.
    const SecretScanner::Progress progress = [self, generation](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, fraction] {
                if (self && self->shieldScanGeneration_ == generation && self->shieldCancel_ && self->shieldProgress_) {
                    self->setShieldProgress(fraction);
                }
            },
            Qt::QueuedConnection);
    };
    const auto scan = environment_.scanSecrets;
    inBackground(
        [scan, project = project_, bundle = bundleURL_, options, progress, cancel]() -> Result<SecretScanResult> {
            if (!scan) {
                return Error::make(Error::Code::unsupported, QStringLiteral("Secret scanning is not available."));
            }
            return scan(project, bundle, options, progress, cancel.get());
        },
        [this, generation, cancel](Result<SecretScanResult> result) {
            if (*cancel || generation != shieldScanGeneration_) {
                return;
            }
            finishScan(generation, std::move(result));
        });
}

void EditorModel::finishScan(quint64 generation, Result<SecretScanResult> result)
{
    if (!result) {
        if (result.error().code != Error::Code::cancelled) {
            setShieldError(result.error().message);
        }
    } else {
        SecretShield::MergeSummary summary;
        edit(std::nullopt,
             [&](Project& project) { summary = SecretShield::apply(result.value(), project, false, false); });
        if (summary.added + summary.updated > 0) {
            flash(QStringLiteral("Secret Shield: %1 new finding(s), %2 to review")
                      .arg(summary.added)
                      .arg(summary.pending));
        } else {
            flash(QStringLiteral("Secret Shield: nothing sensitive found"));
        }
        refreshShieldThumbnails();
    }
    if (generation == shieldScanGeneration_) {
        shieldCancel_.reset();
        setShieldProgress(std::nullopt);
    }
}

void EditorModel::cancelSecretScan()
{
    if (shieldCancel_) {
        *shieldCancel_ = true;
        shieldCancel_.reset();
    }
    setShieldProgress(std::nullopt);
}

void EditorModel::setRedactionStatus(const QUuid& overlayID, RedactionStatus status)
{
    edit(std::nullopt, [&](Project& project) {
        const auto found = std::find_if(project.overlays.begin(), project.overlays.end(),
                                        [&overlayID](const Overlay& overlay) { return overlay.id == overlayID; });
        if (found != project.overlays.end() && found->redaction) {
            found->redaction->status = status;
        }
    });
}

void EditorModel::reviewAllPending(RedactionStatus status)
{
    edit(std::nullopt, [status](Project& project) {
        for (Overlay& overlay : project.overlays) {
            if (overlay.redaction && overlay.redaction->status == RedactionStatus::pending) {
                overlay.redaction->status = status;
            }
        }
    });
}

void EditorModel::addManualMask()
{
    const std::optional<ClipSourceTime> under = project_.sourceTime(currentTime_);
    if (under && !isRecording(under->clip.source)) {
        flash(QStringLiteral("Manual masks go on the recording, not imported media"));
        return;
    }
    const double start = under ? under->time : currentTime_;
    double end = start + kManualMaskSeconds;
    if (project_.recording) {
        end = std::min(end, project_.recording->duration);
    }
    end = std::max(start + kShortestManualMaskSeconds, end);
    const Overlay mask = SecretShield::manual(project_, start, end, kManualMaskRect, RedactionStyle::blur);
    edit(std::nullopt, [&mask](Project& project) { project.overlays.push_back(mask); });
    setSelection(OverlaySelection{mask.id});
}

} // namespace vorlen
