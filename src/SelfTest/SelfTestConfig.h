#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace vorlen::CaptureSelfTest {

// The choices of one recording made by a self-test, read from the words after the verb. Parsing never fails:
// unknown words are ignored and a value that cannot be read gives the default.
// Thread: a plain value.
struct Config {
    double seconds = 3.0;                              // --seconds
    std::int64_t fps = 60;                             // --fps
    QString mode = QStringLiteral("display");          // --mode: "display", "window" or "area"
    bool systemAudio = false;                          // --system-audio
    std::optional<double> pauseAt;                     // --pause-at, seconds into the take
    std::optional<double> resumeAt;                    // --resume-at
    QString codec = QStringLiteral("hevc");            // --codec: "h264", "hevc" or "prores"
    bool includeMenuBar = true;                        // false with --no-menu-bar
    std::optional<QString> windowApp;                  // --window: part of the window owner's name
    bool exportProject = true;                         // false with --no-export
    bool keep = false;                                 // --keep
    QString cameraResolution = QStringLiteral("auto"); // --camera-resolution
    std::int64_t cameraFPS = 30;                       // --camera-fps

    bool operator==(const Config&) const = default;

    static Config parse(const QStringList& args);
    // The word after the first `name` in `args`, whatever it looks like; absent when `name` is missing or last.
    static std::optional<QString> value(const QString& name, const QStringList& args);
    // An optional sign and decimal digits within 64 bits; absent otherwise.
    static std::optional<std::int64_t> wholeNumber(const std::optional<QString>& text);

    // "display h264 60fps +audio pause 2.0-3.0 no-menubar": mode, codec, rate, then what is switched on.
    QString label() const;
    // resumeAt − pauseAt when both are set and the resume is later, else 0.
    double pauseLength() const;
};

} // namespace vorlen::CaptureSelfTest
