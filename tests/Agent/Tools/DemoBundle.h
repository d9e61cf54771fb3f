#pragma once

// The demo project made once per test program at a small size, and copies of it for each test to change.

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Document/Project.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vorlen::fixtures {

// A copy of the folder `from` (files and subfolders) at `to`.
inline bool copyFolder(const QString& from, const QString& to)
{
    // An empty path would name the working folder.
    if (from.isEmpty() || !QDir().mkpath(to)) {
        return false;
    }
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// The bundle's project.json, read back (an empty project after a reported failure).
inline Project loadProject(const QString& bundle)
{
    Result<Project> loaded = ProjectBundle::load(bundle);
    EXPECT_TRUE(loaded.has_value()) << bundle.toStdString();
    return loaded ? std::move(loaded).value() : Project(QStringLiteral("<unreadable>"));
}

// Edits the bundle's project.json directly, as the editor or another program would.
inline void changeProject(const QString& bundle, const std::function<void(Project&)>& edit)
{
    Project project = loadProject(bundle);
    edit(project);
    EXPECT_TRUE(ProjectBundle::save(project, bundle).has_value()) << bundle.toStdString();
}

class DemoBundle {
public:
    struct Shape {
        QString name;
        double seconds = 4;
        int width = 320;
        int height = 180;
        int fps = 10;
        std::function<void(Project&)> adjust; // a change saved into the demo once, after it is made
    };

    explicit DemoBundle(const Shape& shape)
    {
        const Result<QString> made = SampleProject::create(root_.path(), shape.name, shape.seconds,
                                                           QSizeF(shape.width, shape.height), shape.fps, false, false);
        if (!made) {
            ADD_FAILURE() << made.error().message.toStdString();
            return;
        }
        if (shape.adjust) {
            Result<Project> project = ProjectBundle::load(made.value());
            if (!project) {
                ADD_FAILURE() << project.error().message.toStdString();
                return;
            }
            shape.adjust(project.value());
            if (!ProjectBundle::save(project.value(), made.value())) {
                ADD_FAILURE() << "could not save the demo";
                return;
            }
        }
        bundle_ = made.value();
    }

    bool isValid() const { return !bundle_.isEmpty(); }
    const QString& bundle() const { return bundle_; }

    // A copy of the demo as `name` in `folder`; `change`, when given, edits the copy's project.json.
    QString copyInto(const QTemporaryDir& folder, const QString& name,
                     const std::function<void(Project&)>& change = {}) const
    {
        const QString copy = folder.filePath(name);
        EXPECT_TRUE(copyFolder(bundle_, copy)) << copy.toStdString();
        if (change) {
            changeProject(copy, change);
        }
        return copy;
    }

private:
    QTemporaryDir root_;
    QString bundle_;
};

// The demos the tool tests share, each made on first use.

// 320 × 180, 5 s, 10 fps, no camera: three clicks (1.25, 2.45, 3.65 s) and one key press, and a document that
// starts with the automatic zooms made from them.
inline const DemoBundle& itemsDemo()
{
    static const DemoBundle demo({QStringLiteral("Items"), 5.0});
    return demo;
}

// 320 × 180, 4 s, 10 fps, screen and both tones, no camera, two caption lines; the canvas follows the recording
// (320 × 180).
inline const DemoBundle& outputDemo()
{
    static const DemoBundle demo({QStringLiteral("Demo"), 4.0, 320, 180, 10,
                                  [](Project& project) { project.canvas.preset = AspectPreset::automatic; }});
    return demo;
}

// 320 × 180, 4 s, 10 fps, as made.
inline const DemoBundle& looksDemo()
{
    static const DemoBundle demo({QStringLiteral("Looks"), 4.0});
    return demo;
}

} // namespace vorlen::fixtures
