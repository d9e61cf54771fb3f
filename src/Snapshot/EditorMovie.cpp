#include "Snapshot/EditorMovie.h"

#include "Base/Coding.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Window/EditorApplication.h"
#include "Editor/Window/EditorWindowController.h"
#include "Editor/Window/QtEditorDialogs.h"
#include "Platform/Process/AtomicFile.h"
#include "Snapshot/EditorSnapshots.h"
#include "Snapshot/SnapshotRunner.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorlen {

namespace EditorMovie {

namespace {

constexpr int kWarmUpPasses = 30;
constexpr int kMostBuildPasses = 600;
constexpr int kStepMilliseconds = 12;
constexpr int kMostPosterMilliseconds = 2000;

struct Action {
    double t = 0;
    std::optional<InspectorTab> tab;
    JSONValue::Object set;
};

void printError(const char* line)
{
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void waitMilliseconds(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// An array whose elements are all numbers; none otherwise.
std::optional<std::vector<double>> numbers(const JSONValue* value)
{
    if (value == nullptr || value->arrayValue() == nullptr) {
        return std::nullopt;
    }
    std::vector<double> result;
    for (const JSONValue& element : *value->arrayValue()) {
        const std::optional<double> number = element.doubleValue();
        if (!number) {
            return std::nullopt;
        }
        result.push_back(*number);
    }
    return result;
}

std::optional<std::vector<std::vector<double>>> keyFrames(const JSONValue* value)
{
    if (value == nullptr || value->arrayValue() == nullptr) {
        return std::nullopt;
    }
    std::vector<std::vector<double>> frames;
    for (const JSONValue& element : *value->arrayValue()) {
        std::optional<std::vector<double>> frame = numbers(&element);
        if (!frame || frame->size() < 2) {
            return std::nullopt;
        }
        frames.push_back(std::move(*frame));
    }
    return frames;
}

std::vector<Action> actions(const JSONValue* value)
{
    std::vector<Action> result;
    if (value == nullptr || value->arrayValue() == nullptr) {
        return result;
    }
    const JSONValue::Array& elements = *value->arrayValue();
    if (!std::all_of(elements.begin(), elements.end(), [](const JSONValue& e) { return e.objectValue() != nullptr; })) {
        return result;
    }
    for (const JSONValue& element : elements) {
        const JSONValue* t = element["t"];
        if (t == nullptr || !t->doubleValue()) {
            continue;
        }
        Action action;
        action.t = *t->doubleValue();
        if (const JSONValue* tab = element["tab"]; tab != nullptr && tab->stringValue()) {
            action.tab = inspectorTab(*tab->stringValue());
        }
        if (const JSONValue* set = element["set"]; set != nullptr && set->objectValue() != nullptr) {
            action.set = *set->objectValue();
        }
        result.push_back(std::move(action));
    }
    std::stable_sort(result.begin(), result.end(), [](const Action& a, const Action& b) { return a.t < b.t; });
    return result;
}

JSONValue setting(JSONValue object, const QStringList& segments, qsizetype first, const JSONValue& value)
{
    if (first >= segments.size()) {
        return object;
    }
    if (object.objectValue() == nullptr) {
        object = JSONValue::Object{};
    }
    JSONValue::Object& members = *object.objectValue();
    const QString& key = segments.at(first);
    if (first + 1 == segments.size()) {
        members[key] = value;
    } else {
        const auto found = members.find(key);
        JSONValue inner =
            found != members.end() && found->second.objectValue() != nullptr ? found->second : JSONValue::Object{};
        members[key] = setting(std::move(inner), segments, first + 1, value);
    }
    return object;
}

// Waits for the poster of the new playhead, or a while when none comes (nothing to draw).
void awaitPoster(EditorModel& model)
{
    QEventLoop loop;
    const QMetaObject::Connection connection =
        QObject::connect(&model, &EditorModel::changed, &loop, [&loop](EditorModel::Field field) {
            if (field == EditorModel::Field::posterFrame) {
                loop.quit();
            }
        });
    QTimer::singleShot(kMostPosterMilliseconds, &loop, &QEventLoop::quit);
    model.updatePoster();
    loop.exec();
    QObject::disconnect(connection);
}

bool writeFrame(QWidget& view, const QString& file)
{
    if (QLayout* layout = view.layout()) {
        layout->activate();
    }
    view.repaint();
    const QImage image = view.grab().toImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "movie: cannot draw %s\n", qPrintable(file));
        return false;
    }
    if (const Result<void> written = AtomicFile::write(file, bytes); !written) {
        std::fprintf(stderr, "movie: %s\n", qPrintable(written.error().message));
        return false;
    }
    return true;
}

} // namespace

double position(double t, const std::vector<std::vector<double>>& keyFrames)
{
    if (keyFrames.empty()) {
        return t;
    }
    if (t <= keyFrames.front()[0]) {
        return keyFrames.front()[1];
    }
    if (t >= keyFrames.back()[0]) {
        return keyFrames.back()[1];
    }
    for (size_t index = 0; index + 1 < keyFrames.size(); ++index) {
        const std::vector<double>& a = keyFrames[index];
        const std::vector<double>& b = keyFrames[index + 1];
        if (a[0] <= t && t <= b[0]) {
            return a[1] + (t - a[0]) * (b[1] - a[1]) / std::max(b[0] - a[0], 1e-9);
        }
    }
    return t;
}

std::optional<Project> applying(const JSONValue::Object& set, const Project& project)
{
    JSONValue document = project.toJSON();
    if (document.objectValue() == nullptr) {
        return std::nullopt;
    }
    for (const auto& [key, value] : set) {
        const QStringList segments = key.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        document = setting(std::move(document), segments, 0, value);
    }
    Result<Project> decoded = decodeDocument<Project>(document);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded).value();
}

bool run(const QString& script, const QString& folder, const std::optional<QString>& project)
{
    QFile file(script);
    std::optional<JSONValue> json;
    if (file.open(QIODevice::ReadOnly)) {
        if (Result<JSONValue> parsed = JSONValue::parse(file.readAll()); parsed && parsed->objectValue() != nullptr) {
            json = std::move(parsed).value();
        }
    }
    std::shared_ptr<EditorModel> model = json ? EditorSnapshots::makeModel(project) : nullptr;
    if (!model) {
        printError("movie: needs a script and a project\n");
        return false;
    }
    const std::optional<std::vector<double>> size = numbers((*json)["size"]);
    const bool hasSize = size && !size->empty();
    const int width = hasSize ? static_cast<int>(size->at(0)) : 1440;
    const int height = hasSize && size->size() > 1 ? static_cast<int>(size->at(1)) : 900;
    const double fps = (*json)["fps"] ? (*json)["fps"]->doubleValue().value_or(30) : 30;
    const double duration =
        (*json)["duration"] ? (*json)["duration"]->doubleValue().value_or(model->duration()) : model->duration();
    std::vector<std::vector<double>> frames =
        keyFrames((*json)["playhead"]).value_or(std::vector<std::vector<double>>{{0, 0}, {duration, duration}});
    std::stable_sort(frames.begin(), frames.end(),
                     [](const std::vector<double>& a, const std::vector<double>& b) { return a[0] < b[0]; });
    const std::vector<Action> timed = actions((*json)["actions"]);
    const double count = std::round(duration * fps);
    if (!std::isfinite(count) || count < 0 || count > kMostFrames || !(fps > 0) || width < 1 || height < 1) {
        printError("movie: the script's size, fps or duration is out of range\n");
        return false;
    }
    const int frameCount = static_cast<int>(count);

    auto* window = new EditorWindowController(model, std::make_shared<QtEditorDialogs>(),
                                              installedEditorApplicationParts().panels);
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        window->setAttribute(Qt::WA_DontShowOnScreen);
    }
    window->setMinimumSize(1, 1);
    window->resize(width, height);
    window->move(-20000, -20000);
    window->show();
    SnapshotRunner::settle(*window, kWarmUpPasses);
    // Frames before the composition is built would all show nothing.
    for (int pass = 0; pass < kMostBuildPasses && !model->built(); ++pass) {
        SnapshotRunner::settle(*window, 1);
    }
    if (const Result<void> made = AtomicFile::makeFolder(folder); !made) {
        std::fprintf(stderr, "movie: %s\n", qPrintable(made.error().message));
    }

    bool isComplete = true;
    size_t nextAction = 0;
    for (int index = 0; index < frameCount; ++index) {
        const double t = index / fps;
        for (; nextAction < timed.size() && timed[nextAction].t <= t; ++nextAction) {
            const Action& action = timed[nextAction];
            if (action.tab) {
                model->setInspectorTab(*action.tab);
            }
            if (!action.set.empty()) {
                if (std::optional<Project> changed = applying(action.set, model->project())) {
                    model->edit(std::nullopt, [&changed](Project& document) { document = std::move(*changed); });
                }
            }
        }
        model->seek(position(t, frames), true);
        awaitPoster(*model);
        waitMilliseconds(kStepMilliseconds);
        if (QLayout* layout = window->layout()) {
            layout->activate();
        }
        waitMilliseconds(kStepMilliseconds);
        const QString name = QStringLiteral("f%1.png").arg(index, 5, 10, QLatin1Char('0'));
        isComplete = writeFrame(*window, QDir(folder).filePath(name)) && isComplete;
        if (index % 60 == 0) {
            std::printf("frame %d/%d\n", index, frameCount);
            std::fflush(stdout);
        }
    }
    window->close();
    delete window;
    std::printf("wrote %d frames to %s\n", frameCount, qPrintable(folder));
    std::fflush(stdout);
    return isComplete;
}

} // namespace EditorMovie

} // namespace vorlen
