#pragma once

#include "Recorder/CapturePanel.h"

#include <QImage>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include <functional>
#include <optional>

namespace vorlen {

// The card of a toast: a thumbnail with the file's name and what happened to it, or a symbol with a title and a
// subtitle. A click on the card (not on the clear margin around it) runs onClick.
// Thread: main thread only.
class ToastCard final : public CapturePanel {
    Q_OBJECT
public:
    ToastCard(QImage image, QString title, QString subtitle, QString symbol);

    bool hasImage() const { return !image_.isNull(); }
    const QString& title() const { return title_; }
    const QString& subtitle() const { return subtitle_; }
    // A line under the subtitle of an image card; the card grows to hold it.
    void setNote(const QString& note);
    const QString& note() const { return note_; }
    // The card inside the panel.
    QRectF cardRect() const;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage image_;
    QString title_;
    QString subtitle_;
    QString symbol_;
    QString note_;
};

// The one toast that confirms a screenshot action in the bottom-right corner of the screen under the pointer and
// goes by itself: 5 seconds for a screenshot, 3 for a message. A new toast replaces the one on screen at once.
//
//   hidden ──show──▶ shown ──timeout, click, hide()──▶ fading (0.2 s) ──▶ closed
//                      └──show──▶ old panel closed at once, new one shown
//
// Thread: main thread only.
class CaptureToast final : public QObject {
    Q_OBJECT
public:
    CaptureToast() = default;
    ~CaptureToast() override;

    // The image toast; a click runs onEdit with the image it returns from editImage (or the toast's own image) and
    // the saved file. A second line of `subtitle` is the card's note.
    void showImage(const QImage& image, double scale, const std::optional<QString>& path, const QString& subtitle);
    // The message toast; a click only hides it.
    void showMessage(const QString& title, const QString& subtitle, const QString& symbol);
    // Fades the toast out and closes it.
    void hide();

    // The still a click on an image toast opens: the screenshot as captured, before styling; null: the toast's.
    std::function<QImage()> editImage;
    std::function<void(const QImage& image, const std::optional<QString>& path)> onEdit;

    // The toast on screen; null when none.
    ToastCard* card() const { return panel_.data(); }

    // The panel's top-left corner (Qt's screen coordinates) for a panel of `size` on a screen whose free area is
    // `available`: 4 points past its right and bottom edges, so the card sits 20 points from them.
    static QPoint position(const QRect& available, const QSize& size);

private:
    void show(ToastCard* card, int milliseconds);

    QPointer<ToastCard> panel_;
    QTimer hideWork_;
};

} // namespace vorlen
