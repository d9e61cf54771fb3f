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

#include <functional>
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

// The smallest rectangle holding every pixel that `test` accepts; empty when none does.
inline QRect boundsWhere(const QImage& image, const std::function<bool(QRgb)>& test)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (test(image.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// The bounding box of the pixels that differ between two pictures of one size.
inline QRect changedArea(const QImage& before, const QImage& after)
{
    QRect area;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

inline bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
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
