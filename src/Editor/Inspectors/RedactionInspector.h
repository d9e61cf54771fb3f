#pragma once

#include "Core/Document/PlacedClip.h"
#include "Editor/Inspectors/InspectorForm.h"

#include <QUuid>

#include <vector>

class QBoxLayout;
class QLabel;

namespace vorlen {

class ValueSlider;

// The form of one mask of the secret shield (a finding or a mask made by hand): what it hides and its picture,
// the review choice, the look and the blur's strength (a drag is one undo step, "redaction-strength"), where it
// is on the timeline with a jump to each place, its recording span, and deletion. The box itself is moved and
// resized on the preview. The form finds its mask by id on every refresh and shows nothing once it is gone;
// every control edits the mask as it is at that moment. The model must outlive the form.
// Thread: main thread only.
class RedactionInspector : public InspectorForm {
    Q_OBJECT
public:
    RedactionInspector(EditorModel& model, QUuid id, QWidget* parent = nullptr);

    static constexpr double kMinStrength = 24;
    static constexpr double kMaxStrength = 96;
    static constexpr double kRangeSeekOffset = 0.02;

    // "The mask follows the text as it moves (3 keyframes). Drag the box to shift it.", or the note of a mask
    // made by hand.
    static QString note(const Redaction& redaction);
    // "Recording 1.50 – 3.25 s".
    static QString recordingText(const Redaction& redaction);

    // Removes the mask as one undo step and clears the selection.
    void deleteMask();

    ValueSlider* strengthSlider() const { return strength_; }
    const std::vector<DesignButton*>& rangeButtons() const { return rangeButtons_; }
    QLabel* noteLabel() const { return note_; }
    QLabel* cutLabel() const { return cut_; }
    QWidget* pictureView() const { return picture_; }
    bool isShowingMask() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The mask's kind, title and text; then the section of its places on the timeline. Each refreshes itself.
    void addHeadline(QBoxLayout* layout);
    void addTimingSection();
    const Overlay* overlay() const;
    // The mask's redaction; null once the mask is gone.
    const Redaction* redaction() const;
    void rebuildRanges(const std::vector<TimeRange>& ranges);

    QUuid id_;
    QWidget* first_ = nullptr;
    QWidget* timing_ = nullptr;
    QWidget* picture_ = nullptr;
    ValueSlider* strength_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* cut_ = nullptr;
    QBoxLayout* rangeList_ = nullptr;
    std::vector<DesignButton*> rangeButtons_;
    std::vector<TimeRange> shownRanges_;
};

} // namespace vorlen
