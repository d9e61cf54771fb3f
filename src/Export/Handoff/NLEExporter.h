#pragma once

#include "Base/Result.h"
#include "Core/Document/Project.h"
#include "Export/Handoff/NLEItem.h"
#include "Export/Handoff/NLEOptions.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vorlen {

// What one hand-off wrote.
struct NLEResult {
    QString folder;
    std::map<NLEFormat, QString> timelines; // absolute paths
    std::optional<QString> captions;        // the SubRip file, when the project has captions
    QString readme;
    NLEPlan plan;
    NLEMedia media;
    std::vector<NLEItem> items;

    // Every file written: the timelines (FCPXML, OpenTimelineIO, XMEML), the captions, the readme, then the media
    // in NLEMedia::all() order.
    std::vector<QString> files() const;
};

// Writes a hand-off folder for other video editors: the media (NLEMediaBuilder) into "Media", the chosen
// timelines, the captions as SubRip and README.txt. The folder is made when missing and reused when it exists:
// files the hand-off writes replace theirs, everything else in it is left alone. Each file is written under a
// temporary name and renamed into place, so a failed or cancelled run leaves no partial file and the files of an
// earlier hand-off stay whole.
// Thread: run() blocks its caller (seconds to minutes) and calls `progress` on that thread; cancel() from any
// thread.
class NLEExporter {
public:
    // Fraction 0…1 (never decreasing) and a short label of the stage.
    using Progress = std::function<void(double fraction, const QString& label)>;

    NLEExporter(Project project, QString bundlePath, NLEOptions options);

    // "<name> (NLE)": the export name of the project (after `namingTemplate`, see ExportNaming) made file-safe.
    static QString folderName(const Project& project, const QString& namingTemplate);

    // Fails, in this order, when: the project has no recording ("Project has no recording"); no format is chosen
    // ("Choose at least one timeline format."); the timeline is empty ("Nothing to export — the timeline is
    // empty."); a folder stands where a file must go; media or a file cannot be read or written (the message names
    // it); it was cancelled (ExportError::cancelled(), up to the moment the timelines are written).
    // With ducking on, music and system audio dip under `speechRanges` (timeline seconds, the editor's measured
    // speech); without them, or with the In/Out range in use, under the microphone's speech measured from the
    // bundle's waveform (blocks while it is measured the first time).
    [[nodiscard]] Result<NLEResult> run(const QString& folder, const Progress& progress,
                                        const std::vector<TimeRange>& speechRanges = {});
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

    // The text of README.txt.
    static QString readme(const NLEPlan& plan, const NLEMedia& media, const std::map<NLEFormat, QString>& timelines,
                          const std::optional<QString>& captions);

private:
    [[nodiscard]] Result<NLEResult> runChecked(const QString& folder, const Progress& progress,
                                               const std::vector<TimeRange>& speechRanges);

    Project project_;
    QString bundlePath_;
    NLEOptions options_;
    std::atomic<bool> cancelled_{false};
};

} // namespace vorlen
