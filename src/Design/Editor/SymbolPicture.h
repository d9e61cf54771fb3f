#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace vorlen {

// A square of `side` pixels showing one symbol at `pixels` in `color`, drawn once at twice the size so it stays
// sharp on high-density screens. Shows nothing until a symbol is set. Thread: main thread only.
class SymbolPicture : public QLabel {
    Q_OBJECT
public:
    SymbolPicture(int side, double pixels, QColor color, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);

private:
    int side_;
    double pixels_;
    QColor color_;
};

} // namespace vorlen
