#include "Editor/Inspectors/ZoomInspector.h"

#include "Base/ItemByID.h"
#include "Core/Document/AutoZoomSettings.h"
#include "Core/Document/TimeText.h"
#include "Core/Settings/PrefsDefaults.h"
#include "Design/ColorText.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/MenuPopUp.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorEdits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace vorlen {

ZoomInspector::ZoomInspector(EditorModel& model, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Zoom"), EditorEdits::resetAutoZoom, parent)
{
    const QPointer<EditorModel> owner(&model);
    QVBoxLayout* automatic = addSection(QStringLiteral("Auto Zoom"));
    addToggle(
        automatic, QStringLiteral("Enable"), QStringLiteral("Zooms in on clicks automatically."),
        [owner] { return owner && owner->project().autoZoom.enabled; },
        [owner](bool enabled) {
            if (owner) {
                const RecordingEvents& events = owner->events();
                owner->edit(std::nullopt, [&](Project& project) {
                    EditorEdits::setAutoZoomEnabled(project, enabled, events, readAutoZoomPreferences());
                });
            }
        });
    addSlider(
        automatic, QStringLiteral("Zoom"), 1.05, 3.0, [](double v) { return InspectorText::formatted("%.1fx", v); },
        1.5, [owner] { return owner ? owner->project().autoZoom.intensity : 1.5; },
        [owner](double intensity) {
            if (owner) {
                owner->edit(QStringLiteral("autozoom-int"),
                            [intensity](Project& project) { EditorEdits::setAutoZoomIntensity(project, intensity); });
            }
        });
    ValueSlider* camera = addSlider(
        automatic, QStringLiteral("Camera"), 0.5, 2.0, [](double v) { return InspectorText::formatted("%.1fx", v); },
        1.0, QStringLiteral("autoZoom.cameraScale"), [](auto& p) -> auto& { return p.autoZoom.cameraScale; });
    camera->setToolTip(QStringLiteral("Webcam size while zoomed in"));
    addToggle(
        automatic, QStringLiteral("Keep Zoomed In"),
        QStringLiteral("Pans between nearby clicks instead of zooming out and back in."),
        [owner] { return owner && owner->project().autoZoom.keepZoomedIn; },
        [owner](bool keep) {
            if (owner) {
                const RecordingEvents& events = owner->events();
                owner->edit(std::nullopt, [&](Project& project) {
                    EditorEdits::setKeepZoomedIn(project, keep, events, readAutoZoomPreferences());
                });
            }
        });
    addEnumPicker<ZoomMotion>(
        automatic, QStringLiteral("Motion"),
        nameOptions(new IconPicker({{int(ZoomMotion::stable), QStringLiteral("scope")},
                                    {int(ZoomMotion::fluid), QStringLiteral("water.waves")},
                                    {int(ZoomMotion::bouncy), QStringLiteral("bolt.fill")}},
                                   {}),
                    {title(ZoomMotion::stable), title(ZoomMotion::fluid), title(ZoomMotion::bouncy)}),
        QStringLiteral("autoZoom.motion"), [](auto& p) -> auto& { return p.autoZoom.motion; });
    QLabel* motionText = addNote(automatic, {}, 11.5, Theme::textSecondary());
    addDivider();

    QVBoxLayout* clips = addSection(QStringLiteral("Zoom clips"));
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(rowTitle(QStringLiteral("Count")));
    countRow->addStretch(1);
    auto* count = new QLabel;
    count->setFont(Theme::font(12.5, QFont::DemiBold, Theme::FontDesign::monospaced));
    count->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::text().name(QColor::HexArgb)));
    count->setAccessibleName(QStringLiteral("Zoom count"));
    countRow->addWidget(count);
    auto* more = new IconButton(QStringLiteral("ellipsis"), 24, QStringLiteral("Zoom actions"));
    connect(more, &QAbstractButton::clicked, this, [this, more] {
        auto* menu = new QMenu(more);
        menu->addAction(QStringLiteral("Regenerate from clicks"), this, [this] { regenerate(); });
        menu->addAction(QStringLiteral("Remove all zooms"), this, [this] { removeAll(); });
        popUp(*menu, more->mapToGlobal(QPoint(0, more->height())));
    });
    countRow->addWidget(more);
    clips->addLayout(countRow);
    DesignButton* add = addWideButton(clips, QStringLiteral("Add zoom at playhead"), QStringLiteral("plus"), 32);
    connect(add, &QAbstractButton::clicked, this, [owner] {
        if (owner) {
            owner->zooms().addZoom(owner->currentTime(), std::nullopt);
        }
    });

    segmentBlock_ = new QWidget;
    auto* segmentColumn = new QVBoxLayout(segmentBlock_);
    segmentColumn->setContentsMargins(0, 0, 0, 0);
    segmentColumn->setSpacing(0);
    segmentColumn->addWidget(new InspectorDivider);
    addBlock(segmentBlock_);
    addDivider();
    QVBoxLayout* advanced = addSection(QStringLiteral("Advanced"));
    ValueSlider* snap = addSlider(
        advanced, QStringLiteral("Snap to edge"), 0, 0.5, percentText, 0.25, QStringLiteral("autoZoom.snapToEdge"),
        [](auto& p) -> auto& { return p.autoZoom.snapToEdge; });
    snap->setToolTip(
        QStringLiteral("When the zoomed view comes this close to the screen's edge, it sits on the edge."));

    onRefresh([this, motionText, count, segmentColumn] {
        const Project& project = this->model().project();
        motionText->setText(summary(project.autoZoom.motion));
        count->setText(QString::number(static_cast<long long>(project.zooms.size())));
        const std::optional<ZoomSegment> zoom = selected();
        // The title is drawn once; a segment moved in the lane gets a new form.
        if (segmentEditor_ != nullptr &&
            (!zoom || zoom->id != segmentEditor_->zoom().id || zoom->start != segmentEditor_->zoom().start ||
             zoom->end != segmentEditor_->zoom().end)) {
            segmentEditor_->hide();
            segmentEditor_->deleteLater();
            segmentEditor_ = nullptr;
        }
        if (zoom && segmentEditor_ == nullptr) {
            segmentEditor_ = new ZoomSegmentEditor(*this, *zoom);
            segmentColumn->addWidget(segmentEditor_);
        } else if (zoom) {
            segmentEditor_->setZoom(*zoom);
        }
        segmentBlock_->setVisible(zoom.has_value());
    });
}

std::optional<ZoomSegment> ZoomInspector::selected() const
{
    const auto* zoom = std::get_if<ZoomSelection>(&model().selection());
    if (zoom == nullptr) {
        return std::nullopt;
    }
    const ZoomSegment* segment = itemByID(model().project().zooms, zoom->id);
    return segment != nullptr ? std::optional<ZoomSegment>(*segment) : std::nullopt;
}

void ZoomInspector::regenerate()
{
    const RecordingEvents& events = model().events();
    model().edit(std::nullopt, [&events](Project& project) {
        project.generateAutoZooms(events, project.autoZoom.intensity, readAutoZoomPreferences());
    });
}

void ZoomInspector::removeAll()
{
    model().edit(std::nullopt, [](Project& project) { project.zooms.clear(); });
}

ZoomSegmentEditor::ZoomSegmentEditor(InspectorForm& form, ZoomSegment zoom, QWidget* parent)
    : QWidget(parent), form_(form), zoom_(std::move(zoom))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new InspectorSection(title(zoom_), QStringLiteral("plus.magnifyingglass"), content);
    outer->addWidget(section);
    section->setAccessibleName(title(zoom_));
    const QPointer<EditorModel> owner(&form.model());
    const QUuid id = zoom_.id;
    const auto bind = [this, owner, id](double ZoomSegment::*field, const QString& key) {
        return std::make_pair(std::function<double()>([this, owner, id, field] {
                                  if (owner) {
                                      for (const ZoomSegment& segment : owner->project().zooms) {
                                          if (segment.id == id) {
                                              return segment.*field;
                                          }
                                      }
                                  }
                                  return zoom_.*field;
                              }),
                              std::function<void(double)>([owner, id, field, key](double value) {
                                  if (owner) {
                                      owner->edit(QStringLiteral("zoom-") + key, [&](Project& project) {
                                          if (ZoomSegment* segment = itemByID(project.zooms, id)) {
                                              segment->*field = value;
                                              segment->isAuto = false;
                                          }
                                      });
                                  }
                              }));
    };
    auto scale = bind(&ZoomSegment::scale, QStringLiteral("scale"));
    form.addSlider(
        column, QStringLiteral("Scale"), 1.05, 4.0, [](double v) { return InspectorText::formatted("%.2fx", v); }, 1.5,
        scale.first, scale.second);
    focus_ = new ChipPicker({{true, QStringLiteral("Follow cursor")}, {false, QStringLiteral("Fixed point")}}, {});
    form.addPickerRow(
        column, QStringLiteral("Focus"), focus_,
        [this] { return QVariant(std::holds_alternative<FollowCursorFocus>(zoom_.focus)); },
        [owner, id](const QVariant& value) {
            if (owner) {
                owner->edit(std::nullopt, [&](Project& project) {
                    if (ZoomSegment* segment = itemByID(project.zooms, id)) {
                        segment->focus = value.toBool() ? ZoomFocus(FollowCursorFocus{}) : ZoomFocus(FixedFocus{});
                        segment->isAuto = false;
                    }
                });
            }
        },
        210);
    hint_ = form.addNote(column, QStringLiteral("Click on the preview to place the focus point."), 11,
                         Theme::textSecondary());
    auto easeIn = bind(&ZoomSegment::easeIn, QStringLiteral("easeIn"));
    form.addSlider(
        column, QStringLiteral("Ease in"), 0, 2.0, [](double v) { return InspectorText::formatted("%.1fs", v); }, 0.6,
        easeIn.first, easeIn.second);
    auto easeOut = bind(&ZoomSegment::easeOut, QStringLiteral("easeOut"));
    form.addSlider(
        column, QStringLiteral("Ease out"), 0, 2.0, [](double v) { return InspectorText::formatted("%.1fs", v); }, 0.6,
        easeOut.first, easeOut.second);
    DesignButton* remove =
        form.addWideButton(column, QStringLiteral("Delete Zoom"), QStringLiteral("trash"), 30, Theme::danger());
    connect(remove, &QAbstractButton::clicked, this, [owner, id] {
        if (owner) {
            owner->edit(std::nullopt, [&id](Project& project) {
                std::erase_if(project.zooms, [&id](const ZoomSegment& zoom) { return zoom.id == id; });
            });
            owner->setSelection(std::monostate{});
        }
    });
    setZoom(zoom_);
}

void ZoomSegmentEditor::setZoom(const ZoomSegment& zoom)
{
    zoom_ = zoom;
    hint_->setVisible(std::holds_alternative<FixedFocus>(zoom_.focus));
    focus_->setSelection(std::holds_alternative<FollowCursorFocus>(zoom_.focus));
}

QString ZoomSegmentEditor::title(const ZoomSegment& zoom)
{
    return QStringLiteral("Selected zoom  %1 – %2").arg(formatTime(zoom.start, true), formatTime(zoom.end, true));
}

} // namespace vorlen
