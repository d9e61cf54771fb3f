#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vorlen {

// The verdict on one outside tool of the HTML motion template renderer.
struct HFCheck {
    bool ok = false;
    // One sentence for the user: what was found, or what is missing.
    QString detail;
    // What installs the missing piece on Debian and its relatives ("sudo apt install ffmpeg"); empty when nothing
    // is missing.
    QString installHint;

    bool operator==(const HFCheck&) const = default;
};

// Where the checks look: the program's PATH, the home folder and the system's program folders.
struct HFEnvironment {
    QString pathVariable; // the PATH text, ":"-separated
    QString home;
    // Searched after PATH and before the home folder's tool folders.
    QStringList systemFolders;

    // This process's PATH and home, with /usr/local/bin, /usr/bin and /snap/bin.
    static HFEnvironment current();
};

// Finds the outside tools that HTML motion templates need (Node.js with npx, a Chrome or Chromium browser, FFmpeg
// with FFprobe) and judges each. Runs node and ffmpeg once each with a version flag and nothing else; installs,
// writes and remembers nothing.
//
// The search functions and the check functions block (up to kToolTimeoutMs per tool run) and may run on any
// thread. The model's state belongs to the main thread; check() runs the three checks one after the other on the
// global thread pool and publishes the three results together.
//
//   first run (checking, no results) --published--> idle with results --check()--> re-checking (old results kept)
//   re-checking --published--> idle with results
class HyperFramesModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kToolTimeoutMs = 3000;

    // Starts a check run at once. With `environment` given, every run uses it; otherwise each run reads
    // HFEnvironment::current() afresh.
    explicit HyperFramesModel(std::optional<HFEnvironment> environment = std::nullopt, QObject* parent = nullptr);

    bool checking() const { return checking_; }
    const std::optional<HFCheck>& engine() const { return engine_; }
    const std::optional<HFCheck>& browser() const { return browser_; }
    const std::optional<HFCheck>& ffmpeg() const { return ffmpeg_; }
    bool hasResults() const { return engine_ && browser_ && ffmpeg_; }
    bool allReady() const { return hasResults() && engine_->ok && browser_->ok && ffmpeg_->ok; }

    // Starts a run unless one is under way (a request during a run is dropped). Main thread.
    void check();

    // PATH's folders in order, then the system folders, the home folder's tool folders (~/.volta/bin,
    // ~/.local/bin, ~/.bun/bin), then every nvm and fnm Node.js version, newest first; each folder once, at its
    // first place. Reads the version folders afresh on every call.
    static QStringList searchDirectories(const HFEnvironment& environment);
    // The first executable file called `name` in the search folders, or nothing.
    static std::optional<QString> find(const QString& name, const HFEnvironment& environment);
    // Runs `program` with `arguments` (never through a shell), standard output and error together, and gives the
    // first non-empty line it printed, untrimmed. Nothing when it cannot start, runs past `timeoutMs` (it is
    // killed) or prints no valid UTF-8 line.
    static std::optional<QString> firstLine(const QString& program, const QStringList& arguments,
                                            int timeoutMs = kToolTimeoutMs);

    static HFCheck checkNode(const HFEnvironment& environment);
    static HFCheck checkBrowser(const HFEnvironment& environment);
    static HFCheck checkFFmpeg(const HFEnvironment& environment);

    // Compares texts with runs of digits by their value ("v9.1" before "v18.0"); negative, zero or positive.
    static int compareNumeric(const QString& a, const QString& b);

Q_SIGNALS:
    // `checking` changed, or new results arrived (all three at once).
    void changed();

private:
    std::optional<HFEnvironment> environment_;
    bool checking_ = false;
    std::optional<HFCheck> engine_;
    std::optional<HFCheck> browser_;
    std::optional<HFCheck> ffmpeg_;
};

} // namespace vorlen
