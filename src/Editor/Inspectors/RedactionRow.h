#pragma once

#include "Core/Document/Overlay.h"
#include "Design/DesignButton.h"

#include <QString>

#include <optional>

namespace vorlen {

class EditorModel;

// The card of one finding in the shield tab: its picture (press and hold the eye to peek at the unmasked frame),
// kind, timeline position, masked text and the two review buttons. A click on the card selects the mask and moves
// the playhead onto it; a review press is one undo step, and pressing the lit button again takes the finding back
// to review. The row reads the model on every paint; the list makes it again when the project changes.
// The model must outlive the row. Thread: main thread only.
class RedactionRow : public DesignButton {
    Q_OBJECT
public:
    RedactionRow(EditorModel& model, Overlay overlay, QWidget* parent = nullptr);

    static constexpr double kSeekOffset = 0.05;

    const Overlay& overlay() const { return overlay_; }
    // Shows `overlay` (the same mask as it now is) and lays the row out again for the model's pictures.
    void setOverlay(Overlay overlay);
    // Timeline second where the finding is first shown; none when cut away everywhere.
    std::optional<double> timelineStart() const;
    bool isSelected() const;
    bool isRevealed() const { return reveal_; }
    // "API key / token · Stripe": the kind's title, then the label when there is one.
    static QString title(const Redaction& redaction);

    // Selects the mask and, when it is on the timeline, seeks to 0.05 s past its first appearance.
    void jump();
    // The review button for `status`: sets it, or `pending` when it is already set.
    void review(RedactionStatus status);

    DesignButton* timeButton() const { return time_; }
    DesignButton* acceptButton() const { return accept_; }
    DesignButton* allowButton() const { return allow_; }
    // Null while there is no picture or the finding is allowed.
    DesignButton* peekButton() const;

    QSize sizeHint() const override;
    std::optional<bool> accessibleChecked() const override { return isSelected(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class RedactionPeekButton;
    void setReveal(bool reveal);
    bool hasThumbnail() const;
    double thumbnailHeight() const;
    void place();

    EditorModel& model_;
    Overlay overlay_;
    bool reveal_ = false;
    DesignButton* peek_ = nullptr;
    DesignButton* time_ = nullptr;
    DesignButton* accept_ = nullptr;
    DesignButton* allow_ = nullptr;
};

} // namespace vorlen
