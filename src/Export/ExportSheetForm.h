#pragma once

#include "Base/Result.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Export/ExportOptions.h"
#include "Export/ExportProfiles.h"
#include "Export/Handoff/NLEOptions.h"

#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vorlen {

// What the export sheet exports: a snapshot of the open project as the editor holds it. The sheet's view renews
// it whenever the editor's document changes.
struct ExportSheetSource {
    Project project;
    QString bundle;
    RecordingEvents events;
    QSizeF canvasSize{1920, 1080};
    double timelineDuration = 0; // the editor's timeline length in seconds
};

// The export sheet's fields for one opening: the source, the export's and the hand-off's options, the chosen tab,
// preset, file name and destination, with the rules that tie them together (set-up from the preferences, a preset
// falling back to Custom, the range needing a point, the hand-off keeping a format). Edits change the fields only;
// the sheet's state says what follows from them.
//
// Thread: main thread only.
class ExportSheetForm {
public:
    // The tab chips: the four kinds by their titles, then kNLETab.
    static constexpr const char* kNLETab = "nle";
    static constexpr const char* kCustomPreset = "Custom";

    // Seeds the options from the preferences and the source's recording. `startDestination` is the editor's
    // one-shot request ("share", "s3"): "s3" without storage set up falls back to "file" with s3Missing(), and an
    // unknown one to "file".
    ExportSheetForm(ExportSheetSource source, bool startInNLE, const std::optional<QString>& startDestination);

    // The user's own storage is set up far enough to offer it ("settings.s3.bucket" and the access key ID stored).
    static bool s3Configured();

    const ExportSheetSource& source() const { return source_; }
    void setSource(ExportSheetSource source) { source_ = std::move(source); }

    const ExportOptions& options() const { return options_; }
    const NLEOptions& nleOptions() const { return nleOptions_; }
    bool nle() const { return nle_; }
    const QString& preset() const { return preset_; }
    const QString& fileName() const { return fileName_; }
    const QString& destination() const { return destination_; }
    bool s3Missing() const { return s3Missing_; }
    bool captionsInExport() const { return captionsInExport_; }
    const std::vector<ExportProfile>& savedProfiles() const { return savedProfiles_; }

    // ---- edits; the video's own options re-check the chosen preset
    // "Video", "Audio only", "Subtitles only", "GIF" or kNLETab.
    void setTab(const QString& tab);
    void setFileName(const QString& name) { fileName_ = name; }
    void setDestination(const QString& destination) { destination_ = destination; }
    void setResolution(ExportResolution resolution);
    void setFormat(ExportFormat format);
    // The MOV container is no preset's: it chooses Custom.
    void setMovContainer(bool on);
    void setQuality(ExportQuality quality);
    void setFrameRate(double fps);
    void setColor(ExportColor color);
    void setGifWidth(double width) { options_.gifWidth = width; }
    void setGifFPS(double fps) { options_.gifFPS = fps; }
    void setSubtitleFormat(const QString& format) { options_.subtitleFormat = format; }
    void setAudioBitrate(std::int64_t bitsPerSecond) { options_.audioBitrate = bitsPerSecond; }
    // Both the export's and the hand-off's range. Turning it on does nothing while neither point is set; whether
    // anything changed.
    bool setUseInOut(bool on);
    void setCaptionsInExport(bool on) { captionsInExport_ = on; }
    // Keeps at least one format.
    void setNLEFormat(NLEFormat format, bool on);
    void setCursorLayer(bool on) { nleOptions_.cursorLayer = on; }
    void setCameraLayer(bool on) { nleOptions_.cameraLayer = on; }
    void setNLEResolution(ExportResolution resolution) { nleOptions_.resolution = resolution; }
    void setNLEFrameRate(double fps) { nleOptions_.frameRate = fps; }

    // ---- presets
    // Chooses the preset by name and applies its options when it is one (a built-in, course or saved profile).
    void applyPreset(const QString& name);
    // Saves the options under the trimmed name (a built-in or course name, or "Custom", gets " (mine)") and
    // chooses it; a blank name saves nothing. Fails when the preferences cannot be written, changing nothing.
    [[nodiscard]] Result<void> saveProfile(const QString& typedName);
    // A deleted profile that was chosen leaves Custom chosen; the options stay.
    [[nodiscard]] Result<void> deleteProfile(const QString& name);

    // ---- derived
    QString tab() const;
    // Seconds exported: the timeline, or the In/Out range when it is on (never negative).
    double duration() const;
    // The exported file's extension; empty for a hand-off.
    QString ext() const;
    bool hasInOutPoints() const;
    bool usesAudioBitrate() const;
    // What a measured size belongs to: the settings that change the file's size, the project's length and the tab.
    QString estimateKey() const;
    // The options a measurement uses: the sheet's with the preferences applied.
    ExportOptions measuredOptions() const;
    // The file a run writes: the sanitised file name (the project's name when the field is empty, "Untitled" when
    // nothing is left) with ext().
    QString outputFileName() const;
    // "<sanitised name> (NLE)".
    QString handOffFolderName() const;

private:
    void presetStillApplies();
    QString outputBaseName() const;

    ExportSheetSource source_;
    ExportOptions options_;
    NLEOptions nleOptions_;
    bool nle_ = false;
    QString preset_ = QString::fromLatin1(kCustomPreset);
    QString fileName_;
    QString destination_ = QStringLiteral("file");
    bool s3Missing_ = false;
    bool captionsInExport_ = true;
    std::vector<ExportProfile> savedProfiles_;
};

} // namespace vorlen
