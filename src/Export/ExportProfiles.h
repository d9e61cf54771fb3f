#pragma once

#include "Base/Coding.h"
#include "Base/JSONValue.h"
#include "Base/Result.h"
#include "Export/ExportOptions.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlen {

// A named set of movie settings: the built-in presets ("YouTube", "Social", "Web", "Draft"), the course-platform
// presets ("Udemy", "Coursera", "Skillshare", with a file-size limit and a 16:9 requirement) and the profiles the
// user saves from the export sheet. Format, quality and resolution are kept as the enumerations' raw values; a
// text that names no case is kept as it is and ignored when applied.
//
// The user's profiles are stored as a JSON array under the preference "settings.export.profiles" and are read
// again on every access (no copy in memory). Each stored entry is decoded on its own: an entry that does not
// decode is left out of saved() but kept in the store by every write, so one damaged entry never costs the
// others. A stored value that is no array reads as empty; the next write keeps it under
// "settings.export.profiles.unreadable" before replacing it.
//
// Thread: a plain value. The static functions may be called from any thread; save() and deleteNamed() are
// read-modify-write sequences, so of two concurrent writers the later one wins.
struct ExportProfile {
    QString name;       // display name; lookups ignore letter case
    QString format;     // an ExportFormat raw value, such as "MP4 (H.264)"
    QString quality;    // an ExportQuality raw value, such as "Best"
    QString resolution; // an ExportResolution raw value, such as "1080p"
    double frameRate = 30;
    std::int64_t audioBitrate = 256000; // bits per second
    ExportColor color = ExportColor::srgb;
    std::optional<std::int64_t> videoBitrate; // bits per second
    std::optional<double> maxBytes;           // largest file the platform accepts
    bool needs16x9 = false;                   // the platform wants 16:9 landscape video
    std::optional<QString> note;              // one-line summary of the platform's requirements

    // A profile from the enumerations (stored as their raw values).
    static ExportProfile make(QString name, ExportFormat format, ExportQuality quality, ExportResolution resolution,
                              double frameRate, std::int64_t audioBitrate, ExportColor color,
                              std::optional<std::int64_t> videoBitrate = std::nullopt,
                              std::optional<double> maxBytes = std::nullopt, bool needs16x9 = false,
                              std::optional<QString> note = std::nullopt);
    // The options' format, quality, resolution, frame rate, audio bit rate, colour and video bit rate under
    // `name`; no byte limit, no 16:9 requirement, no note.
    static ExportProfile from(QString name, const ExportOptions& options);

    // The four general presets, in display order. Constant.
    static const std::vector<ExportProfile>& builtIn();
    // The three course-platform presets, in display order. Constant.
    static const std::vector<ExportProfile>& coursePlatforms();
    // The user's profiles that decode, in stored order. Reads the preferences; never fails (nothing stored or an
    // unreadable value gives an empty list).
    static std::vector<ExportProfile> saved();
    // Replaces the user's profiles with `profiles` (stored entries that do not decode are kept after them).
    // Fails when the preferences cannot be written or a profile holds a non-finite number; nothing changes then.
    [[nodiscard]] static Result<void> setSaved(const std::vector<ExportProfile>& profiles);
    // builtIn(), then coursePlatforms(), then saved().
    static std::vector<ExportProfile> all();
    // The first profile of all() whose name equals `name` ignoring letter case (no trimming), so a preset wins
    // over a saved profile of the same name.
    static std::optional<ExportProfile> named(const QString& name);
    // Removes every saved entry with the profile's name in any letter case (undecodable ones too, when their
    // "name" is such a text) and appends the profile at the end. Failures as setSaved().
    [[nodiscard]] static Result<void> save(const ExportProfile& profile);
    // Removes every saved entry with that name in any letter case (undecodable ones too) and writes the list back,
    // also when nothing was removed. Presets are not stored and cannot be deleted. Failures as setSaved().
    [[nodiscard]] static Result<void> deleteNamed(const QString& name);

    // Makes `options` a video export with this profile's settings: format, quality and resolution when their text
    // names a case (else the options keep theirs), frame rate, audio bit rate, colour and video bit rate (none
    // clears the override). Every other field of the options stays.
    void apply(ExportOptions& options) const;
    // True when the options' format, quality and resolution have this profile's raw values and the frame rate,
    // audio bit rate, colour and video bit rate are equal. Other fields, kind included, are not compared.
    bool matches(const ExportOptions& options) const;
    // Messages for an export of about `estimatedBytes` bytes of a `canvas` (pixels) against this profile's
    // limits, in this order: over the byte limit (strictly), then not 16:9 (within 0.02 of 16 ÷ 9 passes; a
    // canvas of height 0 never warns). Empty for a profile without limits.
    QStringList warnings(double estimatedBytes, const QSizeF& canvas) const;

    JSONValue toJSON() const;
    static ExportProfile fromJSON(const DecodeNode& node);

    bool operator==(const ExportProfile&) const = default;
};

// The file-size text of a byte count in decimal units, as a file manager shows it: "999 bytes", "12 KB",
// "1.2 MB", "2.15 GB", "4 TB" (no trailing zeros; "Zero KB" for 0).
QString byteCountText(std::int64_t bytes);

} // namespace vorlen
