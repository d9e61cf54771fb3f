/*
 * Looks for Node.js, a Chrome or Chromium browser and FFmpeg on a Linux machine and turns what it
 * finds into three verdicts with a user-facing sentence and an install hint. A run copies the
 * environment, does its blocking work on a pool thread, then queues the results back to the
 * application's thread, where they replace the old ones together. Each check resolves programs
 * through one ordered folder list, so the earliest folder holding an executable wins. The Node.js
 * and FFmpeg checks also run the program they found and read its first output line, while the
 * browser is judged by presence alone.
 */
#include "Services/Templates/HyperFramesModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>
#include <set>

namespace vorlen {

namespace {

// Compared with the major number only. The messages in checkNode spell out "18" themselves, so a
// change here needs the same change there.
constexpr int kMinimumNodeMajor = 18;

const QString kNodeHint = QStringLiteral("Debian 12, Ubuntu 24.04 and later: sudo apt install nodejs npm");
const QString kNpxHint = QStringLiteral("npx comes with npm: sudo apt install npm");
const QString kBrowserHint =
    QStringLiteral("Debian: sudo apt install chromium \u2014 Ubuntu: sudo snap install chromium");
const QString kFFmpegHint = QStringLiteral("sudo apt install ffmpeg");

// The isFile() test matters because folders usually carry the execute bit too; a folder named
// "node" must not count as the program.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The version folders of one version manager's root, newest first.
QStringList versionFolders(const QString& root)
{
    QStringList names =
        QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Comparing by number puts v18 ahead of v9, which plain text order would reverse. The search
    // takes the first match, so this order decides which installed version is used.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return HyperFramesModel::compareNumeric(a, b) > 0; });
    QStringList folders;
    for (const QString& name : names) {
        folders << root + QLatin1Char('/') + name + QStringLiteral("/bin");
        folders << root + QLatin1Char('/') + name + QStringLiteral("/installation/bin");
    }
    return folders;
}

// An optional sign, then decimal digits only; nothing for anything else or a number past a few digits.
std::optional<int> decimal(const QString& text)
{
    qsizetype start = 0;
    bool isNegative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        isNegative = text[0] == QLatin1Char('-');
        start = 1;
    }
    // Rejects empty text and a lone sign. Nine digits give at most 999999999, which fits an int,
    // so the loop below cannot overflow.
    if (start == text.size() || text.size() - start > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return isNegative ? -value : value;
}

// The major number of a version line such as "v18.20.4".
std::optional<int> majorVersion(const QString& line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    const auto isStripped = [](QChar c) { return c == QLatin1Char('v') || c == QLatin1Char(' '); };
    while (first < last && isStripped(line[first])) {
        ++first;
    }
    while (last > first && isStripped(line[last - 1])) {
        --last;
    }
    const QStringList pieces = line.mid(first, last - first).split(QLatin1Char('.'), Qt::SkipEmptyParts);
    return decimal(pieces.isEmpty() ? QString() : pieces.first());
}

// Shortens a path for display only: with home "/home/user", "/home/user/.volta/bin/node" becomes
// "~/.volta/bin/node". The slash added to the prefix keeps "/home/user2" from matching.
QString withTilde(const QString& path, const QString& home)
{
    if (!home.isEmpty() && home != QStringLiteral("/") &&
        (path == home || path.startsWith(QDir::cleanPath(home) + QLatin1Char('/')))) {
        return QStringLiteral("~") + path.mid(QDir::cleanPath(home).size());
    }
    return path;
}

} // namespace

HFEnvironment HFEnvironment::current()
{
    return HFEnvironment{qEnvironmentVariable("PATH"),
                         QDir::homePath(),
                         {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/snap/bin")}};
}

HyperFramesModel::HyperFramesModel(std::optional<HFEnvironment> environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
    check();
}

void HyperFramesModel::check()
{
    // The flag is read and written only on the model's own thread, so it needs no lock.
    if (checking_) {
        return;
    }
    // Set before the signal, so a slot that calls check() in response returns early instead of
    // starting a second run.
    checking_ = true;
    Q_EMIT changed();
    // Taken by value before the work is queued; the worker never touches the model's members.
    const HFEnvironment environment = environment_.value_or(HFEnvironment::current());
    QPointer<HyperFramesModel> self(this);
    QThreadPool::globalInstance()->start([self, environment] {
        HFCheck engine = checkNode(environment);
        HFCheck browser = checkBrowser(environment);
        HFCheck ffmpeg = checkFFmpeg(environment);
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) {
            return;
        }
        // The application is the context object because the model may be destroyed while the
        // checks run. The pointer is tested inside the queued call, on the thread that owns the
        // model, so the model cannot disappear between the test and the writes.
        QMetaObject::invokeMethod(
            application,
            [self, engine = std::move(engine), browser = std::move(browser), ffmpeg = std::move(ffmpeg)] {
                if (!self) {
                    return;
                }
                self->engine_ = engine;
                self->browser_ = browser;
                self->ffmpeg_ = ffmpeg;
                // Cleared before the signal, so a slot reacting to the results can start a new run
                // at once.
                self->checking_ = false;
                Q_EMIT self->changed();
            },
            Qt::QueuedConnection);
    });
}

QStringList HyperFramesModel::searchDirectories(const HFEnvironment& environment)
{
    QStringList all = environment.pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    all << environment.systemFolders;
    const QString home = environment.home;
    if (!home.isEmpty()) {
        all << home + QStringLiteral("/.volta/bin") << home + QStringLiteral("/.local/bin")
            << home + QStringLiteral("/.bun/bin");
        all << versionFolders(home + QStringLiteral("/.nvm/versions/node"));
        all << versionFolders(home + QStringLiteral("/.local/share/fnm/node-versions"));
    }
    QStringList folders;
    std::set<QString> seen;
    for (const QString& folder : all) {
        // insert() reports whether the folder is new, so a later duplicate is dropped and the
        // first position kept. The comparison is by exact text: "/usr/bin" and "/usr/bin/" count
        // as two folders.
        if (!folder.isEmpty() && seen.insert(folder).second) {
            folders << folder;
        }
    }
    return folders;
}

std::optional<QString> HyperFramesModel::find(const QString& name, const HFEnvironment& environment)
{
    for (const QString& folder : searchDirectories(environment)) {
        if (const QString path = joined(folder, name); isExecutableFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> HyperFramesModel::firstLine(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that waits for input sees its end rather than running into the time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) {
        return std::nullopt;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait gives the killed process up to a second to end before the QProcess
        // object is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    const QByteArray output = process.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, when its result is turned into a QString. Naming the type here
    // forces that, so hasError() below speaks about the whole output; one invalid byte anywhere
    // rejects it all.
    const QString text = decoder.decode(output);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.first());
}

HFCheck HyperFramesModel::checkNode(const HFEnvironment& environment)
{
    const std::optional<QString> node = find(QStringLiteral("node"), environment);
    if (!node) {
        return {false,
                QStringLiteral("Node.js wasn't found. Install Node.js 18 or later to render HyperFrames templates."),
                kNodeHint};
    }
    const std::optional<QString> version = firstLine(*node, {QStringLiteral("--version")});
    const std::optional<int> major = version ? majorVersion(*version) : std::nullopt;
    // A node that prints no version (it hangs, crashes or is no node at all) cannot be trusted to run templates.
    if (!major) {
        return {false, QStringLiteral("Couldn't read the Node.js version at %1.").arg(*node), kNodeHint};
    }
    // Versions before 1.0 (0.12 and older) lack what the engine needs as much as 1 to 17 do.
    if (*major < kMinimumNodeMajor) {
        return {false,
                QStringLiteral("Node.js %1 at %2 is too old \u2014 HyperFrames needs Node.js 18 or later.")
                    .arg(*version, *node),
                kNodeHint};
    }
    // A missing npx does not fail the check: the verdict stays ok, the sentence names node
    // instead, and only the install hint tells the user about npx.
    const bool hasNpx = find(QStringLiteral("npx"), environment).has_value();
    return {
        true,
        QStringLiteral("HyperFrames ready using Node.js %1 (%2) via %3.")
            .arg(*version, withTilde(*node, environment.home), hasNpx ? QStringLiteral("npx") : QStringLiteral("node")),
        hasNpx ? QString() : kNpxHint};
}

HFCheck HyperFramesModel::checkBrowser(const HFEnvironment& environment)
{
    // Stable channels first; "unstable" is the channel Google ships its daily builds on for Linux.
    static const std::pair<const char*, const char*> candidates[] = {
        {"Google Chrome", "google-chrome-stable"},
        {"Google Chrome", "google-chrome"},
        {"Chromium", "chromium"},
        {"Chromium", "chromium-browser"},
        {"Google Chrome Beta", "google-chrome-beta"},
        {"Google Chrome Dev", "google-chrome-unstable"},
    };
    // Preference goes by candidate first and folder second: google-chrome-stable in the last
    // search folder still beats chromium in the first.
    for (const auto& [display, executable] : candidates) {
        if (find(QString::fromLatin1(executable), environment)) {
            return {true, QString::fromLatin1(display) +
                              QStringLiteral(" is installed and renders HTML motion graphics headlessly.")};
        }
    }
    return {false, QStringLiteral("Install Google Chrome or Chromium to render HTML motion graphics."), kBrowserHint};
}

HFCheck HyperFramesModel::checkFFmpeg(const HFEnvironment& environment)
{
    const std::optional<QString> ffmpeg = find(QStringLiteral("ffmpeg"), environment);
    if (!ffmpeg) {
        return {
            false,
            QStringLiteral("FFmpeg wasn't found. Install it, for example with \u201Csudo apt install ffmpeg\u201D."),
            kFFmpegHint};
    }
    // The folder holding the chosen ffmpeg is tried first, then the whole search list, so an
    // ffprobe installed elsewhere is accepted too.
    const bool hasProbe = isExecutableFile(joined(QFileInfo(*ffmpeg).path(), QStringLiteral("ffprobe"))) ||
                          find(QStringLiteral("ffprobe"), environment).has_value();
    if (!hasProbe) {
        return {false, QStringLiteral("ffmpeg is installed but ffprobe is missing next to it."), kFFmpegHint};
    }
    const std::optional<QString> line = firstLine(*ffmpeg, {QStringLiteral("-version")});
    // An ffmpeg that cannot start or never answers would fail the first render.
    if (!line) {
        return {false, QStringLiteral("Couldn't run ffmpeg at %1.").arg(*ffmpeg), kFFmpegHint};
    }
    const QStringList words = line->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString version = words.size() >= 3 ? QLatin1Char(' ') + words[2] : QString();
    return {true, QStringLiteral("Video encoding and output inspection are available (FFmpeg%1).").arg(version)};
}

// Walks both texts together, comparing digit runs as whole numbers and other characters one by
// one. For "v9.1" and "v18.0" the "v"s match, then "9" is shorter than "18", giving -1.
int HyperFramesModel::compareNumeric(const QString& a, const QString& b)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA])) {
                ++endA;
            }
            while (endB < b.size() && isDigit(b[endB])) {
                ++endB;
            }
            // Leading zeros do not make a number larger.
            qsizetype startA = i;
            qsizetype startB = j;
            // Stops before the last digit, so "00" is compared as "0" and never as an empty run.
            while (startA + 1 < endA && a[startA] == QLatin1Char('0')) {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == QLatin1Char('0')) {
                ++startB;
            }
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            // With leading zeros gone, more digits means a larger number. Nothing is converted to
            // an integer, so runs of any length compare without overflow.
            if (lengthA != lengthB) {
                return lengthA < lengthB ? -1 : 1;
            }
            // For runs of equal length, text order and numeric order agree.
            if (const int order = QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
                order != 0) {
                return order < 0 ? -1 : 1;
            }
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j] ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One text has run out with no difference found, so the one with characters left is larger:
    // "v18" sorts before "v18.1". Texts differing only in leading zeros, such as "v01" and "v1",
    // compare equal.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

} // namespace vorlen
