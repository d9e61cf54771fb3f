#pragma once

// The demo project at a small size, made once per test program for the exporter tests: 320 × 200, 2 s, 30 fps,
// screen and both tones, no camera; its canvas follows the recording, so movies come out at 320 × 200.

#include "Core/Bundle/ProjectBundle.h"
#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Export/Exporter.h"
#include "Services/SampleProject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace vorlen::fixtures {

class ExportDemo {
public:
    static constexpr double kSeconds = 2.0;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    static const ExportDemo& shared()
    {
        static const ExportDemo demo;
        return demo;
    }

    bool isValid() const { return project_.has_value(); }
    const QString& bundle() const { return bundle_; }
    // A copy of the demo bundle's files in "Demo.vorlen" inside `folder`, for tests that damage one of them.
    QString copyBundleInto(const QTemporaryDir& folder) const
    {
        const QString copy = folder.filePath(QStringLiteral("Demo.vorlen"));
        EXPECT_TRUE(QDir().mkpath(copy));
        for (const QString& name : QDir(bundle_).entryList(QDir::Files)) {
            EXPECT_TRUE(QFile::copy(QDir(bundle_).filePath(name), QDir(copy).filePath(name))) << name.toStdString();
        }
        return copy;
    }
    const Project& project() const { return *project_; }
    const RecordingEvents& events() const { return events_; }

private:
    ExportDemo()
    {
        const auto made = SampleProject::create(root_.path(), QStringLiteral("Demo"), kSeconds, QSizeF(kWidth, kHeight),
                                                30, false, false);
        if (!made) {
            ADD_FAILURE() << made.error().message.toStdString();
            return;
        }
        bundle_ = *made;
        auto loaded = ProjectBundle::load(bundle_);
        if (!loaded) {
            ADD_FAILURE() << loaded.error().message.toStdString();
            return;
        }
        events_ = ProjectBundle::loadEvents(*loaded, bundle_).value();
        project_ = std::move(loaded).value();
        project_->canvas.preset = AspectPreset::automatic;
    }

    QTemporaryDir root_;
    QString bundle_;
    std::optional<Project> project_;
    RecordingEvents events_;
};

// Progress values as they arrive, from whichever thread. With `cancelAfter`, that export is cancelled once
// `calls` values have arrived (at the first value when `calls` is 0).
class ProgressLog {
public:
    ExportProgress callback(Exporter* cancelAfter = nullptr, std::size_t calls = 0)
    {
        return [this, cancelAfter, calls](double fraction) {
            const std::scoped_lock lock(mutex_);
            values_.push_back(fraction);
            if (cancelAfter != nullptr && values_.size() >= calls) {
                cancelAfter->cancel();
            }
        };
    }
    std::vector<double> values() const
    {
        const std::scoped_lock lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> values_;
};

} // namespace vorlen::fixtures
