#pragma once

#include <QColor>
#include <QLabel>
#include <QScrollArea>

#include <optional>

class QVBoxLayout;

namespace vorlen {

class VCard;

// A settings page: a vertically scrolling column of sections, 20 from the sides, with room above the first and
// 24 below the last, filling the page's width. Half-pixel design sizes round to whole pixels (6.5 → 7).
// Thread: main thread only.
class VForm : public QScrollArea {
    Q_OBJECT
public:
    explicit VForm(double spacing = 19.5, QWidget* parent = nullptr);

    // Appends a top-level item (a section or a disclosure group); the page takes ownership.
    void addItem(QWidget* item);

private:
    QVBoxLayout* column_;
};

// The small heading above a card: 11-pixel semibold in the header colour, shown verbatim.
class VHeader : public QLabel {
    Q_OBJECT
public:
    explicit VHeader(const QString& text, QWidget* parent = nullptr);
};

// The footnote under a card: wraps within `maxWidth` and always shows all its lines.
class VFooter : public QLabel {
    Q_OBJECT
public:
    VFooter(const QString& text, double maxWidth = 440, QWidget* parent = nullptr);

    // As wide as allowed, so a left-aligned footnote wraps at `maxWidth` rather than at a guessed width.
    QSize sizeHint() const override;
    // Layouts ask with the width they offer, which may exceed the widest the footnote becomes.
    int heightForWidth(int width) const override;
};

// A rounded card of rows: each row padded `inset` at the sides, a hairline above every shown row but the first
// (hidden rows take no room and get no hairline). No border, no clipping. Thread: main thread only.
class VCard : public QWidget {
    Q_OBJECT
public:
    explicit VCard(QColor background, double inset = 12, QWidget* parent = nullptr);

    // Appends a row; the card takes ownership.
    void addRow(QWidget* row);
    // The hairlines as drawn now: one per shown row after the first, as (x, y, width) rectangles 0.5 high.
    QList<QRectF> separators() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor background_;
    double inset_;
    QList<QWidget*> rows_;
};

// One group of a settings page: an optional heading, a card of rows and an optional footnote, 6.5 apart.
// Thread: main thread only.
class VSection : public QWidget {
    Q_OBJECT
public:
    VSection(std::optional<QString> header, std::optional<QString> footer, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    VCard* card() const { return card_; }

private:
    VCard* card_;
};

} // namespace vorlen
