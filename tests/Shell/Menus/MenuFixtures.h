#pragma once

#include "Editor/Model/EditorDialogs.h"
#include "Shell/Menus/AppCommands.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vorlen::menu_fixtures {

// Dialogs that answer from fields and note what they were asked.
class RecordingDialogs final : public EditorDialogs {
public:
    bool confirm(const QString& message, const QString&, const QString&) override
    {
        asked.push_back(message);
        return true;
    }
    void alert(const QString& message, const QString& informative) override
    {
        alerts.push_back(message + QStringLiteral(" | ") + informative);
    }
    std::optional<QString> askText(const QString& message, const QString&, const QString&, const QString&) override
    {
        asked.push_back(message);
        return std::nullopt;
    }
    std::optional<QStringList> chooseFiles(const QString& title, const QStringList&, bool) override
    {
        asked.push_back(title);
        return file ? std::optional<QStringList>(QStringList{*file}) : std::nullopt;
    }
    std::optional<QString> chooseFile(const QString& title, const QStringList& filters,
                                      const QString& acceptLabel) override
    {
        asked.push_back(title);
        fileFilters.push_back(filters);
        acceptLabels.push_back(acceptLabel);
        return file;
    }
    std::optional<QString> chooseFolder(const QString& title, const QString& acceptLabel,
                                        const QString& startFolder) override
    {
        asked.push_back(title);
        acceptLabels.push_back(acceptLabel);
        folderStarts.push_back(startFolder);
        return folder;
    }
    std::optional<QString> chooseSaveFile(const QString&, const QString&, const QStringList&) override
    {
        return std::nullopt;
    }

    std::optional<QString> file;
    std::optional<QString> folder;
    std::vector<QString> asked;
    std::vector<QString> alerts;
    std::vector<QStringList> fileFilters;
    std::vector<QString> acceptLabels;
    std::vector<QString> folderStarts;
};

// Every target set, each noting its call as "name" or "name(argument)" in `calls`.
inline AppCommandTargets recordingTargets(std::shared_ptr<std::vector<QString>> calls)
{
    AppCommandTargets targets;
    const auto note = [calls](const char* name) {
        return [calls, name] { calls->push_back(QString::fromLatin1(name)); };
    };
    targets.showRecorder = note("showRecorder");
    targets.selectRecordMode = [calls](RecordMode mode) {
        const char* names[] = {"display", "window", "area"};
        calls->push_back(QStringLiteral("selectRecordMode(%1)").arg(QLatin1String(names[int(mode)])));
    };
    targets.stopRecording = note("stopRecording");
    targets.pauseResumeRecording = note("pauseResumeRecording");
    targets.takeScreenshot = note("takeScreenshot");
    targets.showTeleprompter = note("showTeleprompter");
    targets.editLastScreenshot = note("editLastScreenshot");
    targets.open = [calls](const QString& path) { calls->push_back(QStringLiteral("open(%1)").arg(path)); };
    targets.openPanel = note("openPanel");
    targets.openEditor = [calls](const QString& path) { calls->push_back(QStringLiteral("openEditor(%1)").arg(path)); };
    targets.showLibrary = note("showLibrary");
    targets.showSettings = [calls](const QString& pane) {
        calls->push_back(QStringLiteral("showSettings(%1)").arg(pane));
    };
    targets.showScreenshotEditor = [calls](const QImage& image, const QString& file) {
        calls->push_back(
            QStringLiteral("showScreenshotEditor(%1x%2,%3)").arg(image.width()).arg(image.height()).arg(file));
    };
    targets.checkForUpdates = note("checkForUpdates");
    targets.sendFeedback = note("sendFeedback");
    targets.contactSupport = note("contactSupport");
    targets.openRoadmap = note("openRoadmap");
    targets.followOnX = note("followOnX");
    targets.followOnThreads = note("followOnThreads");
    targets.showConnectAgent = note("showConnectAgent");
    targets.showAbout = note("showAbout");
    targets.quit = note("quit");
    return targets;
}

} // namespace vorlen::menu_fixtures
