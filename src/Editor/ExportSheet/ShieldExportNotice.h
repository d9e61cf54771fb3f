#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vorlen {

class EditorModel;
struct Project;

// The Secret Shield card of the export form: findings still wait for review (they are blurred anyway), or the
// recording was never scanned; nothing (no space taken) when there is nothing to say. It follows the model's
// project. The model must outlive the notice. Thread: main thread only.
class ShieldExportNotice : public QWidget {
    Q_OBJECT
public:
    // `onReview` runs from the card's button.
    ShieldExportNotice(EditorModel& model, std::function<void()> onReview, QWidget* parent = nullptr);

    struct Card {
        enum class Kind { review, scan };
        Kind kind = Kind::review;
        QString title;
        QString detail;
        QString button;

        bool operator==(const Card&) const = default;
    };
    // The review card while a pending mask is shown on the timeline; else the scan card for a recording never
    // scanned; else none.
    static std::optional<Card> card(const Project& project);

    const std::optional<Card>& shown() const { return shown_; }
    QPushButton* button() const { return button_; }

signals:
    // shown() changed.
    void cardChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    EditorModel& model_;
    std::optional<Card> shown_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace vorlen
