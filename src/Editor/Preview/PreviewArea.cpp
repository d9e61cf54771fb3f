/*
 * Places the preview's canvas in a scroll area and centres a build error over it. Nearly
 * everything passes through relayout(), which reads the zoom, canvas size and error from the
 * model, computes the geometry and gives the player surface, poster and overlay one common
 * rectangle. Resizing, showing, a change of screen and the relevant model changes call it again,
 * so it must be repeatable from any earlier state.
 */
#include "Editor/Preview/PreviewArea.h"

#include "Design/Painting.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Preview/PlayerSurface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

// The model's poster frame (the snapshot mode's picture), stretched to the displayed canvas; nothing without one.
class PreviewPosterView final : public QWidget {
public:
    PreviewPosterView(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
    {
        // The poster lies above the player surface, so mouse events are let through as if it were
        // not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (const auto& poster = model_.posterFrame()) {
            QPainter painter(this);
            painter.drawImage(QRectF(rect()), *poster);
        }
    }

private:
    EditorModel& model_;
};

// The build error: red text on a rounded box of black at 80 %, 8 points of padding.
class PreviewErrorNotice final : public QLabel {
public:
    explicit PreviewErrorNotice(QWidget* parent) : QLabel(parent)
    {
        setAccessibleName(QStringLiteral("Build error"));
        setFont(Theme::font(12, QFont::Normal));
        setContentsMargins(8, 8, 8, 8);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::danger());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            Painting::fillRounded(painter, QRectF(rect()), 6, QColor(0, 0, 0, 204));
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

PreviewArea::PreviewArea(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setAccessibleName(QStringLiteral("Preview area"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::windowBG());
    setPalette(palette);
    setMinimumSize(1, 1);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area must not resize its content, because relayout() sets the size of box_
    // itself.
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Window);
    scroll_->viewport()->setBackgroundRole(QPalette::Window);
    box_ = new QWidget;
    box_->setAutoFillBackground(false);
    surface_ = new PlayerSurface(box_);
    poster_ = new PreviewPosterView(model_, box_);
    // The scroll area takes ownership of box_, and with it of the surface and poster inside.
    scroll_->setWidget(box_);

    // A child of the area and not of box_, so the message stays centred while the canvas scrolls.
    notice_ = new PreviewErrorNotice(this);
    notice_->hide();

    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        switch (field) {
        case EditorModel::Field::project:
        case EditorModel::Field::previewZoom:
        case EditorModel::Field::buildError:
            relayout();
            break;
        // A new poster does not affect the geometry, so showing or hiding it and repainting is
        // enough.
        case EditorModel::Field::posterFrame:
            poster_->setVisible(model_.posterFrame().has_value());
            poster_->update();
            break;
        default:
            break;
        }
    });
    relayout();
}

// Takes ownership of the overlay and deletes the one before; null just removes it. The early
// return keeps the current overlay from being deleted when it is passed again.
void PreviewArea::setCanvasOverlay(QWidget* overlay)
{
    if (overlay_ == overlay) {
        return;
    }
    if (overlay_) {
        delete overlay_.data();
    }
    overlay_ = overlay;
    if (overlay_) {
        overlay_->setParent(box_);
        overlay_->show();
    }
    relayout();
}

// Mapped through the scrolled content, so the result follows the scroll position and can reach
// outside the area when zoomed in.
QRect PreviewArea::canvasRect() const
{
    if (!geometry_.isDrawable()) {
        return {};
    }
    return QRect(surface_->mapTo(this, QPoint(0, 0)), surface_->size());
}

// Device pixels per logical point: the test value wins, then the window's screen, then the primary
// screen, and 2 when there is none.
double PreviewArea::backingFactor() const
{
    if (backingForTesting_) {
        return *backingForTesting_;
    }
    // The screen showing the window, so 100 % stays one device pixel per canvas pixel on every screen.
    if (const QScreen* shown = screen()) {
        return shown->devicePixelRatio();
    }
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        return primary->devicePixelRatio();
    }
    return 2;
}

void PreviewArea::setBackingFactorForTesting(std::optional<double> factor)
{
    backingForTesting_ = factor;
    relayout();
}

// The order matters: the geometry decides the displayed size, that decides the size of box_, and
// the canvas is centred in the result.
void PreviewArea::relayout()
{
    const double backing = backingFactor();
    const std::optional<double> zoom = model_.previewZoom();
    geometry_ = PreviewGeometry::compute(model_.canvasSize(), QSizeF(size()), backing, zoom);
    if (const auto fit = geometry_.fitZoom(backing)) {
        model_.setPreviewFitScale(*fit);
    }

    scroll_->setGeometry(rect());
    // Without a zoom the canvas is fitted to the area, so bars are kept off and cannot take room
    // from it.
    const Qt::ScrollBarPolicy bars = zoom ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    scroll_->setHorizontalScrollBarPolicy(bars);
    scroll_->setVerticalScrollBarPolicy(bars);

    QSize displayed(0, 0);
    if (geometry_.isDrawable()) {
        // Sides far beyond any screen are held where QWidget can still size them.
        const auto side = [](double value) { return int(std::lround(std::min(value, 100000.0))); };
        // A side of 0.3 would round to 0 and make the size empty, hiding a drawable canvas; it is
        // held at 1.
        displayed = QSize(std::max(1, side(geometry_.displayedSize.width())),
                          std::max(1, side(geometry_.displayedSize.height())));
    }
    // The viewport is measured as if no bars were shown, so the result does not depend on the
    // bars' present state. A 600 × 300 canvas in a room of 800 × 600 gives a box of 800 × 600 with
    // the canvas at (100, 150).
    const QSize room = zoom ? scroll_->maximumViewportSize() : size();
    const QSize box(std::max(displayed.width(), room.width()), std::max(displayed.height(), room.height()));
    box_->resize(box);
    const QRect canvas(QPoint((box.width() - displayed.width()) / 2, (box.height() - displayed.height()) / 2),
                       displayed);
    const bool drawable = !displayed.isEmpty();
    surface_->setGeometry(canvas);
    surface_->setVisible(drawable);
    poster_->setGeometry(canvas);
    poster_->setVisible(drawable && model_.posterFrame().has_value());
    // Raised before the overlay is, which leaves the stacking as surface, poster, overlay.
    poster_->raise();
    if (overlay_) {
        overlay_->setGeometry(canvas);
        overlay_->setVisible(drawable);
        overlay_->raise();
    }

    if (const auto& error = model_.buildError()) {
        notice_->setText(*error);
        // One line when it fits, else wrapped to the room; the 8-point padding on both sides is the label's.
        const int natural = int(std::ceil(QFontMetricsF(notice_->font()).horizontalAdvance(*error))) + 2 * 8 + 2;
        // Leaves 20 at either side but never drops below 120: a width of 800 gives 760, a width of
        // 140 gives 120.
        const int room = std::max(120, width() - 40);
        notice_->setWordWrap(natural > room);
        // The fixed size from an earlier message is both minimum and maximum; both are released
        // before the new text is sized.
        notice_->setMinimumSize(0, 0);
        notice_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (natural > room) {
            notice_->setFixedSize(room, notice_->heightForWidth(room));
        } else {
            notice_->setFixedSize(notice_->sizeHint());
        }
        // Centring needs the final size, so it follows the sizing above.
        notice_->move((width() - notice_->width()) / 2, (height() - notice_->height()) / 2);
        notice_->show();
        notice_->raise();
    } else {
        notice_->hide();
    }
}

// The widget already has its new size when this event arrives, so relayout() can read size()
// directly.
void PreviewArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool PreviewArea::event(QEvent* event)
{
    // The base class handles the event first and its answer is returned unchanged; the new layout
    // is an addition.
    const bool handled = QWidget::event(event);
    // Moved to a screen of another pixel density: 100 % and the fit zoom change with it.
    if (event->type() == QEvent::ScreenChangeInternal) {
        relayout();
    }
    return handled;
}

// The window's screen can differ from the one assumed at construction, so the pixel density is
// read again on showing.
void PreviewArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    relayout();
}

} // namespace vorlen
