#include "Editor/Canvas/CanvasOverlay.h"

#include "Core/Settings/Prefs.h"
#include "Core/Settings/PrefsStore.h"
#include "Design/Editor/FindingStatusColor.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Canvas/CameraDrag.h"
#include "Editor/Canvas/CanvasGeometry.h"
#include "Editor/Canvas/CanvasHandle.h"
#include "Editor/Canvas/CropBar.h"
#include "Editor/Model/EditorModel.h"
#include "Render/RenderContext.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

namespace vorlen {

namespace {

constexpr double kHandleSide = 12;
constexpr double kFrameStroke = 1.5;
constexpr double kCropRingHalfWidth = 3;
constexpr double kCropBarCentreY = 22;
constexpr double kCameraCorner = 8;
constexpr double kCameraSnapPoints = 8;
constexpr double kCameraMinimumDistance = 1;
constexpr double kEditorMinimumDistance = 10;
constexpr double kTapTolerance = 5;
constexpr double kBadgePixels = 10.5;
constexpr double kFocusMarkHeight = 22;
constexpr double kBadgeHeight = 18;
constexpr double kBadgePaddingX = 6;
constexpr double kBadgeGap = 22;
constexpr double kBadgeSymbolGap = 4;
constexpr double kTextEditorMinimumHeight = 24;
constexpr double kTextEditorMinimumWidth = 80;
constexpr double kTextEditorMinimumPixels = 11;
constexpr double kTextEditorMaximumPixels = 96;
// Overlay font sizes are points on a 1080-high canvas.
constexpr double kFontReferenceHeight = 1080;

QColor canvasYellow(double opacity)
{
    QColor yellow(255, 214, 10);
    yellow.setAlphaF(float(opacity));
    return yellow;
}

QColor whiteAt(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

// A pen of `width` whose dash pattern is given in points, as Qt counts dashes in pen widths.
QPen dashedPen(const QColor& color, double width, double on, double off)
{
    QPen pen(color, width);
    pen.setDashPattern({on / width, off / width});
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// `rect`'s outline drawn with `pen`, wholly inside it.
void strokeRectInside(QPainter& painter, const QRectF& rect, const QPen& pen, double radius = 0)
{
    const double half = pen.widthF() / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (radius > 0) {
        painter.drawRoundedRect(inner, std::max(radius - half, 0.0), std::max(radius - half, 0.0));
    } else {
        painter.drawRect(inner);
    }
}

void fillCircle(QPainter& painter, const QRectF& rect, const QColor& color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(rect);
}

QRectF handleAt(const QPointF& centre)
{
    return QRectF(centre.x() - kHandleSide / 2, centre.y() - kHandleSide / 2, kHandleSide, kHandleSide);
}

QPointF cropCornerPoint(const QRectF& frame, int corner)
{
    return QPointF(corner % 2 == 0 ? frame.left() : frame.right(), corner <= 1 ? frame.top() : frame.bottom());
}

const Overlay* overlayWithID(const Project& project, const QUuid& id)
{
    const auto found = std::find_if(project.overlays.begin(), project.overlays.end(),
                                    [&id](const Overlay& overlay) { return overlay.id == id; });
    return found != project.overlays.end() ? &*found : nullptr;
}

Overlay* overlayWithID(Project& project, const QUuid& id)
{
    const auto found = std::find_if(project.overlays.begin(), project.overlays.end(),
                                    [&id](const Overlay& overlay) { return overlay.id == id; });
    return found != project.overlays.end() ? &*found : nullptr;
}

bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

QFont badgeFont()
{
    return Theme::font(kBadgePixels, QFont::DemiBold);
}

// The canvas sizes its marks by their drawn height; a symbol is sized by the font it stands in.
double canvasSymbolPixels(double height)
{
    return height / Symbols::size(QString(), 1).height();
}

// Some kinds' symbols are wider than tall; the badge makes room for them.
double maskSymbolWidth(const QString& symbol)
{
    return Symbols::size(symbol, canvasSymbolPixels(kBadgePixels)).width();
}

// The in-place editor of a text overlay's words. Qt's editingFinished skips a focus loss without changes, and
// the editor must close then too.
class WordsEditor final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onFocusOut;

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (onFocusOut) {
            onFocusOut();
        }
    }
};

} // namespace

CanvasOverlay::CanvasOverlay(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    installDesignAccessibility();
    setAttribute(Qt::WA_NoSystemBackground);
    buildParts();
    connect(&model_, &EditorModel::changed, this, [this] { sync(); });
    connect(&PrefsStore::standard(), &PrefsStore::changed, this, [this](const QStringList& keys) {
        if (keys.contains(Prefs::showAutoZoomTarget.key)) {
            sync();
        }
    });
    sync();
}

CanvasOverlay::~CanvasOverlay()
{
    // The editor may lose the focus while the overlay is half gone.
    static_cast<WordsEditor*>(textEditor_)->onFocusOut = nullptr;
}

void CanvasOverlay::buildParts()
{
    const auto mark = [this](const QString& name) {
        auto* part = new CanvasHandle(QAccessible::Graphic, name, this);
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        part->hide();
        return part;
    };

    cropFrame_ = new CanvasHandle(QAccessible::Graphic, QStringLiteral("Crop frame"), this);
    cropFrame_->paint = [](QPainter& painter, const QRectF& rect) {
        strokeRectInside(painter, rect, dashedPen(Qt::white, kFrameStroke, 6, 4));
    };
    static const std::array<const char*, 4> cornerNames{"Top-left crop corner", "Top-right crop corner",
                                                        "Bottom-left crop corner", "Bottom-right crop corner"};
    static const std::array<Qt::CursorShape, 4> cornerCursors{Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                                              Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
    for (int corner = 0; corner < 4; ++corner) {
        auto* handle =
            new CanvasHandle(QAccessible::Grip, QString::fromLatin1(cornerNames.at(std::size_t(corner))), this);
        handle->minimumDistance = kEditorMinimumDistance;
        handle->idleCursor = handle->dragCursor = cornerCursors.at(std::size_t(corner));
        handle->paint = [](QPainter& painter, const QRectF& rect) { fillCircle(painter, rect, Qt::white); };
        handle->onDrag = [this, corner](const QSizeF& translation) {
            dragCrop(corner, translation, CanvasGeometry::scaled(layout().screenRect, scale()));
        };
        handle->onDragEnd = [this] { endRectDrag(); };
        cropCorners_.at(std::size_t(corner)) = handle;
    }
    cropBar_ = new CropBar(this);
    connect(&cropBar_->resetButton(), &QAbstractButton::clicked, this, [this] {
        model_.edit(std::nullopt, [](Project& project) { project.screen.crop = CGRectCodable(0, 0, 1, 1); });
    });
    connect(&cropBar_->doneButton(), &QAbstractButton::clicked, this, [this] { model_.setShowCrop(false); });

    // The overlay and mask editors: a frame that moves the box and a bottom-right handle that resizes it.
    const auto boxEditor = [this](const QString& frameName, const QString& handleName,
                                  const std::function<void(const QSizeF&, bool)>& move,
                                  const std::function<void()>& end) {
        auto* frame = new CanvasHandle(QAccessible::Graphic, frameName, this);
        frame->idleCursor = Qt::OpenHandCursor;
        frame->dragCursor = Qt::ClosedHandCursor;
        auto* handle = new CanvasHandle(QAccessible::Grip, handleName, this);
        handle->idleCursor = handle->dragCursor = Qt::SizeFDiagCursor;
        for (CanvasHandle* part : {frame, handle}) {
            const bool resize = part == handle;
            part->minimumDistance = kEditorMinimumDistance;
            part->onDrag = [move, resize](const QSizeF& translation) { move(translation, resize); };
            part->onDragEnd = end;
        }
        return std::pair{frame, handle};
    };
    std::tie(overlayFrame_, overlayHandle_) = boxEditor(
        QStringLiteral("Overlay frame"), QStringLiteral("Resize overlay"),
        [this](const QSizeF& translation, bool resize) {
            if (editedOverlay_) {
                moveOverlay(*editedOverlay_, translation, resize);
            }
        },
        [this] { endRectDrag(); });
    overlayFrame_->paint = [](QPainter& painter, const QRectF& rect) {
        painter.fillRect(rect, withOpacity(Theme::accent(), 0.06));
        strokeRectInside(painter, rect, QPen(Theme::accent(), kFrameStroke));
    };
    overlayHandle_->paint = [](QPainter& painter, const QRectF& rect) { fillCircle(painter, rect, Theme::accent()); };
    overlayFrame_->onDoubleClick = [this] {
        if (editedOverlay_) {
            editText(*editedOverlay_);
        }
    };
    std::tie(maskFrame_, maskHandle_) = boxEditor(
        QStringLiteral("Mask frame"), QStringLiteral("Resize mask"),
        [this](const QSizeF& translation, bool resize) {
            if (editedMask_) {
                moveRedaction(*editedMask_, translation, resize);
            }
        },
        [this] { endTrackDrag(); });
    maskFrame_->paint = [this](QPainter& painter, const QRectF& rect) { paintMaskFrame(painter, rect); };
    maskHandle_->paint = [this](QPainter& painter, const QRectF& rect) { fillCircle(painter, rect, maskColor_); };
    maskBadge_ = mark(QStringLiteral("Mask label"));
    maskBadge_->paint = [this](QPainter& painter, const QRectF& rect) { paintMaskBadge(painter, rect); };

    guides_ = mark(QStringLiteral("Camera guides"));
    guides_->paint = [this](QPainter& painter, const QRectF&) { paintGuides(painter); };

    cameraHandle_ = new CanvasHandle(QAccessible::Graphic, QStringLiteral("Camera bubble"), this);
    cameraHandle_->minimumDistance = kCameraMinimumDistance;
    cameraHandle_->idleCursor = Qt::OpenHandCursor;
    cameraHandle_->dragCursor = Qt::ClosedHandCursor;
    cameraHandle_->setToolTip(QStringLiteral("Drag to move the camera — it snaps to the edges and the middle"));
    cameraHandle_->paint = [this](QPainter& painter, const QRectF& rect) { paintCameraHandle(painter, rect); };
    cameraHandle_->onDrag = [this](const QSizeF& translation) {
        dragCamera(translation, cameraRect_ ? cameraRect_->size() : QSizeF(0, 0));
    };
    cameraHandle_->onDragEnd = [this] { endCameraDrag(); };
    cameraHandle_->onHover = [this](bool isOver) {
        state_.hoveringCamera = isOver;
        cameraHandle_->update();
    };

    markers_ = mark(QStringLiteral("Zoom markers"));
    markers_->paint = [this](QPainter& painter, const QRectF&) { paintMarkers(painter); };

    // Above every other part, so the words being typed are never covered.
    auto* words = new WordsEditor(this);
    words->onFocusOut = [this] { finishTextEditing(); };
    textEditor_ = words;
    textEditor_->setObjectName(QStringLiteral("overlayTextEditor"));
    textEditor_->setAccessibleName(QStringLiteral("Overlay text"));
    textEditor_->setAlignment(Qt::AlignCenter);
    textEditor_->setFrame(false);
    textEditor_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(0, 0, 0, 190);"
                                              " border: 1.5px solid %1; border-radius: 4px; padding: 0 6px; }")
                                   .arg(Theme::accent().name()));
    connect(textEditor_, &QLineEdit::returnPressed, this, [this] { finishTextEditing(); });

    for (QWidget* part : std::initializer_list<QWidget*>{textEditor_, cropFrame_, cropCorners_[0], cropCorners_[1],
                                                         cropCorners_[2], cropCorners_[3], cropBar_, overlayFrame_,
                                                         overlayHandle_, maskFrame_, maskHandle_, cameraHandle_}) {
        part->hide();
    }
}

double CanvasOverlay::scale() const
{
    const double canvasWidth = layout().canvas.width();
    return width() > 0 && canvasWidth > 0 ? width() / canvasWidth : 0;
}

CanvasLayout CanvasOverlay::layout() const
{
    return CanvasGeometry::layout(model_.project());
}

std::optional<QRectF> CanvasOverlay::viewRect(const Redaction& redaction) const
{
    if (!model_.renderContext()) {
        return std::nullopt;
    }
    return CanvasGeometry::viewRect(redaction, model_.project(), model_.renderContext()->state(), model_.currentTime(),
                                    scale());
}

void CanvasOverlay::sync()
{
    const Project& project = model_.project();
    const double s = scale();
    const double t = model_.currentTime();
    const QSizeF shown(width(), height());
    const RenderState render = model_.renderContext() ? model_.renderContext()->state() : RenderState();
    const QRectF screen = CanvasGeometry::scaled(layout().screenRect, s);
    const bool hasArea = s > 0 && height() > 0;

    const bool crop = hasArea && model_.showCrop();
    cropFrame_->setVisible(crop);
    cropBar_->setVisible(crop);
    for (int corner = 0; corner < 4; ++corner) {
        cropCorners_.at(std::size_t(corner))->setVisible(crop);
    }
    if (crop) {
        cropFrame_->place(screen, kCropRingHalfWidth);
        const QRectF placed(cropFrame_->placedRect());
        const QRectF outer =
            placed.adjusted(-kCropRingHalfWidth, -kCropRingHalfWidth, kCropRingHalfWidth, kCropRingHalfWidth);
        const QRectF inner =
            placed.adjusted(kCropRingHalfWidth, kCropRingHalfWidth, -kCropRingHalfWidth, -kCropRingHalfWidth);
        cropFrame_->setMask(QRegion(outer.toAlignedRect()).subtracted(QRegion(inner.toRect())));
        for (int corner = 0; corner < 4; ++corner) {
            cropCorners_.at(std::size_t(corner))->place(handleAt(cropCornerPoint(screen, corner)));
        }
        const QSize bar = cropBar_->sizeHint();
        cropBar_->setGeometry(int(std::round(width() / 2.0 - bar.width() / 2.0)),
                              int(std::round(kCropBarCentreY - bar.height() / 2.0)), bar.width(), bar.height());
    }

    editedOverlay_.reset();
    editedMask_.reset();
    std::optional<QRectF> maskRect;
    if (const auto* selected = std::get_if<OverlaySelection>(&model_.selection()); selected && hasArea) {
        if (const Overlay* overlay = overlayWithID(project, selected->id)) {
            if (!overlay->redaction) {
                // An overlay not on screen at the playhead has nothing to frame.
                if (overlay->isVisible(t)) {
                    editedOverlay_ = overlay->id;
                }
            } else if ((maskRect = CanvasGeometry::viewRect(*overlay->redaction, project, render, t, s))) {
                editedMask_ = overlay->id;
                maskColor_ = findingStatusColor(overlay->redaction->status).value_or(Theme::textSecondary());
                maskRejected_ = overlay->redaction->status == RedactionStatus::rejected;
                maskSymbol_ = symbol(overlay->redaction->kind);
                maskText_ = maskRejected_ ? QStringLiteral("Visible") : overlay->redaction->preview;
            }
        }
    }
    overlayFrame_->setVisible(editedOverlay_.has_value());
    overlayHandle_->setVisible(editedOverlay_.has_value());
    if (editedOverlay_) {
        const QRectF r = overlayWithID(project, *editedOverlay_)->rect.rect();
        const QRectF frame(r.x() * shown.width(), r.y() * shown.height(), r.width() * shown.width(),
                           r.height() * shown.height());
        overlayFrame_->place(frame);
        overlayHandle_->place(handleAt(frame.bottomRight()));
    }
    if (editedText_) {
        if (editedText_ == editedOverlay_) {
            placeTextEditor(*overlayWithID(project, *editedText_));
        } else {
            closeTextEditor();
        }
    }
    maskFrame_->setVisible(editedMask_.has_value());
    maskHandle_->setVisible(editedMask_.has_value());
    maskBadge_->setVisible(editedMask_.has_value());
    if (editedMask_) {
        maskFrame_->place(*maskRect);
        maskHandle_->place(handleAt(maskRect->bottomRight()));
        const double badgeWidth = 2 * kBadgePaddingX + maskSymbolWidth(maskSymbol_) + kBadgeSymbolGap +
                                  Painting::textWidth(badgeFont(), maskText_);
        maskBadge_->place(
            QRectF(maskRect->left(), std::max(maskRect->top() - kBadgeGap, 0.0), badgeWidth, kBadgeHeight));
    }

    cameraRect_.reset();
    if (hasArea && project.camera.show && project.recording && project.recording->cameraFile) {
        cameraRect_ = CanvasGeometry::cameraRect(render, project, model_.canvasSize(), t);
    }
    cameraHandle_->setVisible(cameraRect_.has_value());
    if (cameraRect_) {
        cameraHandle_->place(CanvasGeometry::scaled(*cameraRect_, s));
    }
    guides_->setVisible(cameraRect_.has_value() && (state_.snapMidX || state_.snapMidY));
    guides_->place(QRectF(rect()));

    zoomTargetRect_.reset();
    zoomTargetCenter_.reset();
    if (hasArea && Prefs::value(Prefs::showAutoZoomTarget)) {
        if (const auto target = CanvasGeometry::zoomTarget(render, project, t, shown, s)) {
            zoomTargetRect_ = target->rect;
            zoomTargetCenter_ = target->center;
        }
    }
    focusMarker_.reset();
    if (const auto* selected = std::get_if<ZoomSelection>(&model_.selection()); selected && hasArea) {
        const auto zoom = std::find_if(project.zooms.begin(), project.zooms.end(),
                                       [&](const ZoomSegment& z) { return z.id == selected->id; });
        if (zoom != project.zooms.end()) {
            if (const auto* fixed = std::get_if<FixedFocus>(&zoom->focus)) {
                focusMarker_ = CanvasGeometry::focusPoint(screen, fixed->x, fixed->y);
            }
        }
    }
    markers_->setVisible(zoomTargetRect_.has_value() || focusMarker_.has_value());
    markers_->place(QRectF(rect()));
}

void CanvasOverlay::resizeEvent(QResizeEvent*)
{
    sync();
}

void CanvasOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressPoint_ = event->position();
}

void CanvasOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressPoint_) {
        return;
    }
    const QPointF press = *pressPoint_;
    pressPoint_.reset();
    const QPointF moved = event->position() - press;
    if (std::hypot(moved.x(), moved.y()) <= kTapTolerance) {
        tapCanvas(press);
    }
}

void CanvasOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressPoint_.reset();
    doubleTapCanvas(event->position());
}

void CanvasOverlay::doubleTapCanvas(const QPointF& point)
{
    const RenderState render = model_.renderContext() ? model_.renderContext()->state() : RenderState();
    const std::optional<QUuid> hit = CanvasGeometry::hitOverlay(model_.project(), render, model_.currentTime(), scale(),
                                                                QSizeF(width(), height()), point);
    if (hit) {
        editText(*hit);
    }
}

void CanvasOverlay::editText(const QUuid& id)
{
    const Overlay* overlay = overlayWithID(model_.project(), id);
    if (overlay == nullptr || overlay->kind != Overlay::Kind::text || overlay->redaction ||
        !overlay->isVisible(model_.currentTime())) {
        return;
    }
    if (model_.isPlaying()) {
        model_.pause();
    }
    if (model_.selection() != EditorSelection(OverlaySelection{id})) {
        model_.setSelection(OverlaySelection{id});
    }
    if (editedOverlay_ != id) {
        return;
    }
    editedText_ = id;
    textEditor_->setText(overlay->text);
    placeTextEditor(*overlay);
    textEditor_->show();
    textEditor_->raise();
    textEditor_->setFocus(Qt::MouseFocusReason);
    textEditor_->selectAll();
}

void CanvasOverlay::placeTextEditor(const Overlay& overlay)
{
    const QRectF frame = overlayFrame_->placedRect().translated(overlayFrame_->pos());
    const double canvasHeight = layout().canvas.height();
    const double pixels = std::clamp(overlay.fontSize * canvasHeight / kFontReferenceHeight * scale(),
                                     kTextEditorMinimumPixels, kTextEditorMaximumPixels);
    QFont font = textEditor_->font();
    font.setPixelSize(int(std::round(pixels)));
    font.setWeight(QFont::DemiBold);
    textEditor_->setFont(font);
    const double editorHeight = std::max({kTextEditorMinimumHeight, frame.height(), pixels * 1.6});
    const double editorWidth = std::max(kTextEditorMinimumWidth, frame.width());
    QRectF placed(frame.center().x() - editorWidth / 2, frame.center().y() - editorHeight / 2, editorWidth,
                  editorHeight);
    // Kept on the canvas, so the words being typed stay in sight.
    placed.moveLeft(std::clamp(placed.left(), 0.0, std::max(width() - placed.width(), 0.0)));
    placed.moveTop(std::clamp(placed.top(), 0.0, std::max(height() - placed.height(), 0.0)));
    textEditor_->setGeometry(placed.toAlignedRect());
}

void CanvasOverlay::finishTextEditing()
{
    if (!editedText_) {
        return;
    }
    const QUuid id = *editedText_;
    const QString words = textEditor_->text();
    closeTextEditor();
    const Overlay* overlay = overlayWithID(model_.project(), id);
    if (overlay == nullptr || overlay->text == words) {
        return;
    }
    model_.edit(QStringLiteral("overlay-text"), [&](Project& edited) {
        if (Overlay* target = overlayWithID(edited, id)) {
            target->text = words;
        }
    });
}

void CanvasOverlay::closeTextEditor()
{
    // Cleared first: the editor losing the focus ends its editing again.
    editedText_.reset();
    if (textEditor_->hasFocus()) {
        textEditor_->clearFocus();
    }
    textEditor_->hide();
}

void CanvasOverlay::tapCanvas(const QPointF& point)
{
    const Project& project = model_.project();
    if (const auto* selected = std::get_if<ZoomSelection>(&model_.selection())) {
        const auto zoom = std::find_if(project.zooms.begin(), project.zooms.end(),
                                       [&](const ZoomSegment& z) { return z.id == selected->id; });
        if (zoom != project.zooms.end() && std::holds_alternative<FixedFocus>(zoom->focus)) {
            const QPointF focus = CanvasGeometry::focusAt(CanvasGeometry::scaled(layout().screenRect, scale()), point);
            const QUuid id = selected->id;
            model_.edit(std::nullopt, [&](Project& edited) {
                const auto target = std::find_if(edited.zooms.begin(), edited.zooms.end(),
                                                 [&](const ZoomSegment& z) { return z.id == id; });
                if (target != edited.zooms.end()) {
                    target->focus = FixedFocus{focus.x(), focus.y()};
                }
            });
            return;
        }
    }
    const RenderState render = model_.renderContext() ? model_.renderContext()->state() : RenderState();
    const std::optional<QUuid> hit =
        CanvasGeometry::hitOverlay(project, render, model_.currentTime(), scale(), QSizeF(width(), height()), point);
    if (hit) {
        model_.setSelection(OverlaySelection{*hit});
    } else if (std::holds_alternative<OverlaySelection>(model_.selection())) {
        model_.setSelection(std::monostate{});
    }
}

void CanvasOverlay::abortDrag()
{
    dragAborted_ = true;
    state_.cameraDragStart.reset();
    state_.snapMidX = false;
    state_.snapMidY = false;
    state_.dragStartRect.reset();
    state_.dragStartTrack.reset();
    lastAnchor_.reset();
    lastRect_.reset();
    lastTrack_.reset();
    guides_->hide();
    cameraHandle_->update();
}

void CanvasOverlay::dragCamera(const QSizeF& by, const QSizeF& bubble)
{
    if (dragAborted_) {
        return;
    }
    if (!cameraRect_) {
        abortDrag();
        return;
    }
    const Project& project = model_.project();
    const QPointF current = CanvasGeometry::cameraAnchor(project.camera);
    if (!state_.cameraDragStart) {
        state_.cameraDragStart = current;
        state_.cameraDragKey =
            QStringLiteral("camera-move-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        dragBase_ = QSizeF(0, 0);
        if (model_.isPlaying()) {
            model_.pause();
        }
    } else if (lastAnchor_ && !samePoint(current, *lastAnchor_)) {
        state_.cameraDragStart = current;
        dragBase_ = lastTranslation_;
    }
    lastTranslation_ = by;
    const double s = scale();
    const QSizeF canvas = model_.canvasSize();
    const double m2 = 2 * project.camera.margin * std::min(canvas.width(), canvas.height());
    const QSizeF span(std::max(canvas.width() - m2 - bubble.width(), 1.0),
                      std::max(canvas.height() - m2 - bubble.height(), 1.0));
    const QSizeF translation = by - dragBase_;
    const QPointF anchor =
        CameraDrag::anchor(*state_.cameraDragStart, QSizeF(translation.width() / s, translation.height() / s), span,
                           kCameraSnapPoints / s);
    state_.snapMidX = anchor.x() == 0.5;
    state_.snapMidY = anchor.y() == 0.5;
    lastAnchor_ = anchor;
    const GridPosition cell = CameraDrag::nearestCell(anchor);
    model_.edit(state_.cameraDragKey, [&](Project& edited) {
        edited.camera.anchor = anchor;
        edited.camera.position = cell;
    });
    guides_->setVisible(cameraRect_.has_value() && (state_.snapMidX || state_.snapMidY));
    guides_->update();
    cameraHandle_->update();
}

void CanvasOverlay::endCameraDrag()
{
    const bool aborted = dragAborted_;
    dragAborted_ = false;
    state_.cameraDragStart.reset();
    state_.snapMidX = false;
    state_.snapMidY = false;
    lastAnchor_.reset();
    guides_->hide();
    cameraHandle_->update();
    if (aborted) {
        return;
    }
    const std::optional<QPointF> anchor = model_.project().camera.anchor;
    if (!anchor) {
        return;
    }
    if (const std::optional<GridPosition> cell = CameraDrag::exactCell(*anchor)) {
        model_.edit(state_.cameraDragKey, [&](Project& edited) {
            edited.camera.anchor.reset();
            edited.camera.position = *cell;
        });
    }
}

void CanvasOverlay::dragCrop(int corner, const QSizeF& translation, const QRectF& rect)
{
    if (dragAborted_) {
        return;
    }
    if (!model_.showCrop()) {
        abortDrag();
        return;
    }
    const QRectF current = model_.project().screen.crop.rect();
    if (!state_.dragStartRect) {
        state_.dragStartRect = current;
        dragBase_ = QSizeF(0, 0);
    } else if (lastRect_ && !sameRect(current, *lastRect_)) {
        state_.dragStartRect = current;
        dragBase_ = lastTranslation_;
    }
    lastTranslation_ = translation;
    const std::optional<QRectF> crop =
        CanvasGeometry::croppedRect(*state_.dragStartRect, corner, translation - dragBase_, rect);
    if (!crop) {
        lastRect_ = current;
        return;
    }
    lastRect_ = *crop;
    model_.edit(QStringLiteral("crop"), [&](Project& edited) { edited.screen.crop = CGRectCodable(*crop); });
}

void CanvasOverlay::moveOverlay(const QUuid& id, const QSizeF& translation, bool resize)
{
    if (dragAborted_) {
        return;
    }
    const Overlay* overlay = overlayWithID(model_.project(), id);
    if (overlay == nullptr || overlay->redaction) {
        abortDrag();
        return;
    }
    const QRectF current = overlay->rect.rect();
    if (!state_.dragStartRect) {
        state_.dragStartRect = current;
        dragBase_ = QSizeF(0, 0);
    } else if (lastRect_ && !sameRect(current, *lastRect_)) {
        state_.dragStartRect = current;
        dragBase_ = lastTranslation_;
    }
    lastTranslation_ = translation;
    const QRectF moved = CanvasGeometry::movedOverlayRect(*state_.dragStartRect, translation - dragBase_,
                                                          QSizeF(width(), height()), resize);
    lastRect_ = moved;
    model_.edit(QStringLiteral("overlay-move"), [&](Project& edited) {
        if (Overlay* target = overlayWithID(edited, id)) {
            target->rect = CGRectCodable(moved);
        }
    });
}

void CanvasOverlay::moveRedaction(const QUuid& id, const QSizeF& translation, bool resize)
{
    if (dragAborted_) {
        return;
    }
    const Project& project = model_.project();
    const Overlay* overlay = overlayWithID(project, id);
    if (overlay == nullptr || !overlay->redaction) {
        abortDrag();
        return;
    }
    const std::vector<RedactionKey>& current = overlay->redaction->track;
    if (!state_.dragStartTrack) {
        state_.dragStartTrack = current;
        dragBase_ = QSizeF(0, 0);
    } else if (lastTrack_ && current != *lastTrack_) {
        state_.dragStartTrack = current;
        dragBase_ = lastTranslation_;
    }
    lastTranslation_ = translation;
    const RenderState render = model_.renderContext() ? model_.renderContext()->state() : RenderState();
    const QSizeF units = CanvasGeometry::recordingFractionPoints(project, render, model_.currentTime(), scale());
    const QSizeF shift = translation - dragBase_;
    const std::vector<RedactionKey> track = CanvasGeometry::movedTrack(
        *state_.dragStartTrack, QSizeF(shift.width() / units.width(), shift.height() / units.height()), resize);
    lastTrack_ = track;
    model_.edit(QStringLiteral("redaction-move"), [&](Project& edited) {
        Overlay* target = overlayWithID(edited, id);
        if (target != nullptr && target->redaction && target->redaction->track != track) {
            target->redaction->track = track;
            // A later scan keeps a mask the user reshaped.
            target->redaction->userAdjusted = true;
        }
    });
}

void CanvasOverlay::endRectDrag()
{
    dragAborted_ = false;
    state_.dragStartRect.reset();
    lastRect_.reset();
}

void CanvasOverlay::endTrackDrag()
{
    dragAborted_ = false;
    state_.dragStartTrack.reset();
    lastTrack_.reset();
}

void CanvasOverlay::paintCameraHandle(QPainter& painter, const QRectF& rect) const
{
    if (state_.cameraDragStart) {
        strokeRectInside(painter, rect, dashedPen(whiteAt(0.85), kFrameStroke, 5, 4), kCameraCorner);
    } else if (state_.hoveringCamera) {
        strokeRectInside(painter, rect, QPen(whiteAt(0.85), kFrameStroke), kCameraCorner);
    }
}

void CanvasOverlay::paintGuides(QPainter& painter) const
{
    const QColor guide = canvasYellow(0.85);
    if (state_.snapMidX) {
        painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), guide);
    }
    if (state_.snapMidY) {
        painter.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), guide);
    }
}

void CanvasOverlay::paintMarkers(QPainter& painter) const
{
    if (zoomTargetRect_ && zoomTargetCenter_) {
        strokeRectInside(painter, *zoomTargetRect_, dashedPen(canvasYellow(0.9), kFrameStroke, 6, 4));
        const QRectF box(zoomTargetCenter_->x() - 10, zoomTargetCenter_->y() - 10, 20, 20);
        Symbols::draw(painter, QStringLiteral("plus"), box, 14, QFont::Bold, canvasYellow(1));
    }
    if (focusMarker_) {
        const QRectF box(focusMarker_->x() - 15, focusMarker_->y() - 15, 30, 30);
        // A soft dark rim so the marker reads on light pictures.
        Symbols::drawWithRim(painter, QStringLiteral("scope"), box, canvasSymbolPixels(kFocusMarkHeight), QFont::Medium,
                             canvasYellow(1), QColor::fromRgbF(0, 0, 0, 0.12F));
    }
}

void CanvasOverlay::paintMaskFrame(QPainter& painter, const QRectF& rect) const
{
    painter.fillRect(rect, withOpacity(maskColor_, 0.08));
    strokeRectInside(painter, rect,
                     maskRejected_ ? dashedPen(maskColor_, kFrameStroke, 5, 4) : QPen(maskColor_, kFrameStroke));
}

void CanvasOverlay::paintMaskBadge(QPainter& painter, const QRectF& rect) const
{
    Painting::fillRounded(painter, rect, rect.height() / 2, QColor::fromRgbF(0, 0, 0, 0.7F));
    const QRectF glyph(rect.left() + kBadgePaddingX, rect.top(), maskSymbolWidth(maskSymbol_), rect.height());
    Symbols::draw(painter, maskSymbol_, glyph, canvasSymbolPixels(kBadgePixels), QFont::Medium, Qt::white);
    const QRectF text(glyph.right() + kBadgeSymbolGap, rect.top(),
                      rect.right() - kBadgePaddingX - glyph.right() - kBadgeSymbolGap, rect.height());
    Painting::text(painter, text, badgeFont(), Qt::white, maskText_);
}

} // namespace vorlen
