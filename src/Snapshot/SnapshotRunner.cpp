#include "Snapshot/SnapshotRunner.h"

#include "Platform/Process/AtomicFile.h"
#include "Platform/Process/SnapshotMode.h"
#include "Snapshot/AccountSnapshots.h"
#include "Snapshot/EditorMovie.h"
#include "Snapshot/EditorSnapshots.h"
#include "Snapshot/RecorderSnapshots.h"
#include "Snapshot/SettingsSnapshots.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace vorlen {

namespace SnapshotRunner {

namespace {

constexpr int kSettlingPasses = 30;
constexpr int kPassMilliseconds = 100;
constexpr int kMostPendingPasses = 600;
// A worker renders its share without spreading it further.
constexpr const char* kWorkerVariable = "VORLEN_SNAPSHOT_WORKER";
constexpr const char* kWorkersVariable = "VORLEN_SNAPSHOT_WORKERS";
constexpr qsizetype kScenesPerWorker = 6;
constexpr qsizetype kMostWorkers = 10;

std::map<QString, Provider>& registry()
{
    static std::map<QString, Provider> scenes;
    return scenes;
}

void printOut(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void printError(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

void waitMilliseconds(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

qsizetype workerCount(const QStringList& names)
{
    if (qEnvironmentVariableIsSet(kWorkerVariable)) {
        return 1;
    }
    bool isNumber = false;
    const int asked = qEnvironmentVariableIntValue(kWorkersVariable, &isNumber);
    if (isNumber) {
        return std::clamp<qsizetype>(asked, 1, names.size());
    }
    // Movies keep one process: their frames are one sequence.
    if (std::any_of(names.begin(), names.end(), [](const QString& name) { return name.startsWith(u"movie:"); })) {
        return 1;
    }
    // Mostly waiting, a worker needs a third of a core.
    const qsizetype most = std::min<qsizetype>(kMostWorkers, 3 * QThread::idealThreadCount());
    return std::clamp<qsizetype>(names.size() / kScenesPerWorker, 1, std::max<qsizetype>(most, 1));
}

// Renders `names` one after another in this process; true when each was rendered and written.
bool renderHere(const Request& request)
{
    bool isComplete = true;
    for (const QString& name : request.names) {
        if (name.startsWith(u"movie:")) {
            isComplete = EditorMovie::run(name.mid(6), request.folder, request.project) && isComplete;
            continue;
        }
        const auto found = registry().find(name);
        if (found == registry().end()) {
            printOut(QStringLiteral("unknown snapshot: ") + name);
            isComplete = false;
            continue;
        }
        const QString file = QDir(request.folder).filePath(name + QStringLiteral(".png"));
        if (render(found->second, request.project, file)) {
            printOut(QStringLiteral("wrote ") + file);
        } else {
            isComplete = false;
        }
    }
    return isComplete;
}

// The settling passes mostly wait, so contiguous shares of the list run side by side in worker processes; their
// output is passed on in list order.
bool renderInWorkers(const Request& request, qsizetype workers)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    const qsizetype share = (request.names.size() + workers - 1) / workers;
    for (qsizetype first = 0; first < request.names.size(); first += share) {
        QStringList arguments{QStringLiteral("--snapshot"), request.names.mid(first, share).join(QLatin1Char(',')),
                              request.folder};
        if (request.project) {
            arguments.append(*request.project);
        }
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWorkerVariable), QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QCoreApplication::applicationFilePath(), arguments);
        processes.push_back(std::move(process));
    }
    bool isComplete = true;
    for (const std::unique_ptr<QProcess>& process : processes) {
        // Waiting in the event loop keeps this process's own timers alive; a worker may be done already.
        QEventLoop loop;
        QObject::connect(process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(process.get(), &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        if (process->state() != QProcess::NotRunning) {
            loop.exec();
        }
        if (process->error() == QProcess::FailedToStart) {
            printError(QStringLiteral("snapshot: cannot start a worker: ") + process->errorString());
            isComplete = false;
            continue;
        }
        std::fputs(process->readAllStandardOutput().constData(), stdout);
        std::fputs(process->readAllStandardError().constData(), stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        isComplete = isComplete && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    return isComplete;
}

void finish(int status)
{
    QTimer::singleShot(0, qApp, [status] { QCoreApplication::exit(status); });
}

} // namespace

void add(const QString& name, QSize size, Maker make)
{
    registry()[name] = Provider{size, std::move(make)};
}

const std::map<QString, Provider>& providers()
{
    return registry();
}

Request parse(const QStringList& arguments, const QString& workingFolder)
{
    Request request;
    const qsizetype at = arguments.indexOf(QStringLiteral("--snapshot"));
    if (at < 0 || arguments.size() - at - 1 < 2) {
        return request;
    }
    const QString& name = arguments.at(at + 1);
    request.folder = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(arguments.at(at + 2)));
    if (at + 3 < arguments.size()) {
        request.project = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(arguments.at(at + 3)));
    }
    if (name == QLatin1String("list")) {
        request.kind = Request::Kind::list;
        return request;
    }
    request.kind = Request::Kind::render;
    if (name == QLatin1String("all")) {
        for (const auto& [registered, provider] : registry()) {
            request.names.append(registered);
        }
    } else {
        // Empty pieces stay and end as unknown names.
        request.names = name.split(QLatin1Char(','));
    }
    return request;
}

void run(const QStringList& arguments)
{
    // Before any scene is registered or made: no view of this run may reach the keyring or show a modal box.
    SnapshotMode::turnOn();
    SettingsSnapshots::add();
    RecorderSnapshots::add();
    EditorSnapshots::add();
    AccountSnapshots::add();

    const Request request = parse(arguments, QDir::currentPath());
    if (request.kind == Request::Kind::usage) {
        std::fputs(kUsage, stderr);
        finish(1);
        return;
    }
    if (const Result<void> made = AtomicFile::makeFolder(request.folder); !made) {
        printError(QStringLiteral("snapshot: ") + made.error().message);
    }
    if (request.kind == Request::Kind::list) {
        QStringList names;
        for (const auto& [name, provider] : registry()) {
            names.append(name);
        }
        printOut(names.join(QLatin1Char('\n')));
        finish(0);
        return;
    }
    QTimer::singleShot(0, qApp, [request] {
        const qsizetype workers = workerCount(request.names);
        const bool isComplete = workers > 1 ? renderInWorkers(request, workers) : renderHere(request);
        QCoreApplication::exit(isComplete ? 0 : 1);
    });
}

void settle(QWidget& widget, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        waitMilliseconds(kPassMilliseconds);
        if (QLayout* layout = widget.layout()) {
            layout->activate();
        }
        widget.repaint();
    }
}

void settleScene(QWidget& widget, int passes)
{
    settle(widget, passes);
    for (int pass = 0; pass < kMostPendingPasses && widget.property(kPendingProperty).toBool(); ++pass) {
        settle(widget, 1);
    }
}

bool render(const Provider& provider, const std::optional<QString>& project, const QString& file)
{
    std::unique_ptr<QWidget> widget(provider.make(project));
    if (!widget) {
        printError(QStringLiteral("snapshot: nothing to draw for ") + file);
        return false;
    }
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        widget->setAttribute(Qt::WA_DontShowOnScreen);
    }
    widget->resize(provider.size);
    widget->move(-20000, -20000);
    widget->show();
    settleScene(*widget, kSettlingPasses);
    const QImage image = widget->grab(QRect(QPoint(0, 0), provider.size)).toImage();
    widget->close();
    widget.reset();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        printError(QStringLiteral("snapshot: cannot draw ") + file);
        return false;
    }
    if (const Result<void> written = AtomicFile::write(file, bytes); !written) {
        printError(QStringLiteral("snapshot: ") + written.error().message);
        return false;
    }
    return true;
}

} // namespace SnapshotRunner

} // namespace vorlen
