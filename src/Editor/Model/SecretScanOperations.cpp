/*
 * Runs one secret scan at a time on a worker and brings its progress and result back to the main
 * thread. start() gives the scan a number and a cancel flag shared with the worker; progress and
 * results are dropped on arrival unless they still belong to the current scan. finish() merges the
 * findings or reports the error, then clears the running state, while cancel() clears it at once
 * without waiting for the worker.
 */
#include "Editor/Model/SecretScanOperations.h"

#include "Editor/Model/EditorModel.h"
#include "Services/Shield/SecretShield.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace vorlen {

SecretScanOperations::~SecretScanOperations()
{
    // The worker holds its own share of the flag, so it can still read it after this object is
    // gone.
    if (cancel_) {
        *cancel_ = true;
    }
}

bool SecretScanOperations::isRunning() const
{
    return model_.shieldProgress().has_value();
}

void SecretScanOperations::start(const SecretScanOptions& options)
{
    if (cancel_) {
        return;
    }
    model_.setShieldError(std::nullopt);
    model_.setShieldProgress(0.0);
    const quint64 generation = ++generation_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    QPointer<EditorModel> self(&model_);
    // Reports come from worker threads; the application object outlives the model, which is checked on arrival.
    const SecretScanner::Progress progress = [self, generation](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, fraction] {
                if (!self) {
                    return;
                }
                const SecretScanOperations& scan = self->secretScan();
                // Queued reports can arrive after a cancel or after a newer scan has begun;
                // without these checks they would move the wrong progress value.
                if (scan.generation_ == generation && scan.cancel_ && self->shieldProgress()) {
                    self->setShieldProgress(fraction);
                }
            },
            Qt::QueuedConnection);
    };
    const auto scan = model_.environment().scanSecrets;
    model_.inBackground(
        [scan, project = model_.project(), bundle = model_.bundleURL(), options, progress,
         cancel]() -> Result<SecretScanResult> {
            if (!scan) {
                return Error::make(Error::Code::unsupported, QStringLiteral("Secret scanning is not available."));
            }
            return scan(project, bundle, options, progress, cancel.get());
        },
        [this, generation, cancel](Result<SecretScanResult> result) {
            // The flag catches a cancelled scan, the number one that has been replaced; neither
            // may edit the project.
            if (*cancel || generation != generation_) {
                return;
            }
            finish(generation, std::move(result));
        });
}

void SecretScanOperations::finish(quint64 generation, Result<SecretScanResult> result)
{
    if (!result) {
        // A cancellation is no failure to show.
        if (result.error().code != Error::Code::cancelled) {
            model_.setShieldError(result.error().message);
        }
    } else {
        SecretShield::MergeSummary summary;
        model_.edit(std::nullopt,
                    [&](Project& project) { summary = SecretShield::apply(result.value(), project, false, false); });
        // Counts only new and updated findings, so a repeat scan that changes nothing takes the
        // other branch.
        if (summary.added + summary.updated > 0) {
            model_.flash(QStringLiteral("Secret Shield: %1 new finding(s), %2 to review")
                             .arg(summary.added)
                             .arg(summary.pending));
        } else {
            model_.flash(QStringLiteral("Secret Shield: nothing sensitive found"));
        }
        model_.refreshShieldThumbnails();
    }
    if (generation == generation_) {
        cancel_.reset();
        model_.setShieldProgress(std::nullopt);
    }
}

void SecretScanOperations::cancel()
{
    if (cancel_) {
        *cancel_ = true;
        // Letting go of the flag allows start() to begin a new scan while the old worker is still
        // winding down.
        cancel_.reset();
    }
    model_.setShieldProgress(std::nullopt);
}

} // namespace vorlen
