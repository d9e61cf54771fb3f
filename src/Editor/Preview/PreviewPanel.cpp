#include "Editor/Preview/PreviewPanel.h"

#include "Design/AccessibleControl.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Preview/PlayerSurface.h"
#include "Editor/Preview/PreviewArea.h"
#include "Editor/Preview/PreviewFullScreen.h"
#include "Editor/Preview/PreviewToolbar.h"
#include "Editor/Preview/PreviewTransportBar.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace vorlen {

PreviewPanel::PreviewPanel(EditorModel& model, QWidget* parent, std::optional<PreviewActions> actions)
    : QWidget(parent), model_(model), actions_(actions ? std::move(*actions) : PreviewActions::standard(model))
{
    installDesignAccessibility();
    setAccessibleName(QStringLiteral("Preview panel"));
    // The dark editor look for the panel and everything in it that paints the palette.
    QPalette palette = this->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
        palette.setColor(role, Theme::windowBG());
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, Theme::text());
    }
    setPalette(palette);
    setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    toolbar_ = new PreviewToolbar(*this);
    area_ = new PreviewArea(model_, this);
    transport_ = new PreviewTransportBar(*this);
    stack->addWidget(toolbar_);
    stack->addWidget(area_, 1);
    stack->addWidget(transport_);
    area_->surface()->attach(&frames_);
}

PreviewPanel::~PreviewPanel()
{
    // The full-screen window may still take frames from this panel's hub.
    PreviewFullScreen::shared().forget(&frames_);
    area_->surface()->attach(nullptr);
}

void PreviewPanel::setCanvasOverlay(QWidget* overlay)
{
    area_->setCanvasOverlay(overlay);
}

QWidget* PreviewPanel::canvasOverlay() const
{
    return area_->canvasOverlay();
}

QRect PreviewPanel::canvasRect() const
{
    const QRect inArea = area_->canvasRect();
    return inArea.isEmpty() ? QRect() : inArea.translated(area_->pos());
}

PlayerSurface* PreviewPanel::surface() const
{
    return area_->surface();
}

void PreviewPanel::setShowAspect(bool show)
{
    if (showAspect_ == show) {
        return;
    }
    showAspect_ = show;
    emit popoversChanged();
}

void PreviewPanel::setShowCanvas(bool show)
{
    if (showCanvas_ == show) {
        return;
    }
    showCanvas_ = show;
    emit popoversChanged();
}

void PreviewPanel::openFullScreenPreview()
{
    PreviewFullScreen::shared().show(model_, frames_);
}

QSize PreviewPanel::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    if (!isCompact()) {
        size.setWidth(transport_->minimumSizeHint().width());
    }
    return size;
}

void PreviewPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double width = event->size().width();
    if (width != panelWidth_) {
        panelWidth_ = width;
        emit panelWidthChanged(width);
    }
}

} // namespace vorlen
