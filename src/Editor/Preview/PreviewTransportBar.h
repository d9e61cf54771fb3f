#pragma once

#include "Core/Document/Project.h"
#include "Core/Input/EditorCommand.h"
#include "Editor/Preview/PreviewChromeButton.h"

#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace vorlen {

class DesignButton;
class IconButton;
class PreviewPanel;

// The strip under the preview, 56 high: lanes menu, add menu, current time, jump to start, play/pause, jump to
// end, duration, the preview-speed badge (only at a speed other than 1), quality menu and preview menu (loop, mute,
// the video speed of every clip, the preview speed). View settings go straight to the model; the project changes
// only through the model's edits and add operations (the video speed is one unlabelled edit).
// Narrower than its controls' text, the bar folds the quality, then the preview, then the add menu button to its
// glyph (the name moves to the tooltip), then drops the menu chevrons and draws the controls closer; its minimum
// width is that of the tightest form, so no text is ever cut.
// Thread: main thread only.
class PreviewTransportBar final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewTransportBar(PreviewPanel& panel);

    // The one speed, rounded to hundredths, of every clip that is not a freeze frame; nothing when they differ or
    // there are none.
    static std::optional<double> videoSpeed(const Project& project);
    // "2×" for a whole number, else the shortest form ("0.5×", "1.5×").
    static QString rateLabel(double rate);
    // The lanes menu's labels and keys, in menu order.
    static const std::vector<std::pair<QString, QString>>& laneItems();

    PreviewChromeButton* lanesButton() const { return lanesButton_; }
    PreviewChromeButton* addButton() const { return addButton_; }
    PreviewChromeButton* qualityButton() const { return qualityButton_; }
    PreviewChromeButton* previewButton() const { return previewButton_; }
    QMenu* lanesMenu() const { return lanesMenu_; }
    QMenu* addMenu() const { return addMenu_; }
    QMenu* qualityMenu() const { return qualityMenu_; }
    QMenu* previewMenu() const { return previewMenu_; }
    QLabel* currentTimeLabel() const { return currentTime_; }
    QLabel* durationLabel() const { return duration_; }
    QLabel* speedBadge() const { return speedBadge_; }
    IconButton* jumpStartButton() const { return jumpStart_; }
    IconButton* jumpEndButton() const { return jumpEnd_; }
    DesignButton* playButton() const { return play_; }
    // How many menu buttons show their glyph alone.
    int foldedButtons() const { return folded_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // A menu button that gives up its text when the bar is short of room.
    struct Foldable {
        PreviewChromeButton* button;
        QString symbol; // the glyph it keeps; also shown before the text when `symbolWithText`
        QString title;
        bool symbolWithText;
    };
    // `tight`: without the menu's chevron.
    std::vector<PreviewChromeButton::Part> foldableParts(const Foldable& item, bool folded, bool tight) const;
    std::vector<PreviewChromeButton::Part> lanesParts(bool tight) const;
    // The width the row needs with the first `folded` foldable buttons folded; one more than there are: all
    // folded, the chevrons dropped and the controls closer together.
    int widthNeeded(std::size_t folded) const;
    void fold(std::size_t folded);
    void fitToWidth();

    void buildMenus();
    void refreshLanesButton();
    void refreshTimes();
    void refreshPlay();
    void refreshChecks();
    void perform(EditorCommand command);

    PreviewPanel& panel_;
    PreviewChromeButton* lanesButton_;
    PreviewChromeButton* addButton_;
    PreviewChromeButton* qualityButton_;
    PreviewChromeButton* previewButton_;
    std::vector<Foldable> foldable_;
    int folded_ = 0;
    int leastWidth_ = 0;
    QMenu* lanesMenu_;
    QMenu* addMenu_;
    QMenu* qualityMenu_;
    QMenu* previewMenu_;
    QLabel* currentTime_;
    QLabel* duration_;
    QLabel* speedBadge_;
    IconButton* jumpStart_;
    DesignButton* play_;
    IconButton* jumpEnd_;
    QAction* loopAction_ = nullptr;
    QAction* muteAction_ = nullptr;
    std::vector<std::pair<QString, QAction*>> laneActions_;
    std::vector<std::pair<double, QAction*>> videoSpeedActions_;
    std::vector<std::pair<float, QAction*>> playbackSpeedActions_;
    std::vector<std::pair<int, QAction*>> qualityActions_;
};

} // namespace vorlen
