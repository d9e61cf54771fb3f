/*
 * Runs the secret scan in the background and merges its findings into the project. scanSecrets
 * hands the worker a copy of the project, progress returns through the application's event queue,
 * and finishScan applies the result. A non-null shieldCancel_ marks a scan as running, so
 * cancelSecretScan makes room for a new scan by dropping it, even while the old one is still
 * winding down.
 */
#include "Editor/Model/EditorModel.h"
#include "Services/Shield/SecretShield.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace vorlen {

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
                // Progress is empty once a scan was cancelled or finished. Without that test, a
                // report still in the queue could bring it back.
                if (self && self->shieldScanGeneration_ == generation && self->shieldCancel_ && self->shieldProgress_) {
                    self->setShieldProgress(fraction);
                }
            },
            Qt::QueuedConnection);
    };
    const auto scan = environment_.scanSecrets;
    // The closure shares ownership of the flag, so the raw pointer passed to scan stays valid
    // until scan returns, even if shieldCancel_ has been reset.
    inBackground(
        [scan, project = project_, bundle = bundleURL_, options, progress, cancel]() -> Result<SecretScanResult> {
            if (!scan) {
                return Error::make(Error::Code::unsupported, QStringLiteral("Secret scanning is not available."));
            }
            return scan(project, bundle, options, progress, cancel.get());
        },
        [this, generation, cancel](Result<SecretScanResult> result) {
            // Cancelling does not change the generation, so the flag catches a cancelled scan that
            // no newer one has followed.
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
        // The summary is filled inside the closure and read right after, so edit() has to run the
        // closure before it returns.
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
        // Reset only after the flag is raised: the worker reads the same flag through its own
        // share.
        shieldCancel_.reset();
    }
    setShieldProgress(std::nullopt);
}

} // namespace vorlen
