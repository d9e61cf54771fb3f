#pragma once

#include "Design/DesignButton.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace vorlen {

// The glyphs of the preview's chrome that the shared symbol set lacks (magnifiers, canvas shapes, crop, transport
// ends, …), drawn from our own paths; every other name goes to Symbols.
// Thread: main thread (painting).
namespace PreviewGlyphs {

void draw(QPainter& painter, const QString& name, const QRectF& box, double pixels, QFont::Weight weight,
          const QColor& color);
// The width and height the glyph takes at `pixels`.
QSizeF size(const QString& name, double pixels);
bool isKnown(const QString& name);

} // namespace PreviewGlyphs

// A square icon-only button of the preview (the look of the kit's IconButton) drawing a preview glyph; `help` is
// its tooltip. Its accessible name is the widget's accessibleName, else the help, else the symbol name. Clicking emits
// clicked(). Thread: main thread only.
class PreviewIconButton final : public DesignButton {
    Q_OBJECT
public:
    PreviewIconButton(QString symbol, double size, QString help = {}, QWidget* parent = nullptr);

    void setSymbol(QString symbol);
    const QString& symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QString accessibleControlName() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double size_;
};

// A glyph shown as a fixed-size picture (no interaction), centred, in `color` (the secondary text colour when
// absent).
// Thread: main thread only.
class PreviewGlyphLabel final : public QWidget {
    Q_OBJECT
public:
    PreviewGlyphLabel(QString symbol, double pixels, QSize size, QWidget* parent = nullptr,
                      std::optional<QColor> color = std::nullopt);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double pixels_;
    std::optional<QColor> color_;
};

} // namespace vorlen
