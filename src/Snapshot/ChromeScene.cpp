#include "Snapshot/ChromeScene.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace vorlen {

ChromeScene::ChromeScene(Backdrop backdrop, int spacing) : backdrop_(std::move(backdrop)), spacing_(spacing) {}

ChromeScene::~ChromeScene()
{
    // The windows read their models until they are gone, so they go first.
    std::vector<QWidget*> all = windows_;
    all.insert(all.end(), placed_.begin(), placed_.end());
    for (QWidget* window : all) {
        if (window->parent() == this) {
            delete window;
        }
    }
}

void ChromeScene::addWindow(QWidget* window, std::shared_ptr<void> owner)
{
    windows_.push_back(window);
    owners_.push_back(std::move(owner));
}

void ChromeScene::addPlacedWindow(QWidget* window, std::shared_ptr<void> owner)
{
    placed_.push_back(window);
    owners_.push_back(std::move(owner));
}

ChromeScene::Backdrop ChromeScene::color(const char* hex)
{
    const QColor fill(QString::fromLatin1(hex));
    return [fill](QPainter& painter, const QRect& bounds) { painter.fillRect(bounds, fill); };
}

ChromeScene::Backdrop ChromeScene::gradient(const char* fromHex, const char* toHex)
{
    const QColor from(QString::fromLatin1(fromHex));
    const QColor to(QString::fromLatin1(toHex));
    return [from, to](QPainter& painter, const QRect& bounds) {
        QLinearGradient fill(bounds.topLeft(), bounds.bottomRight());
        fill.setColorAt(0, from);
        fill.setColorAt(1, to);
        painter.fillRect(bounds, fill);
    };
}

namespace {

// Drawn without the window's background, so the shadows and rounded corners of translucent panels fall on the
// backdrop as they do on the desktop.
QPixmap pictureOf(QWidget& window)
{
    window.ensurePolished();
    if (window.size().isEmpty()) {
        window.adjustSize();
    }
    QPixmap picture(window.size());
    picture.fill(Qt::transparent);
    window.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

void ChromeScene::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    backdrop_(painter, rect());
    std::vector<QPixmap> pictures;
    int height = 0;
    for (QWidget* window : windows_) {
        pictures.push_back(pictureOf(*window));
        height += pictures.back().height();
    }
    height += spacing_ * static_cast<int>(pictures.size() > 0 ? pictures.size() - 1 : 0);
    int y = (this->height() - height) / 2;
    for (const QPixmap& picture : pictures) {
        painter.drawPixmap((width() - picture.width()) / 2, y, picture);
        y += picture.height() + spacing_;
    }
    // Placed windows keep their places relative to the first, which stands at the scene's origin.
    const QPoint origin = placed_.empty() ? QPoint() : placed_.front()->pos();
    for (QWidget* window : placed_) {
        painter.drawPixmap(window->pos() - origin, pictureOf(*window));
    }
}

} // namespace vorlen
