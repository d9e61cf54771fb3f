#include "Editor/Inspectors/InspectorPanel.h"

#include "Base/ItemByID.h"
#include "Design/DesignButton.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/AudioInspector.h"
#include "Editor/Inspectors/BackgroundInspector.h"
#include "Editor/Inspectors/CameraInspector.h"
#include "Editor/Inspectors/CaptionsInspector.h"
#include "Editor/Inspectors/CursorInspector.h"
#include "Editor/Inspectors/ItemInspectors.h"
#include "Editor/Inspectors/KeystrokesInspector.h"
#include "Editor/Inspectors/MarkersInspector.h"
#include "Editor/Inspectors/RedactionInspector.h"
#include "Editor/Inspectors/ScreenInspector.h"
#include "Editor/Inspectors/SecretShieldInspector.h"
#include "Editor/Inspectors/ZoomInspector.h"
#include "Editor/Model/EditorModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorlen {

namespace {

// One 40 × 40 rail button: the tab's symbol, white on a raised square while active.
class InspectorRailButton : public DesignButton {
public:
    explicit InspectorRailButton(InspectorTab tab) : tab_(tab)
    {
        setText(title(tab));
        setToolTip(title(tab));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }
    void setActive(bool active)
    {
        if (active_ != active) {
            active_ = active;
            update();
        }
    }
    std::optional<bool> accessibleChecked() const override { return active_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (active_ || isHovered()) {
            QPainterPath square;
            square.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(square, active_ ? Theme::controlBGHover() : Theme::controlBG());
        }
        Symbols::draw(painter, symbolName(tab_), QRectF(rect()), 15, QFont::Medium,
                      active_ ? QColor(Qt::white) : Theme::textSecondary());
    }

private:
    InspectorTab tab_;
    bool active_ = false;
};

class InspectorRailLine : public QWidget {
public:
    InspectorRailLine() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::border()); }
};

} // namespace

InspectorPanel::InspectorPanel(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent)
    : QWidget(parent), model_(model), dialogs_(std::move(dialogs))
{
    setAccessibleName(QStringLiteral("Inspector"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* rail = new QWidget;
    rail->setAccessibleName(QStringLiteral("Inspector tabs"));
    rail->setFixedWidth(kRailWidth);
    auto* railColumn = new QVBoxLayout(rail);
    railColumn->setContentsMargins(5, 10, 5, 10);
    railColumn->setSpacing(6);
    for (std::size_t index = 0; index < kAllInspectorTabs.size(); ++index) {
        const InspectorTab tab = kAllInspectorTabs[index];
        auto* button = new InspectorRailButton(tab);
        buttons_[index] = button;
        railColumn->addWidget(button, 0, Qt::AlignHCenter);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { clickTab(tab); });
    }
    railColumn->addStretch(1);
    row->addWidget(rail);
    row->addWidget(new InspectorRailLine);
    contentArea_ = new QWidget;
    auto* stack = new QVBoxLayout(contentArea_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    row->addWidget(contentArea_, 1);

    connect(&model_, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::project || field == EditorModel::Field::selection ||
            field == EditorModel::Field::inspectorTab) {
            showChoice(false);
        }
    });
    showChoice(true);
}

bool InspectorPanel::isTabSelection(const Project& project, const EditorSelection& selection, InspectorTab tab)
{
    if (std::holds_alternative<ZoomSelection>(selection)) {
        return tab == InspectorTab::zoom;
    }
    if (std::holds_alternative<MarkerSelection>(selection)) {
        return tab == InspectorTab::markers;
    }
    if (std::holds_alternative<CaptionSelection>(selection)) {
        return tab == InspectorTab::captions;
    }
    if (const auto* overlay = std::get_if<OverlaySelection>(&selection)) {
        const Overlay* found = itemByID(project.overlays, overlay->id);
        return tab == InspectorTab::shield && found != nullptr && found->redaction.has_value();
    }
    return false;
}

bool InspectorPanel::selectedMarkerExists(const Project& project, const EditorSelection& selection)
{
    const auto* marker = std::get_if<MarkerSelection>(&selection);
    return marker != nullptr && itemByID(project.markers, marker->id) != nullptr;
}

InspectorContent InspectorPanel::chooseContent(const Project& project, const EditorSelection& selection,
                                               InspectorTab tab)
{
    if (const auto* clips = std::get_if<ClipsSelection>(&selection)) {
        if (clips->ids.size() == 1 && itemByID(project.clips, *clips->ids.begin()) != nullptr) {
            return {InspectorContent::Kind::clip, *clips->ids.begin(), tab};
        }
    }
    if (const auto* overlay = std::get_if<OverlaySelection>(&selection)) {
        if (const Overlay* found = itemByID(project.overlays, overlay->id)) {
            return {found->redaction ? InspectorContent::Kind::redaction : InspectorContent::Kind::overlay, overlay->id,
                    tab};
        }
    }
    if (const auto* scene = std::get_if<SceneSelection>(&selection)) {
        if (itemByID(project.scenes, scene->id) != nullptr) {
            return {InspectorContent::Kind::scene, scene->id, tab};
        }
    }
    if (selectedMarkerExists(project, selection)) {
        return {InspectorContent::Kind::tab, QUuid(), InspectorTab::markers};
    }
    return {InspectorContent::Kind::tab, QUuid(), tab};
}

std::optional<InspectorTab> InspectorPanel::activeTab(const Project& project, const EditorSelection& selection,
                                                      InspectorTab tab)
{
    const auto* clips = std::get_if<ClipsSelection>(&selection);
    if (std::holds_alternative<OverlaySelection>(selection) || std::holds_alternative<SceneSelection>(selection) ||
        (clips != nullptr && clips->ids.size() == 1)) {
        return std::nullopt;
    }
    return selectedMarkerExists(project, selection) ? InspectorTab::markers : tab;
}

DesignButton* InspectorPanel::tabButton(InspectorTab tab) const
{
    const auto index = static_cast<std::size_t>(tab);
    return index < buttons_.size() ? buttons_[index] : nullptr;
}

void InspectorPanel::clickTab(InspectorTab tab)
{
    model_.setInspectorTab(tab);
    if (!isTabSelection(model_.project(), model_.selection(), tab)) {
        model_.setSelection(std::monostate{});
    }
}

void InspectorPanel::showChoice(bool force)
{
    const Project& project = model_.project();
    const EditorSelection& selection = model_.selection();
    const auto active = activeTab(project, selection, model_.inspectorTab());
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        static_cast<InspectorRailButton*>(buttons_[index])->setActive(active == kAllInspectorTabs[index]);
    }
    const InspectorContent wanted = chooseContent(project, selection, model_.inspectorTab());
    if (!force && hasContent_ && wanted == content_) {
        return;
    }
    content_ = wanted;
    hasContent_ = true;
    QWidget* old = form_;
    form_ = makeForm(wanted);
    contentArea_->layout()->addWidget(form_);
    if (old != nullptr) {
        old->hide();
        old->deleteLater();
    }
}

QWidget* InspectorPanel::makeForm(const InspectorContent& content)
{
    switch (content.kind) {
    case InspectorContent::Kind::clip:
        return new ClipInspector(model_, content.id);
    case InspectorContent::Kind::redaction:
        return new RedactionInspector(model_, content.id);
    case InspectorContent::Kind::overlay:
        return new OverlayInspector(model_, content.id);
    case InspectorContent::Kind::scene:
        return new SceneInspector(model_, content.id);
    case InspectorContent::Kind::tab:
        break;
    }
    switch (content.tab) {
    case InspectorTab::background:
        return new BackgroundInspector(model_, dialogs_);
    case InspectorTab::screen:
        return new ScreenInspector(model_);
    case InspectorTab::cursor:
        return new CursorInspector(model_);
    case InspectorTab::zoom:
        return new ZoomInspector(model_);
    case InspectorTab::camera:
        return new CameraInspector(model_);
    case InspectorTab::captions:
        return new CaptionsInspector(model_);
    case InspectorTab::audio:
        return new AudioInspector(model_);
    case InspectorTab::keystrokes:
        return new KeystrokesInspector(model_);
    case InspectorTab::markers:
        return new MarkersInspector(model_, dialogs_);
    case InspectorTab::shield:
        return new SecretShieldInspector(model_);
    }
    return new ScreenInspector(model_);
}

} // namespace vorlen
