#pragma once

// Small pictures made by the tests, and the folders a test wallpaper library works in.

#include "Render/WallpaperLibrary.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace vorlen::testing_pictures {

// Horizontal bands of the given colours, top to bottom, each `heights[i]` rows high.
inline QImage bandedPicture(int width, const std::vector<std::pair<int, QColor>>& bands)
{
    int height = 0;
    for (const auto& band : bands) {
        height += band.first;
    }
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    int y = 0;
    for (const auto& [rows, color] : bands) {
        painter.fillRect(0, y, width, rows, color);
        y += rows;
    }
    return picture;
}

inline QImage filledPicture(QSize size, const QColor& color)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(color);
    return picture;
}

inline QString writePNG(const QString& folder, const QString& name, const QImage& picture)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    return path;
}

// A wallpaper library over folders of a temporary directory: "builtin", "system", "user".
struct LibraryFolders {
    QTemporaryDir root;

    WallpaperLibrary::Folders folders() const
    {
        return WallpaperLibrary::Folders{root.filePath(QStringLiteral("builtin")),
                                         root.filePath(QStringLiteral("system")),
                                         root.filePath(QStringLiteral("user"))};
    }
};

inline QRgb pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

} // namespace vorlen::testing_pictures
