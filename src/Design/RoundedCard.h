#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorlen {

// A rounded card: a fill and, when given, a one-pixel border stroked inside its edge.
// Thread: main thread only.
class RoundedCard : public QWidget {
public:
    RoundedCard(QColor fill, double radius, std::optional<QColor> border = std::nullopt, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    double radius_;
    std::optional<QColor> border_;
};

// One symbol drawn at a fixed size in a box of its own, optionally on a rounded tile; the symbol's name is its
// accessible name. Thread: main thread only.
class SymbolTile : public QWidget {
public:
    SymbolTile(QString symbol, double pixels, QColor color, QSize size, std::optional<QColor> tile = std::nullopt,
               double tileRadius = 8, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double pixels_;
    QColor color_;
    std::optional<QColor> tile_;
    double tileRadius_;
};

} // namespace vorlen
