#pragma once

// Small projects, states and pictures for the frame renderer and base layer tests.

#include "Core/Bundle/RecordedEvents.h"
#include "Core/Document/Project.h"
#include "Render/CanvasLayout.h"
#include "Render/CursorTrack.h"
#include "Render/RenderState.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <cstdlib>
#include <memory>

namespace vorlen::frame_fixtures {

inline const QColor kRed(255, 0, 0);
inline const QColor kGreen(0, 255, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kWhite(255, 255, 255);

// A source whose quadrants differ: red top-left, green top-right, blue bottom-left, white bottom-right. A
// flipped axis or a shifted crop shows as a wrong colour at a probe.
inline QImage quadrantPicture(int width = 64, int height = 36)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height / 2, kRed);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, kGreen);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, kBlue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, kWhite);
    return picture;
}

inline QImage filled(QSize size, const QColor& color)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(color);
    return picture;
}

// A plain look: a grey colour background, padding 0.1, square corners, no shadow, no border, nothing shown
// beyond the screen. On a 320 × 180 canvas with a 64 × 36 source the screen lands at (32, 18, 256, 144): the
// inner area is 284 × 144 after 18 pixels of padding, and the crop fits it at scale 4.
inline Project plainProject()
{
    Project project(QStringLiteral("Frame"));
    project.background.kind = BackgroundKind::color;
    project.background.colorHex = QStringLiteral("#808080");
    project.background.padding = 0.1;
    project.screen.cornerStyle = CornerStyle::square;
    project.screen.shadow = ShadowLevel::none;
    project.screen.borderWidth = 0;
    project.cursor.show = false;
    project.camera.show = false;
    project.keystrokes.show = false;
    project.captions.show = false;
    project.motion.motionBlur = false;
    return project;
}

inline const QSizeF kCanvas(320, 180);
inline const QSizeF kSource(64, 36);

inline RenderState stateFor(const Project& project, const RecordingEvents& events = {}, QSizeF canvas = kCanvas,
                            QSizeF source = kSource)
{
    RenderState state;
    state.project = std::make_shared<const Project>(project);
    state.events = std::make_shared<const RecordingEvents>(events);
    state.cursor = CursorTrack(events.cursor, project.cursor.smoothing, project.autoZoom.motion);
    state.sourceSize = source;
    state.layout = CanvasLayout(canvas, project, source);
    state.placed = std::make_shared<const std::vector<PlacedClip>>(project.placedClips());
    return state;
}

// Whether `actual` is within `tolerance` of `expected` in each of the four channels.
inline bool near(QRgb actual, const QColor& expected, int tolerance = 3)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance &&
           std::abs(qAlpha(actual) - expected.alpha()) <= tolerance;
}

inline std::string describe(QRgb pixel)
{
    return "(" + std::to_string(qRed(pixel)) + ", " + std::to_string(qGreen(pixel)) + ", " +
           std::to_string(qBlue(pixel)) + ", " + std::to_string(qAlpha(pixel)) + ")";
}

} // namespace vorlen::frame_fixtures
