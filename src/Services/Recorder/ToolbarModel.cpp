#include "Services/Recorder/ToolbarModel.h"

#include "Core/Settings/Prefs.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <utility>

namespace vorlen {
namespace {

// Offsets (UTF-16) where each user-perceived character begins, plus the end.
std::vector<qsizetype> toolbarGraphemeBounds(const QString& text)
{
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        bounds.push_back(at);
    }
    return bounds;
}

qsizetype toolbarCharacterCount(const QString& text)
{
    return qsizetype(toolbarGraphemeBounds(text).size());
}

} // namespace

QString ToolbarModel::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::display:
        return QStringLiteral("display");
    case Mode::window:
        return QStringLiteral("window");
    case Mode::area:
        return QStringLiteral("area");
    case Mode::screenshot:
        return QStringLiteral("screenshot");
    case Mode::device:
        return QStringLiteral("device");
    }
    return QStringLiteral("display");
}

std::optional<ToolbarModel::Mode> ToolbarModel::modeFromRaw(const QString& text)
{
    for (const Mode mode : allModes()) {
        if (rawValue(mode) == text) {
            return mode;
        }
    }
    return std::nullopt;
}

const std::vector<ToolbarModel::Mode>& ToolbarModel::allModes()
{
    static const std::vector<Mode> modes{Mode::display, Mode::window, Mode::area, Mode::screenshot, Mode::device};
    return modes;
}

template <class T> void ToolbarModel::assign(T& field, T value)
{
    field = std::move(value);
    if (onChange) {
        onChange();
    }
}

void ToolbarModel::setMode(Mode mode)
{
    assign(mode_, mode);
}

void ToolbarModel::setMicLevel(double level)
{
    assign(micLevel_, level);
}

void ToolbarModel::setSystemLevel(double level)
{
    assign(systemLevel_, level);
}

void ToolbarModel::refreshDevices(const ToolbarDevices& devices)
{
    const std::optional<QString> camera = devices.cameraName(Prefs::value(Prefs::cameraDeviceID));
    assign(cameraName_, camera.value_or(QStringLiteral("No camera")));
    assign(cameraOn_, camera.has_value());

    const QString source = Prefs::value(Prefs::systemAudioSource);
    if (source == QStringLiteral("none")) {
        assign(systemAudioName_, QStringLiteral("No audio"));
        assign(systemAudioOn_, false);
    } else {
        QString name = QStringLiteral("All apps");
        if (source != QStringLiteral("all")) {
            for (const RunningApplication& app : devices.runningApplications()) {
                if (app.bundleID == source) {
                    name = app.name.value_or(name);
                    break;
                }
            }
        }
        assign(systemAudioName_, name);
        assign(systemAudioOn_, true);
    }

    const QString mic = Prefs::value(Prefs::microphoneDeviceID);
    if (mic.isEmpty()) {
        assign(micName_, QStringLiteral("No mic"));
        assign(micOn_, false);
    } else if (mic == QStringLiteral("default")) {
        assign(micName_, QStringLiteral("Default"));
        assign(micOn_, true);
    } else {
        assign(micName_, devices.microphoneName(mic).value_or(QStringLiteral("Default")));
        assign(micOn_, true);
    }
    if (!micOn_) {
        setMicLevel(0);
    }
}

QString ToolbarModel::shortName(const QString& name, int limit)
{
    const std::vector<qsizetype> bounds = toolbarGraphemeBounds(name);
    const qsizetype count = qsizetype(bounds.size());
    if (count <= limit) {
        return name;
    }
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString first = words.isEmpty() ? name : words.first();
    const qsizetype firstCount = toolbarCharacterCount(first);
    if (firstCount <= limit && firstCount < count) {
        return first + QStringLiteral("...");
    }
    const qsizetype keep = std::max<qsizetype>(limit - 1, 0);
    return name.left(keep == 0 ? 0 : bounds[std::size_t(keep - 1)]) + QStringLiteral("...");
}

} // namespace vorlen
