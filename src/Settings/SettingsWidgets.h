#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace vorlen {

// A symbol of the kit's glyph set drawn at `pixels` in `color`, centred in a box `width` wide.
// Thread: main thread only.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString name, double pixels, QColor color, int width, QWidget* parent = nullptr);
    void setColor(QColor color);
    void setName(QString name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double pixels_;
    QColor color_;
};

// The bold section title of the Keyboard, Export and Playback panes: 13-pixel bold in "#DDDDDD".
class BoldHeader : public QLabel {
    Q_OBJECT
public:
    explicit BoldHeader(const QString& text, QWidget* parent = nullptr);
};

// A label in the kit's font at `pixels`, `weight` and `color`; wraps when `wraps`.
QLabel* settingsLabel(const QString& text, double pixels, QColor color, bool wraps = false,
                      QFont::Weight weight = QFont::Normal);

// The settings colours of this window beyond the controls' own.
namespace SettingsColors {
QColor windowBG();
QColor sidebarBG();
QColor darkCardBG();
QColor warning();
} // namespace SettingsColors

} // namespace vorlen
