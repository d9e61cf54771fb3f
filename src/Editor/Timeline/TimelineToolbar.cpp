#include "Editor/Timeline/TimelineToolbar.h"

#include "Core/Input/ShortcutStore.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Timeline/TimelineScale.h"
#include "Platform/Capture/X11Gestures.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>

#include <cmath>
#include <optional>

namespace vorlen {

namespace {

QWidget* toolbarDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setFixedSize(9, 18);
    auto* line = new QWidget(holder);
    line->setGeometry(4, 0, 1, 18);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::border());
    line->setPalette(palette);
    return holder;
}

QString toolbarClock(double seconds)
{
    const auto whole = static_cast<long long>(std::max(seconds, 0.0));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The rounded group behind the zoom control.
class ZoomGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::fillRounded(painter, QRectF(rect()), 7, Theme::panelBG2());
    }
};

QLabel* toolbarLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Glyphs our symbol set draws for names it has no drawing of.
QString toolbarGlyph(const QString& name)
{
    static const QHash<QString, QString> standIns{
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow.counterclockwise")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("arrow.right")},
        {QStringLiteral("cursorarrow"), QStringLiteral("cursorarrow.click")},
        {QStringLiteral("scissors.circle"), QStringLiteral("scissors")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("pause.fill")},
        {QStringLiteral("speaker.slash"), QStringLiteral("speaker.wave.2.fill")},
        {QStringLiteral("film"), QStringLiteral("film.stack")},
        {QStringLiteral("square.grid.3x3.fill"), QStringLiteral("number")},
        {QStringLiteral("link"), QStringLiteral("square.dashed")},
    };
    return Symbols::isKnown(name) ? name : standIns.value(name, name);
}

} // namespace

TimelineToolbar::TimelineToolbar(EditorModel& model, std::function<void()> fit, std::function<void(double)> zoomStep,
                                 QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("timelineToolbar"));
    setAccessibleName(QStringLiteral("Timeline toolbar"));
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(4);
    const auto button = [this, row](const QString& symbol, const QString& help, auto action) {
        auto* made = new IconButton(toolbarGlyph(symbol), 26, help, this);
        connect(made, &IconButton::clicked, this, action);
        row->addWidget(made);
        return made;
    };
    const auto keyed = [this, &button](const QString& symbol, const QString& help, EditorCommand command, auto action) {
        IconButton* made = button(symbol, help, action);
        shortcutHelp_.push_back({made, help, command});
        return made;
    };
    undo_ = keyed(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo"), EditorCommand::undo,
                  [this] { model_.undo(); });
    redo_ = keyed(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo"), EditorCommand::redo,
                  [this] { model_.redo(); });
    row->addWidget(toolbarDivider(this));
    keyed(QStringLiteral("trash"), QStringLiteral("Delete selection"), EditorCommand::deleteSelection,
          [this] { model_.perform(EditorCommand::deleteSelection); });
    keyed(QStringLiteral("scissors"), QStringLiteral("Split at playhead"), EditorCommand::split,
          [this] { model_.perform(EditorCommand::split); });
    row->addWidget(toolbarDivider(this));
    select_ = keyed(QStringLiteral("cursorarrow"), QStringLiteral("Select tool"), EditorCommand::arrowTool,
                    [this] { model_.setTool(TimelineTool::select); });
    blade_ = keyed(QStringLiteral("scissors.circle"), QStringLiteral("Blade tool"), EditorCommand::toggleBlade, [this] {
        model_.setTool(model_.tool() == TimelineTool::blade ? TimelineTool::select : TimelineTool::blade);
    });
    keyed(QStringLiteral("rectangle.split.2x1"), QStringLiteral("Freeze frame"), EditorCommand::freezeFrame,
          [this] { model_.perform(EditorCommand::freezeFrame); });
    row->addWidget(toolbarDivider(this));
    waveforms_ = button(QStringLiteral("waveform"), QStringLiteral("Show waveforms"),
                        [this] { model_.setShowWaveforms(!model_.showWaveforms()); });
    mute_ = button(QStringLiteral("speaker.slash"), QStringLiteral("Mute preview"), [this] {
        model_.setTimelineMuted(!model_.timelineMuted());
        model_.player().setMuted(model_.timelineMuted());
    });
    filmstrips_ = button(QStringLiteral("film"), QStringLiteral("Show filmstrips"),
                         [this] { model_.setShowFilmstrip(!model_.showFilmstrip()); });
    snapping_ = keyed(QStringLiteral("square.grid.3x3.fill"), QStringLiteral("Snapping"), EditorCommand::toggleSnapping,
                      [this] { model_.perform(EditorCommand::toggleSnapping); });
    grouped_ = button(QStringLiteral("link"),
                      QStringLiteral("Grouped editing — zooms, text, scenes and markers move with the clips you trim "
                                     "or delete"),
                      [this] { model_.perform(EditorCommand::toggleGrouped); });
    row->addStretch(1);
    inOut_ = toolbarLabel(Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced), Theme::textSecondary(), this);
    inOut_->setObjectName(QStringLiteral("inOutReadout"));
    row->addWidget(inOut_);
    button(QStringLiteral("rectangle.split.3x1"), QStringLiteral("Layout"),
           [this] { model_.applyLayout(model_.layoutPreset() == 2 ? 1 : 2); });
    keyed(QStringLiteral("arrow.left.and.right.square"), QStringLiteral("Fit timeline"), EditorCommand::fitToView,
          [fit = std::move(fit)] { fit(); });

    auto* group = new ZoomGroup(this);
    group->setFixedHeight(28);
    // Asked once: the server's XInput version does not change while we run.
    static const QString help =
        zoomHelp(QGuiApplication::platformName(), [] { return X11Gestures::serverDeliversPinch(); });
    group->setToolTip(help);
    auto* zoomRow = new QHBoxLayout(group);
    zoomRow->setContentsMargins(8, 0, 8, 0);
    zoomRow->setSpacing(6);
    auto* zoomOut =
        new IconButton(QStringLiteral("minus.magnifyingglass"), 20, QStringLiteral("Zoom timeline out"), group);
    shortcutHelp_.push_back({zoomOut, zoomOut->toolTip(), EditorCommand::zoomTimelineOut});
    connect(zoomOut, &IconButton::clicked, this, [zoomStep] { zoomStep(2.0 / 3.0); });
    zoomRow->addWidget(zoomOut);
    zoom_ = new ThinSlider(std::log2(model_.pixelsPerSecond()), 0, std::log2(TimelineScale::kMaxPixelsPerSecond),
                           std::nullopt, group);
    zoom_->setFixedWidth(90);
    zoom_->setAccessibleName(QStringLiteral("Timeline zoom"));
    connect(zoom_, &ThinSlider::valueEdited, this,
            [this](double value) { model_.setPixelsPerSecond(TimelineScale::clamped(std::exp2(value))); });
    zoomRow->addWidget(zoom_);
    scale_ = toolbarLabel(Theme::font(11.5, QFont::Medium, Theme::FontDesign::monospaced), Theme::text(), group);
    scale_->setFixedWidth(46);
    scale_->setAlignment(Qt::AlignCenter);
    scale_->setObjectName(QStringLiteral("timelineScale"));
    zoomRow->addWidget(scale_);
    auto* zoomIn =
        new IconButton(QStringLiteral("plus.magnifyingglass"), 20, QStringLiteral("Zoom timeline in"), group);
    shortcutHelp_.push_back({zoomIn, zoomIn->toolTip(), EditorCommand::zoomTimelineIn});
    connect(zoomIn, &IconButton::clicked, this, [zoomStep] { zoomStep(1.5); });
    zoomRow->addWidget(zoomIn);
    row->addWidget(group);

    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field != EditorModel::Field::currentTime) {
            refresh();
        }
    });
    connect(&ShortcutStore::notifier(), &ShortcutNotifier::didChange, this, &TimelineToolbar::refreshShortcutHelp);
    refreshShortcutHelp();
    refresh();
}

void TimelineToolbar::refreshShortcutHelp()
{
    for (const ShortcutHelp& help : shortcutHelp_) {
        const std::optional<KeyCombo> combo = ShortcutStore::combo(help.command);
        help.button->setToolTip(combo ? QStringLiteral("%1 (%2)").arg(help.text, combo->display()) : help.text);
    }
}

QString TimelineToolbar::inOutText(const EditorModel& model)
{
    const Project& project = model.project();
    if (!project.inPoint && !project.outPoint) {
        return {};
    }
    const double in = std::max(project.inPoint.value_or(0), 0.0);
    const double out = std::max(project.outPoint.value_or(model.duration()), 0.0);
    return QStringLiteral("In/Out ") + toolbarClock(in) + QStringLiteral("–") + toolbarClock(out);
}

void TimelineToolbar::refresh()
{
    undo_->setEnabled(model_.canUndo());
    redo_->setEnabled(model_.canRedo());
    select_->setActive(model_.tool() == TimelineTool::select);
    blade_->setActive(model_.tool() == TimelineTool::blade);
    waveforms_->setActive(model_.showWaveforms());
    mute_->setActive(model_.timelineMuted());
    mute_->setSymbol(
        toolbarGlyph(model_.timelineMuted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.slash")));
    filmstrips_->setActive(model_.showFilmstrip());
    snapping_->setActive(model_.snapping());
    grouped_->setActive(model_.groupedEditing());
    const QString inOut = inOutText(model_);
    inOut_->setText(inOut);
    inOut_->setVisible(!inOut.isEmpty());
    zoom_->setValue(std::log2(model_.pixelsPerSecond()));
    scale_->setText(QString::asprintf("%.1f%%", model_.pixelsPerSecond()));
}

QString TimelineToolbar::zoomHelp(const QString& platformName, const std::function<bool()>& x11Pinch)
{
    const bool pinch =
        platformName.startsWith(QLatin1String("wayland")) || (platformName == QLatin1String("xcb") && x11Pinch());
    return pinch ? QStringLiteral("Zoom the timeline — or pinch, or Ctrl-scroll over it")
                 : QStringLiteral("Zoom the timeline — or Ctrl-scroll over it");
}

} // namespace vorlen
