#pragma once

#include "Base/Result.h"
#include "Services/Shield/SecretScanTypes.h"

#include <QtGlobal>

#include <atomic>
#include <memory>

namespace vorlen {

class EditorModel;

// The secret scan of the screen recording, run on a worker: its progress and failure show in the model's
// shieldProgress() and shieldError(); a finished scan is merged into the masks as one undo step.
// Thread: main thread only, like the model that owns it.
class SecretScanOperations final {
public:
    explicit SecretScanOperations(EditorModel& model) : model_(model) {}
    SecretScanOperations(const SecretScanOperations&) = delete;
    SecretScanOperations& operator=(const SecretScanOperations&) = delete;
    // A scan still running stops at its next check and merges nothing.
    ~SecretScanOperations();

    // Starts a scan unless one runs; returns at once. A finished scan is summed up as a status message; a failure
    // sets the model's shieldError(); a cancelled scan leaves no trace.
    void start(const SecretScanOptions& options);
    bool isRunning() const;
    // Stops following the running scan at once; it ends later without merging anything.
    void cancel();

private:
    void finish(quint64 generation, Result<SecretScanResult> result);

    EditorModel& model_;
    // Each scan has its own number and flag: a cancelled scan that ends late must not touch a newer one's state.
    quint64 generation_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

} // namespace vorlen
