#include "Editor/Preview/PreviewTransportBar.h"

#include "Core/Document/TimeText.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Preview/PreviewChromeButton.h"
#include "Editor/Preview/PreviewPanel.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace vorlen {

namespace {

constexpr std::array<double, 4> kTransportVideoSpeeds{0.5, 1, 1.5, 2};
constexpr std::array<float, 4> kTransportPreviewSpeeds{0.5F, 1.0F, 1.5F, 2.0F};
constexpr int kSpacing = 10;
// Between the controls once every menu button is down to its glyph and still the row is short of room.
constexpr int kTightSpacing = 6;

// The 40-point round play/pause button.
class TransportPlayButton final : public DesignButton {
public:
    explicit TransportPlayButton(QWidget* parent) : DesignButton(parent) { setFixedSize(40, 40); }

    void setPlaying(bool playing)
    {
        if (playing_ == playing) {
            return;
        }
        playing_ = playing;
        update();
        notifyAccessibleValueChanged(this);
    }
    bool isPlaying() const { return playing_; }
    QString accessibleControlName() const override
    {
        return playing_ ? QStringLiteral("Pause") : QStringLiteral("Play");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        Painting::fillRounded(painter, box, 20, Theme::controlBG());
        Painting::strokeInside(painter, box, 20, Theme::borderStrong());
        Symbols::draw(painter, playing_ ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), box, 15,
                      QFont::Bold, Theme::text());
    }

private:
    bool playing_ = false;
};

PreviewChromeButton* transportMenuButton(QWidget* parent, const QString& name)
{
    auto* button = new PreviewChromeButton(parent, QAccessible::ButtonMenu);
    button->setAccessibleName(name);
    PreviewChromeButton::Look look;
    look.spacing = 6;
    look.padding = 10;
    look.height = 30;
    look.radius = 7;
    look.fill = Theme::panelBG2();
    look.outline = Theme::border();
    look.content = Theme::text();
    button->setLook(look);
    return button;
}

QMenu* transportMenu(QWidget* parent, const QString& title)
{
    auto* menu = new QMenu(title, parent);
    menu->setStyleSheet(QStringLiteral("QMenu { background: #1C1C1F; color: %1; border: 1px solid %2; padding: 4px; }"
                                       " QMenu::item { padding: 4px 20px 4px 24px; border-radius: 4px; }"
                                       " QMenu::item:selected { background: %3; }"
                                       " QMenu::item:disabled { color: %4; }"
                                       " QMenu::separator { height: 1px; background: %2; margin: 4px 6px; }")
                            .arg(Theme::text().name(QColor::HexArgb), Theme::border().name(QColor::HexArgb),
                                 Theme::controlBGHover().name(QColor::HexArgb),
                                 Theme::textSecondary().name(QColor::HexArgb)));
    return menu;
}

// A heading inside a menu: a line of text that cannot be chosen.
void transportMenuHeading(QMenu* menu, const QString& text)
{
    QAction* heading = menu->addAction(text);
    heading->setEnabled(false);
}

QLabel* transportTimeLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setAccessibleName(name);
    label->setFont(Theme::font(14, QFont::Medium, Theme::FontDesign::monospaced));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::text().name(QColor::HexArgb)));
    return label;
}

} // namespace

PreviewTransportBar::PreviewTransportBar(PreviewPanel& panel) : QWidget(&panel), panel_(panel)
{
    setAccessibleName(QStringLiteral("Transport"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(kSpacing);

    lanesButton_ = transportMenuButton(this, QStringLiteral("Timelines"));
    addButton_ = transportMenuButton(this, QStringLiteral("Add"));
    qualityButton_ = transportMenuButton(this, QStringLiteral("Quality"));
    previewButton_ = transportMenuButton(this, QStringLiteral("Preview"));
    // Lowest priority first: the first to fold when room runs short.
    foldable_ = {{qualityButton_, QStringLiteral("gauge.with.dots.needle.50percent"), QStringLiteral("Quality"), true},
                 {previewButton_, QStringLiteral("slider.horizontal.3"), QStringLiteral("Preview"), false},
                 {addButton_, QStringLiteral("plus"), QStringLiteral("Add"), true}};
    fold(0);

    currentTime_ = transportTimeLabel(this, QStringLiteral("Current time"));
    duration_ = transportTimeLabel(this, QStringLiteral("Duration"));
    jumpStart_ = new IconButton(QStringLiteral("backward.end.fill"), 26, {}, this);
    jumpStart_->setAccessibleName(QStringLiteral("Jump to Start"));
    play_ = new TransportPlayButton(this);
    jumpEnd_ = new IconButton(QStringLiteral("forward.end.fill"), 26, {}, this);
    jumpEnd_->setAccessibleName(QStringLiteral("Jump to End"));
    speedBadge_ = new QLabel(this);
    speedBadge_->setAccessibleName(QStringLiteral("Preview speed"));
    speedBadge_->setFont(Theme::font(11, QFont::DemiBold));
    speedBadge_->setToolTip(QStringLiteral("Preview playback only — exports play at the video's own speed. Change it "
                                           "under Preview → Video speed."));
    speedBadge_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px;"
                       " padding: 2px 6px; }")
            .arg(Theme::textSecondary().name(QColor::HexArgb), Theme::panelBG2().name(QColor::HexArgb)));

    row->addWidget(lanesButton_);
    row->addWidget(addButton_);
    row->addStretch();
    for (QWidget* item :
         std::initializer_list<QWidget*>{currentTime_, jumpStart_, play_, jumpEnd_, duration_, speedBadge_}) {
        row->addWidget(item, 0, Qt::AlignVCenter);
    }
    row->addStretch();
    row->addWidget(qualityButton_);
    row->addWidget(previewButton_);
    setObjectName(QStringLiteral("transportBar"));

    buildMenus();
    const auto openMenu = [](PreviewChromeButton* button, QMenu* menu) {
        connect(button, &QAbstractButton::clicked, button,
                [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height() + 2))); });
    };
    openMenu(lanesButton_, lanesMenu_);
    openMenu(addButton_, addMenu_);
    openMenu(qualityButton_, qualityMenu_);
    openMenu(previewButton_, previewMenu_);

    EditorModel& model = panel_.model();
    connect(jumpStart_, &QAbstractButton::clicked, this, [this] { perform(EditorCommand::jumpStart); });
    connect(jumpEnd_, &QAbstractButton::clicked, this, [this] { perform(EditorCommand::jumpEnd); });
    connect(play_, &QAbstractButton::clicked, this, [&model] { model.togglePlay(); });
    connect(&panel_, &PreviewPanel::panelWidthChanged, this, [this] { refreshLanesButton(); });
    connect(&model, &EditorModel::changed, this, [this, &model](EditorModel::Field field) {
        switch (field) {
        case EditorModel::Field::currentTime:
        case EditorModel::Field::duration:
            refreshTimes();
            break;
        case EditorModel::Field::isPlaying:
            refreshPlay();
            break;
        case EditorModel::Field::previewQuality:
            // A new quality is a new render size: build again from the same time.
            model.rebuild(true);
            refreshChecks();
            break;
        case EditorModel::Field::project:
        case EditorModel::Field::visibleLanes:
        case EditorModel::Field::loopInOut:
        case EditorModel::Field::timelineMuted:
        case EditorModel::Field::playbackRate:
            refreshChecks();
            break;
        default:
            break;
        }
    });
    refreshLanesButton();
    refreshTimes();
    refreshPlay();
    refreshChecks();
}

std::vector<PreviewChromeButton::Part> PreviewTransportBar::foldableParts(const Foldable& item, bool folded,
                                                                          bool tight) const
{
    using Part = PreviewChromeButton;
    std::vector<Part::Part> parts;
    if (folded || item.symbolWithText) {
        parts.push_back(Part::symbolPart(item.symbol, 13, QFont::DemiBold));
    }
    if (!folded) {
        parts.push_back(Part::textPart(item.title, 13, QFont::DemiBold));
    }
    if (!tight) {
        parts.push_back(Part::symbolPart(QStringLiteral("chevron.down"), 9, QFont::Bold));
    }
    return parts;
}

std::vector<PreviewChromeButton::Part> PreviewTransportBar::lanesParts(bool tight) const
{
    using Part = PreviewChromeButton;
    std::vector<Part::Part> parts{Part::symbolPart(QStringLiteral("film.stack"), 13, QFont::DemiBold)};
    if (panel_.panelWidth() > 1000 && !tight) {
        parts.push_back(Part::textPart(QStringLiteral("Timelines"), 13, QFont::DemiBold));
    }
    if (!tight) {
        parts.push_back(Part::symbolPart(QStringLiteral("chevron.down"), 9, QFont::Bold));
    }
    return parts;
}

int PreviewTransportBar::widthNeeded(std::size_t folded) const
{
    // What the row's layout would ask for at that fold: the shown controls side by side (the stretches take
    // no spacing), the menu buttons at the width they would take.
    const bool tight = folded > foldable_.size();
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + margins.right();
    int shown = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        QLayoutItem* item = layout()->itemAt(i);
        QWidget* widget = item->widget();
        if (widget == nullptr || widget->isHidden()) {
            continue;
        }
        ++shown;
        const auto foldable = std::find_if(foldable_.begin(), foldable_.end(),
                                           [widget](const Foldable& entry) { return entry.button == widget; });
        if (widget == lanesButton_) {
            width += lanesButton_->widthFor(lanesParts(tight));
        } else if (foldable != foldable_.end()) {
            const bool isFolded = std::size_t(foldable - foldable_.begin()) < folded;
            width += foldable->button->widthFor(foldableParts(*foldable, isFolded, tight));
        } else {
            width += item->minimumSize().width();
        }
    }
    return width + std::max(shown - 1, 0) * (tight ? kTightSpacing : kSpacing);
}

void PreviewTransportBar::fold(std::size_t folded)
{
    folded_ = int(folded);
    const bool tight = folded > foldable_.size();
    for (std::size_t i = 0; i < foldable_.size(); ++i) {
        const Foldable& item = foldable_[i];
        const bool isFolded = i < folded;
        item.button->setParts(foldableParts(item, isFolded, tight));
        item.button->setToolTip(isFolded ? item.title : QString());
    }
    lanesButton_->setParts(lanesParts(tight));
    lanesButton_->setToolTip(lanesButton_->texts().isEmpty() ? QStringLiteral("Timelines") : QString());
    if (auto* row = static_cast<QBoxLayout*>(layout());
        row != nullptr && row->spacing() != (tight ? kTightSpacing : kSpacing)) {
        row->setSpacing(tight ? kTightSpacing : kSpacing);
    }
}

void PreviewTransportBar::fitToWidth()
{
    const std::size_t levels = foldable_.size() + 1;
    const int least = widthNeeded(levels);
    if (least != leastWidth_) {
        leastWidth_ = least;
        updateGeometry();
    }
    std::size_t folded = 0;
    while (folded < levels && widthNeeded(folded) > width()) {
        ++folded;
    }
    fold(folded);
}

QSize PreviewTransportBar::minimumSizeHint() const
{
    return {widthNeeded(foldable_.size() + 1), height()};
}

void PreviewTransportBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToWidth();
}

const std::vector<std::pair<QString, QString>>& PreviewTransportBar::laneItems()
{
    static const std::vector<std::pair<QString, QString>> items{
        {QStringLiteral("Captions"), QStringLiteral("captions")},
        {QStringLiteral("Zoom"), QStringLiteral("zoom")},
        {QStringLiteral("Camera"), QStringLiteral("camera")},
        {QStringLiteral("Keys"), QStringLiteral("keys")},
        {QStringLiteral("Markers"), QStringLiteral("markers")},
        {QStringLiteral("Overlays"), QStringLiteral("overlays")},
        {QStringLiteral("Secret Shield"), QStringLiteral("shield")},
        {QStringLiteral("Audio"), QStringLiteral("audio")},
    };
    return items;
}

std::optional<double> PreviewTransportBar::videoSpeed(const Project& project)
{
    std::set<double> speeds;
    for (const Clip& clip : project.clips) {
        if (!clip.freezeDuration) {
            speeds.insert(std::round(clip.speed * 100) / 100);
        }
    }
    if (speeds.size() != 1) {
        return std::nullopt;
    }
    return *speeds.begin();
}

QString PreviewTransportBar::rateLabel(double rate)
{
    const double whole = std::round(rate);
    const QString number = rate == whole ? QString::number(static_cast<long long>(whole)) : QString::number(rate, 'g');
    return number + QStringLiteral("×");
}

void PreviewTransportBar::buildMenus()
{
    EditorModel& model = panel_.model();

    lanesMenu_ = transportMenu(this, QStringLiteral("Timelines"));
    for (const auto& [label, key] : laneItems()) {
        QAction* action = lanesMenu_->addAction(label);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [&model, key = key](bool on) {
            QSet<QString> lanes = model.visibleLanes();
            if (on) {
                lanes.insert(key);
            } else {
                lanes.remove(key);
            }
            model.setVisibleLanes(lanes);
        });
        laneActions_.emplace_back(key, action);
    }

    addMenu_ = transportMenu(this, QStringLiteral("Add"));
    const auto hook = [this](auto member) {
        return [this, member] {
            if (const auto& action = panel_.actions().*member) {
                action();
            }
        };
    };
    connect(addMenu_->addAction(QStringLiteral("Zoom at Playhead")), &QAction::triggered, this,
            hook(&PreviewActions::addZoomAtPlayhead));
    const std::array<std::pair<QString, Overlay::Kind>, 3> overlays{
        {{QStringLiteral("Text"), Overlay::Kind::text},
         {QStringLiteral("Blur Region"), Overlay::Kind::blur},
         {QStringLiteral("Spotlight"), Overlay::Kind::highlight}}};
    for (const auto& [label, kind] : overlays) {
        connect(addMenu_->addAction(label), &QAction::triggered, this, [this, kind = kind] {
            if (panel_.actions().addOverlay) {
                panel_.actions().addOverlay(kind);
            }
        });
    }
    connect(addMenu_->addAction(QStringLiteral("Marker")), &QAction::triggered, this, hook(&PreviewActions::addMarker));
    connect(addMenu_->addAction(QStringLiteral("Freeze Frame (5s)")), &QAction::triggered, this,
            [this] { perform(EditorCommand::freezeFrame); });
    addMenu_->addSeparator();
    QMenu* scenes = addMenu_->addMenu(QStringLiteral("Camera Scene"));
    scenes->setStyleSheet(addMenu_->styleSheet());
    const std::array<std::pair<QString, CameraScene::Layout>, 4> layouts{
        {{QStringLiteral("Picture in picture"), CameraScene::Layout::pictureInPicture},
         {QStringLiteral("Camera only"), CameraScene::Layout::cameraOnly},
         {QStringLiteral("Screen only"), CameraScene::Layout::screenOnly},
         {QStringLiteral("Side by side"), CameraScene::Layout::sideBySide}}};
    for (const auto& [label, layout] : layouts) {
        connect(scenes->addAction(label), &QAction::triggered, this, [this, layout = layout] {
            if (panel_.actions().setSceneAtPlayhead) {
                panel_.actions().setSceneAtPlayhead(layout);
            }
        });
    }
    addMenu_->addSeparator();
    connect(addMenu_->addAction(QStringLiteral("Media…")), &QAction::triggered, this,
            hook(&PreviewActions::importMediaToTimeline));

    qualityMenu_ = transportMenu(this, QStringLiteral("Quality"));
    transportMenuHeading(qualityMenu_, QStringLiteral("Preview quality"));
    auto* qualities = new QActionGroup(qualityMenu_);
    for (std::size_t i = 0; i < kAllPreviewQualities.size(); ++i) {
        const PreviewQuality quality = kAllPreviewQualities[i];
        QAction* action = qualityMenu_->addAction(rawValue(quality));
        action->setCheckable(true);
        qualities->addAction(action);
        connect(action, &QAction::triggered, this, [&model, quality] { model.setPreviewQuality(quality); });
        qualityActions_.emplace_back(static_cast<int>(quality), action);
    }

    previewMenu_ = transportMenu(this, QStringLiteral("Preview"));
    loopAction_ = previewMenu_->addAction(QStringLiteral("Loop In/Out"));
    loopAction_->setCheckable(true);
    connect(loopAction_, &QAction::triggered, this, [&model](bool on) {
        model.setLoopInOut(on);
        if (on && !model.project().outPoint) {
            model.flash(QStringLiteral("Set an Out point to loop — playback loops from In to Out"));
        }
    });
    muteAction_ = previewMenu_->addAction(QStringLiteral("Mute Preview"));
    muteAction_->setCheckable(true);
    connect(muteAction_, &QAction::triggered, this, [&model](bool on) {
        model.setTimelineMuted(on);
        model.player().setMuted(on);
    });
    previewMenu_->addSeparator();
    transportMenuHeading(previewMenu_, QStringLiteral("Video speed — changes the length"));
    for (const double speed : kTransportVideoSpeeds) {
        QAction* action = previewMenu_->addAction(rateLabel(speed));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, &model, speed](bool on) {
            if (on) {
                model.edit(std::nullopt, [speed](Project& project) { project.setSpeedOfAllClips(speed); });
            }
            // Unchecking does nothing: the item shows whatever the project holds.
            refreshChecks();
        });
        videoSpeedActions_.emplace_back(speed, action);
    }
    previewMenu_->addSeparator();
    transportMenuHeading(previewMenu_, QStringLiteral("Preview playback only"));
    transportMenuHeading(previewMenu_, QStringLiteral("Playback speed"));
    auto* rates = new QActionGroup(previewMenu_);
    for (const float rate : kTransportPreviewSpeeds) {
        QAction* action = previewMenu_->addAction(rateLabel(rate));
        action->setCheckable(true);
        rates->addAction(action);
        connect(action, &QAction::triggered, this, [&model, rate] { model.setPlaybackRate(rate); });
        playbackSpeedActions_.emplace_back(rate, action);
    }
}

void PreviewTransportBar::refreshLanesButton()
{
    fitToWidth();
}

void PreviewTransportBar::refreshTimes()
{
    const EditorModel& model = panel_.model();
    // A label with an accessible name no longer offers its text to assistive technologies: the time goes in
    // the description, so a screen reader says "Current time, 0:12.34".
    for (auto [label, seconds] :
         {std::pair{currentTime_, model.currentTime()}, std::pair{duration_, model.duration()}}) {
        label->setText(formatTime(seconds, true));
        label->setAccessibleDescription(label->text());
    }
    fitToWidth();
}

void PreviewTransportBar::refreshPlay()
{
    static_cast<TransportPlayButton*>(play_)->setPlaying(panel_.model().isPlaying());
}

void PreviewTransportBar::refreshChecks()
{
    const EditorModel& model = panel_.model();
    for (const auto& [key, action] : laneActions_) {
        action->setChecked(model.visibleLanes().contains(key));
    }
    for (const auto& [quality, action] : qualityActions_) {
        action->setChecked(quality == static_cast<int>(model.previewQuality()));
    }
    loopAction_->setChecked(model.loopInOut());
    muteAction_->setChecked(model.timelineMuted());
    const std::optional<double> speed = videoSpeed(model.project());
    for (const auto& [value, action] : videoSpeedActions_) {
        action->setChecked(speed && *speed == value);
    }
    for (const auto& [rate, action] : playbackSpeedActions_) {
        action->setChecked(rate == model.playbackRate());
    }
    const bool badge = model.playbackRate() != 1.0F;
    speedBadge_->setVisible(badge);
    speedBadge_->setText(rateLabel(model.playbackRate()) + QStringLiteral(" preview"));
    fitToWidth();
}

void PreviewTransportBar::perform(EditorCommand command)
{
    if (panel_.actions().perform) {
        panel_.actions().perform(command);
    }
}

} // namespace vorlen
