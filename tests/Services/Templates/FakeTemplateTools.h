#pragma once

#include "Services/Templates/HyperFramesModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorlen::test {

// A private home folder and a private PATH folder to put fake tools in: small shell scripts that print what a
// real node or ffmpeg prints. The environment searches nothing of the real machine.
class FakeTemplateTools {
public:
    FakeTemplateTools()
    {
        QDir(root_.path()).mkpath(QStringLiteral("home"));
        QDir(root_.path()).mkpath(QStringLiteral("bin"));
    }

    QString home() const { return root_.filePath(QStringLiteral("home")); }
    QString bin() const { return root_.filePath(QStringLiteral("bin")); }
    QString root() const { return root_.path(); }
    HFEnvironment environment() const { return HFEnvironment{bin(), home(), {}}; }

    // Writes an executable script `name` into `folder` (made when missing) running `body`; gives its path.
    static QString tool(const QString& folder, const QString& name, const QByteArray& body)
    {
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QString tool(const QString& name, const QByteArray& body) const { return tool(bin(), name, body); }
    // Tools that print a version line.
    QString node(const QByteArray& version) const { return tool(QStringLiteral("node"), "echo " + version); }
    QString
    ffmpeg(const QByteArray& firstLine = "ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers") const
    {
        return tool(QStringLiteral("ffmpeg"), "echo '" + firstLine + "'");
    }
    // Every tool present and good: node 20 with npx, Chromium, ffmpeg 7.1 with ffprobe.
    void installAll() const
    {
        node("v20.11.1");
        tool(QStringLiteral("npx"), "exit 0");
        tool(QStringLiteral("chromium"), "exit 0");
        ffmpeg();
        tool(QStringLiteral("ffprobe"), "exit 0");
    }

private:
    QTemporaryDir root_;
};

} // namespace vorlen::test
