#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <vector>

namespace vorlen {

// A layout that sets its items side by side at their preferred sizes, left to right, and wraps to a new row when
// the next one would pass the right edge; `spacing` apart within a row and between rows. An item wider than the
// whole width sits alone on its row and overflows it.
// Thread: main thread only.
class ChipFlow : public QLayout {
    Q_OBJECT
public:
    // Offered when nothing proposes a width.
    static constexpr double kDefaultWidth = 280;

    // The top-left corners of items of `sizes` laid out in `width`, and the size they take: the full width by the
    // bottom of the last row. Pure.
    struct Arrangement {
        std::vector<QPointF> positions;
        QSizeF size;
    };
    static Arrangement arrange(const std::vector<QSizeF>& sizes, double width, double spacing);

    explicit ChipFlow(double spacing, QWidget* parent = nullptr);
    ~ChipFlow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> itemSizes() const;

    double spacing_;
    QList<QLayoutItem*> items_;
};

} // namespace vorlen
