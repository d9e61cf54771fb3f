#include "Editor/Inspectors/ColorPanelBridge.h"

#include <QColorDialog>

namespace vorlen {

ColorPanelBridge& ColorPanelBridge::shared()
{
    static ColorPanelBridge* bridge = new ColorPanelBridge;
    return *bridge;
}

void ColorPanelBridge::open(const QColor& color, std::function<void(const QColor&)> onChange)
{
    onChange_ = std::move(onChange);
    if (panel_ == nullptr) {
        // Top-level and parentless: it outlives the window that opened it, and the application deletes it last.
        panel_ = new QColorDialog;
        panel_->setOption(QColorDialog::NoButtons);
        panel_->setOption(QColorDialog::DontUseNativeDialog);
        panel_->setWindowTitle(QStringLiteral("Colors"));
        panel_->setAccessibleName(QStringLiteral("Colors"));
        panel_->setModal(false);
        connect(panel_, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) { changed(picked); });
    }
    panel_->setOption(QColorDialog::ShowAlphaChannel, false);
    {
        const QSignalBlocker quiet(panel_);
        panel_->setCurrentColor(color);
    }
    panel_->show();
    panel_->raise();
}

void ColorPanelBridge::changed(const QColor& color)
{
    if (onChange_) {
        onChange_(color);
    }
}

} // namespace vorlen
