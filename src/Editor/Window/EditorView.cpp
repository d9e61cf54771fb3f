/*
 * Arranges an editor window's panels around the preview and keeps them, the sheets, the command
 * palette and the status message in step with the model. The constructor builds the widgets;
 * afterwards a change signal picks one update method by field. Sizes are worked out again on
 * resizes and layout requests, where a small window shrinks the timeline and hides side panels
 * without changing the model's flags. The palette and the status message lie outside the layouts,
 * so placeOverlays() has to position them by hand whenever the view or the preview moves.
 */
#include "Editor/Window/EditorView.h"

#include "Design/Editor/PanelFrame.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Window/EditorTopBar.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vorlen {

namespace {

constexpr int kEditorViewGap = 6;
constexpr int kPaletteTop = 70;
// Distance from the view's bottom edge to the message's, used when no visible transport bar is
// found in the preview.
constexpr int kStatusBottom = 350;
constexpr int kStatusFadeMilliseconds = 150;
// Between the status message and the preview's transport bar under it.
constexpr int kStatusAboveTransport = 12;
constexpr int kDismissSide = 22;

// The status message's look; with room on the right for the dismiss button.
QString statusStyle(bool withDismiss)
{
    // The right padding is 14 without the button and 14 + 22 + 4 = 40 with it, so the text ends
    // before the button begins.
    return QStringLiteral("QLabel { color: %1; background: rgba(0, 0, 0, 0.85); border: 1px solid %2;"
                          " border-radius: 15px; padding: 8px %3px 8px 14px; }")
        .arg(Theme::text().name(), Theme::borderStrong().name())
        .arg(withDismiss ? 14 + kDismissSide + 4 : 14);
}

// Makes a panel and puts it in a frame parented to the view. The factory is called without a test,
// so the agent, assets, preview, inspector and timeline factories must all be set; calling an
// empty std::function throws.
PanelFrame* framedPanel(const EditorPanels::PanelFactory& factory, EditorModel& model, QWidget* parent,
                        const char* objectName)
{
    auto* frame = new PanelFrame(factory(model, nullptr), 0, parent);
    frame->setObjectName(QString::fromLatin1(objectName));
    return frame;
}

} // namespace

// Keeps a copy of the panels, because the sheet and palette factories are called long after
// construction. The model is held by reference and must outlive the view.
EditorView::EditorView(EditorModel& model, const EditorPanels& panels, QWidget* parent)
    : QWidget(parent), model_(model), panels_(panels)
{
    setObjectName(QStringLiteral("editorView"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Theme::windowBG());
    setPalette(background);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    topBar_ = new EditorTopBar(model_, panels_, this);
    stack->addWidget(topBar_);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(kEditorViewGap, 0, kEditorViewGap, kEditorViewGap);
    row->setSpacing(kEditorViewGap);
    stack->addLayout(row, 1);

    agent_ = framedPanel(panels_.agent, model_, this, "agentPanel");
    row->addWidget(agent_);
    auto* column = new QVBoxLayout();
    column->setSpacing(kEditorViewGap);
    row->addLayout(column, 1);

    auto* upper = new QHBoxLayout();
    upper->setSpacing(kEditorViewGap);
    column->addLayout(upper, 1);
    assets_ = framedPanel(panels_.assets, model_, this, "assetsPanel");
    preview_ = framedPanel(panels_.preview, model_, this, "previewPanel");
    inspector_ = framedPanel(panels_.inspector, model_, this, "inspectorPanel");
    upper->addWidget(assets_);
    // The preview alone has a stretch factor in this row, so it takes the width that the side
    // panels leave.
    upper->addWidget(preview_, 1);
    upper->addWidget(inspector_);
    timeline_ = framedPanel(panels_.timeline, model_, this, "timelinePanel");
    column->addWidget(timeline_);
    // The transport bar moves with the preview, and the status message with it.
    preview_->installEventFilter(this);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusMessage"));
    status_->setFont(Theme::font(12.5, QFont::Medium));
    status_->setAlignment(Qt::AlignCenter);
    // A long message wraps within the preview instead of running under the side panels.
    status_->setWordWrap(true);
    // Clicks pass through the message to the preview below; updateStatus() lifts this while the
    // opening note is shown.
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
    status_->setStyleSheet(statusStyle(false));
    statusOpacity_ = new QGraphicsOpacityEffect(status_);
    status_->setGraphicsEffect(statusOpacity_);
    statusFade_ = new QPropertyAnimation(statusOpacity_, "opacity", this);
    statusFade_->setDuration(kStatusFadeMilliseconds);
    statusFade_->setEasingCurve(QEasingCurve::OutCubic);
    // Runs after fades in both directions, so it asks the model whether a message is set: the
    // label is hidden after a fade-out but stays after a fade-in.
    connect(statusFade_, &QPropertyAnimation::finished, this, [this] {
        if (!model_.statusMessage()) {
            status_->hide();
        }
    });
    // The opening note stays until put away with this.
    auto* dismiss = new QToolButton(status_);
    dismiss->setObjectName(QStringLiteral("dismissNote"));
    dismiss->setText(QStringLiteral("\u2715"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    dismiss->setCursor(Qt::PointingHandCursor);
    dismiss->setAutoRaise(true);
    dismiss->setFixedSize(kDismissSide, kDismissSide);
    dismiss->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }").arg(Theme::text().name()));
    dismiss->hide();
    connect(dismiss, &QToolButton::clicked, this, [this] { model_.dismissOpeningNote(); });
    dismissNote_ = dismiss;
    status_->hide();

    // Each field leads to the one update that depends on it; the others are ignored. The update
    // methods read the model afresh, so they can be called at any time and more than once.
    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        switch (field) {
        case EditorModel::Field::showAIAgent:
        case EditorModel::Field::showAssets:
        case EditorModel::Field::showInspector:
        case EditorModel::Field::layoutPreset:
            layOut();
            return;
        case EditorModel::Field::showExport:
        case EditorModel::Field::showConnectAgent:
            updateSheets();
            return;
        case EditorModel::Field::showCommandPalette:
            updatePalette();
            return;
        case EditorModel::Field::statusMessage:
            updateStatus();
            return;
        default:
            return;
        }
    });
    // Brings the view in line with flags that were set before it was made, such as a sheet already
    // asked for, since no signal will come for those.
    layOut();
    updateSheets();
    updatePalette();
    updateStatus();
}

EditorView::~EditorView()
{
    // The sheets are children of the window; their close must not reach a model that is going away.
    for (QDialog* sheet : {exportSheet_.data(), connectSheet_.data()}) {
        if (sheet) {
            sheet->disconnect(this);
        }
    }
}

QWidget* EditorView::agentPanel() const
{
    return agent_;
}
QWidget* EditorView::assetsPanel() const
{
    return assets_;
}
QWidget* EditorView::previewPanel() const
{
    return preview_;
}
QWidget* EditorView::inspectorPanel() const
{
    return inspector_;
}
QWidget* EditorView::timelinePanel() const
{
    return timeline_;
}

// The pointers become null when a closed sheet is deleted, so both the pointer and its visibility
// are tested.
bool EditorView::hasOpenSheet() const
{
    return (exportSheet_ && exportSheet_->isVisible()) || (connectSheet_ && connectSheet_->isVisible());
}

// Applies the preset and panel flags. The fixed widths must be set before fitSidePanels(), which
// reads the inspector's width to work out the room left for the preview.
void EditorView::layOut()
{
    int preset = model_.layoutPreset();
    // A preset outside 1 to 5 is laid out as preset 1; the model's own value is left alone.
    if (preset < 1 || preset > 5) {
        preset = 1;
    }
    const bool focusPreview = preset == 3;
    agent_->setVisible(model_.showAIAgent());
    agent_->setFixedWidth(kAgentWidth);
    assets_->setFixedWidth(kAssetsWidth);
    inspector_->setFixedWidth(preset == 4 ? kWideInspectorWidth : kInspectorWidth);
    timeline_->setVisible(!focusPreview);
    fitTimeline();
    fitSidePanels();
}

// Gives the timeline the height its preset wants, or less when the window is too low. With a view
// 800 high, a top bar of 40 and panels that need 300, the room is 800 - 40 - 300 - 12 = 448; a
// larger wanted height is cut to that.
void EditorView::fitTimeline()
{
    const int preset = model_.layoutPreset();
    const int wanted = preset == 2 ? kTallTimelineHeight : preset == 5 ? kCompactTimelineHeight : kTimelineHeight;
    int above = 0;
    for (const QWidget* panel : {assets_, preview_, inspector_}) {
        // isHidden() is used because isVisible() is false for every panel until the window is
        // shown, which would make the panels count as needing no height.
        if (!panel->isHidden()) {
            above = std::max({above, panel->minimumHeight(), panel->minimumSizeHint().height()});
        }
    }
    // The top bar, the panels above, the gap between them and the timeline, and the margin under it.
    const int room = height() - topBar_->height() - above - 2 * kEditorViewGap;
    // The lower bound is itself capped at the wanted height, as std::clamp needs its bounds in
    // order. Below that bound the timeline stops shrinking, even when the room is smaller or
    // negative.
    const int fitted = std::clamp(room, std::min(wanted, kCompactTimelineHeight), wanted);
    // A new fixed height asks for another layout, which comes back here through event(); leaving a
    // fitting height alone ends that round.
    if (timeline_->height() != fitted || timeline_->minimumHeight() != fitted) {
        timeline_->setFixedHeight(fitted);
    }
}

void EditorView::fitSidePanels()
{
    const bool focusPreview = model_.layoutPreset() == 3;
    bool assets = model_.showAssets() && !focusPreview;
    bool inspector = model_.showInspector() && !focusPreview;
    // A narrow window keeps the preview wide enough for its controls: the assets panel gives way first, then
    // the inspector. The flags stay as they are, so the panels come back when the window widens.
    const int previewMinimum = preview_->minimumSizeHint().width();
    // The width shared by assets, preview and inspector. A view 1000 wide without the agent panel
    // gives 1000 - 12 = 988; with it, the agent's width and one more gap go off as well.
    const int row = width() - 2 * kEditorViewGap - (model_.showAIAgent() ? kAgentWidth + kEditorViewGap : 0);
    // Captures by reference, so the second check below already counts the width gained by dropping
    // the assets panel. The inspector therefore goes only if that was not enough.
    const auto previewRoom = [&] {
        return row - (assets ? kAssetsWidth + kEditorViewGap : 0) -
               (inspector ? inspector_->width() + kEditorViewGap : 0);
    };
    if (previewRoom() < previewMinimum) {
        assets = false;
    }
    if (previewRoom() < previewMinimum) {
        inspector = false;
    }
    assets_->setVisible(assets);
    inspector_->setVisible(inspector);
}

// Compares each sheet with its flag and acts only where they differ, so calling it again with
// nothing changed has no effect. An empty factory means the flag opens nothing.
void EditorView::updateSheets()
{
    const auto follow = [this](QPointer<QDialog>& sheet, bool wanted, const EditorPanels::SheetFactory& factory,
                               void (EditorModel::*clear)(bool)) {
        if (wanted && !sheet && factory) {
            sheet = factory(model_, window());
            // Deleting the dialog on close also empties the QPointer, which is what lets a later
            // request make a new sheet.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            // Connected before the sheet opens, so every way of ending the dialog reaches the
            // setter and the flag does not stay on with no sheet to show.
            connect(sheet, &QDialog::finished, this, [this, clear] { (model_.*clear)(false); });
            sheet->open();
        } else if (!wanted && sheet) {
            // The pointer is cleared and the connection cut before the close: closing emits
            // finished, which would otherwise call the setter again and lead back into this
            // method.
            QDialog* closing = sheet;
            sheet.clear();
            closing->disconnect(this);
            closing->close();
        }
    };
    follow(exportSheet_, model_.showExport(), panels_.exportSheet, &EditorModel::setShowExport);
    follow(connectSheet_, model_.showConnectAgent(), panels_.connectAgentSheet, &EditorModel::setShowConnectAgent);
}

void EditorView::updatePalette()
{
    if (model_.showCommandPalette() && !palette_ && panels_.commandPalette) {
        palette_ = panels_.commandPalette(model_, this);
        palette_->show();
        palette_->raise();
        // Raised after the palette, so a status message stays readable where the two overlap.
        status_->raise();
        placeOverlays();
        palette_->setFocus();
    } else if (!model_.showCommandPalette() && palette_) {
        // The flag is often cleared from within the palette's own key handling, so the deletion
        // waits for the event loop. Clearing the pointer at once lets the palette be opened again
        // before the old one is gone.
        palette_->deleteLater();
        palette_.clear();
    }
}

// Starts a fade in or out from the opacity reached so far. A message that arrives when a fade-out
// has come down to 0.4 goes from 0.4 to 1 without a jump.
void EditorView::updateStatus()
{
    const std::optional<QString>& message = model_.statusMessage();
    statusFade_->stop();
    if (message) {
        const bool isNote = model_.showsOpeningNote();
        status_->setText(*message);
        status_->setAccessibleName(*message);
        // The attribute covers child widgets too, so it must be off for the note or its dismiss
        // button would get no clicks.
        status_->setAttribute(Qt::WA_TransparentForMouseEvents, !isNote);
        status_->setStyleSheet(statusStyle(isNote));
        dismissNote_->setVisible(isNote);
        status_->adjustSize();
        placeOverlays();
        // A label that was hidden starts from nothing, whatever opacity the last fade left behind.
        if (!status_->isVisible()) {
            statusOpacity_->setOpacity(0);
        }
        status_->show();
        status_->raise();
        statusFade_->setStartValue(statusOpacity_->opacity());
        statusFade_->setEndValue(1.0);
    } else {
        // The text is left in place while it fades; the finished handler hides the label
        // afterwards.
        statusFade_->setStartValue(statusOpacity_->opacity());
        statusFade_->setEndValue(0.0);
    }
    statusFade_->start();
}

// Centres the palette across the view and sets the status message over the preview. It may run
// before either is shown, as it only computes and sets geometry.
void EditorView::placeOverlays()
{
    if (palette_) {
        const QSize size =
            palette_->sizeHint().isValid() ? palette_->size().expandedTo(palette_->sizeHint()) : palette_->size();
        // A palette 560 wide in a view 1200 wide starts at x = (1200 - 560) / 2 = 320.
        palette_->setGeometry((width() - size.width()) / 2, kPaletteTop, size.width(), size.height());
    }
    QSize statusSize = status_->sizeHint();
    // The message may be as wide as the preview less a gap on each side: 600 gives 588. The lower
    // limit of 1 keeps the width positive in a tiny window.
    const int widest = std::max(1, (preview_->isVisible() ? preview_->width() : width()) - 2 * kEditorViewGap);
    const int oneLine = status_->fontMetrics().horizontalAdvance(status_->text()) + statusSize.width() -
                        status_->contentsRect().width();
    statusSize.setWidth(std::min(std::max(statusSize.width(), oneLine), widest));
    // The height has to follow the final width, since a narrower label wraps onto more lines.
    statusSize.setHeight(status_->heightForWidth(statusSize.width()));
    // The fallback place: in a view 900 high, a message 40 high starts at y = 900 - 350 - 40 =
    // 510.
    QRect place(QPoint((width() - statusSize.width()) / 2, height() - kStatusBottom - statusSize.height()), statusSize);
    // Over the preview, just above its transport bar, so it never hides the play button.
    const auto* transport = preview_->findChild<QWidget*>(QStringLiteral("transportBar"));
    if (preview_->isVisible() && transport != nullptr && transport->isVisible()) {
        const QRect bar(transport->mapTo(this, QPoint(0, 0)), transport->size());
        place.moveBottom(bar.top() - kStatusAboveTransport);
        // Centred over the bar but kept within the view's margins. The inner max keeps the upper
        // bound from falling below the lower one when the message is wider than the view, which
        // std::clamp does not allow.
        place.moveLeft(std::clamp(bar.center().x() - statusSize.width() / 2, kEditorViewGap,
                                  std::max(kEditorViewGap, width() - kEditorViewGap - statusSize.width())));
    }
    status_->setGeometry(place);
    // The position is relative to the label, the button's parent. In a label of 300 by 36 it is x
    // = 300 - 22 - 10 = 268 and y = (36 - 22) / 2 = 7.
    dismissNote_->move(place.width() - kDismissSide - 10, (place.height() - kDismissSide) / 2);
}

// Panels are fitted before the overlays are placed, because the overlays measure the preview. When
// the layout moves the preview later on, eventFilter() places them again.
void EditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTimeline();
    fitSidePanels();
    placeOverlays();
}

bool EditorView::event(QEvent* event)
{
    // The preview's minimum width grows with its time readouts.
    if (event->type() == QEvent::LayoutRequest) {
        fitTimeline();
        fitSidePanels();
    }
    return QWidget::event(event);
}

// Only watches: the event is passed on, so the preview still handles its own moves, resizes and
// shows.
bool EditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == preview_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        placeOverlays();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vorlen
