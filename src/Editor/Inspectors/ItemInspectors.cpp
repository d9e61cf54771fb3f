#include "Editor/Inspectors/ItemInspectors.h"

#include "Core/Document/TimeText.h"
#include "Design/ColorText.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/KeyCap.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/CameraInspector.h"
#include "Editor/Inspectors/ColorSwatchCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace vorlen {

namespace {

template <class Item> Item* itemNamed(std::vector<Item>& items, const QUuid& id)
{
    for (Item& item : items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

template <class Item> std::optional<Item> itemCopy(const std::vector<Item>& items, const QUuid& id)
{
    for (const Item& item : items) {
        if (item.id == id) {
            return item;
        }
    }
    return std::nullopt;
}

QLabel* itemValueRow(QVBoxLayout* layout, const QString& title)
{
    auto* row = new QHBoxLayout;
    row->addWidget(InspectorForm::rowTitle(title));
    row->addStretch(1);
    auto* value = new QLabel;
    value->setAccessibleName(title);
    value->setFont(Theme::font(12.5, QFont::Normal, Theme::FontDesign::monospaced));
    value->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name(QColor::HexArgb)));
    row->addWidget(value);
    layout->addLayout(row);
    return value;
}

} // namespace

ClipInspector::ClipInspector(EditorModel& model, QUuid clipID, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Clip"), {}, parent), clipID_(clipID)
{
    const QPointer<EditorModel> owner(&model);
    std::optional<PlacedClip> placed;
    for (const PlacedClip& clip : model.project().placedClips()) {
        if (clip.clip.id == clipID) {
            placed = clip;
        }
    }
    const PlacedClip shown = placed.value_or(PlacedClip{0, Clip(0, 0, RecordingSource{}), 0, 0});
    QVBoxLayout* place =
        addSection(QStringLiteral("Clip %1").arg(static_cast<long long>(shown.index + 1)), QStringLiteral("clock"));
    itemValueRow(place, QStringLiteral("Start"))->setText(formatTime(shown.start, true));
    itemValueRow(place, QStringLiteral("End"))->setText(formatTime(shown.end, true));
    itemValueRow(place, QStringLiteral("Duration"))->setText(formatTime(shown.end - shown.start, true));
    itemValueRow(place, QStringLiteral("Source"))
        ->setText(QStringLiteral("%1 – %2").arg(formatTime(shown.clip.sourceStart, true),
                                                formatTime(shown.clip.sourceEnd, true)));
    addDivider();

    QVBoxLayout* speed = addSection(QStringLiteral("Speed"), QStringLiteral("speedometer"));
    Options speeds;
    for (double value : kSpeeds) {
        speeds.append({value, speedTitle(value)});
    }
    auto* chips = new ChipPicker(speeds, QVariant(), 30);
    chips->setAccessibleName(QStringLiteral("Speed"));
    for (qsizetype index = 0; index < speeds.size(); ++index) {
        if (std::abs(kSpeeds[std::size_t(index)] - shown.clip.speed) <= 0.001) {
            chips->setSelection(speeds[index].value);
        }
    }
    speed->addWidget(chips);
    connect(chips, &OptionRow::selectionEdited, this, [owner, clipID](const QVariant& value) {
        if (owner) {
            owner->edit(std::nullopt, [&](Project& p) { p.setSpeed(value.toDouble(), clipID); });
        }
    });
    const double shownSpeed = shown.clip.speed;
    addSlider(
        speed, QStringLiteral("Time scale"), 0.1, 8.0,
        [](double v) { return std::abs(v - 1) <= 0.01 ? QStringLiteral("Normal") : QString::asprintf("%.2fx", v); },
        1.0, [shownSpeed] { return shownSpeed; },
        [owner, clipID](double value) {
            if (owner) {
                owner->edit(QStringLiteral("speed"), [&](Project& p) { p.setSpeed(value, clipID); });
            }
        });
    addDivider();

    const Clip fallback = shown.clip;
    const auto boolField = [owner, clipID, fallback](bool Clip::*field, const QString& key) {
        return std::make_pair(std::function<bool()>([owner, clipID, fallback, field] {
                                  const auto live = owner ? itemCopy(owner->project().clips, clipID) : std::nullopt;
                                  return live.value_or(fallback).*field;
                              }),
                              std::function<void(bool)>([owner, clipID, field, key](bool value) {
                                  if (owner) {
                                      owner->edit(QStringLiteral("clip-") + key, [&](Project& p) {
                                          if (Clip* clip = itemNamed(p.clips, clipID)) {
                                              clip->*field = value;
                                          }
                                      });
                                  }
                              }));
    };
    const auto numberField = [owner, clipID, fallback](double Clip::*field, const QString& key) {
        return std::make_pair(std::function<double()>([owner, clipID, fallback, field] {
                                  const auto live = owner ? itemCopy(owner->project().clips, clipID) : std::nullopt;
                                  return live.value_or(fallback).*field;
                              }),
                              std::function<void(double)>([owner, clipID, field, key](double value) {
                                  if (owner) {
                                      owner->edit(QStringLiteral("clip-") + key, [&](Project& p) {
                                          if (Clip* clip = itemNamed(p.clips, clipID)) {
                                              clip->*field = value;
                                          }
                                      });
                                  }
                              }));
    };
    QVBoxLayout* cursor = addSection(QStringLiteral("Cursor"), QStringLiteral("cursorarrow"));
    auto hide = boolField(&Clip::hideCursor, QStringLiteral("hideCursor"));
    addToggle(cursor, QStringLiteral("Hide Cursor"), std::nullopt, hide.first, hide.second);
    auto smooth = boolField(&Clip::disableSmoothCursor, QStringLiteral("disableSmoothCursor"));
    addToggle(cursor, QStringLiteral("Disable Smooth Movement"), std::nullopt, smooth.first, smooth.second);
    addDivider();
    QVBoxLayout* audio = addSection(QStringLiteral("Audio"), QStringLiteral("speaker.wave.2"));
    auto muted = boolField(&Clip::muted, QStringLiteral("muted"));
    addToggle(audio, QStringLiteral("Mute clip"), std::nullopt, muted.first, muted.second);
    auto volume = numberField(&Clip::volume, QStringLiteral("volume"));
    addSlider(audio, QStringLiteral("Volume"), 0, 2, percentText, 1.0, volume.first, volume.second);
    const auto millis = [](double v) { return InspectorText::whole(v * 1000, QStringLiteral("ms")); };
    auto fadeIn = numberField(&Clip::fadeIn, QStringLiteral("fadeIn"));
    addSlider(audio, QStringLiteral("Fade in"), 0, 3, millis, 0, fadeIn.first, fadeIn.second);
    auto fadeOut = numberField(&Clip::fadeOut, QStringLiteral("fadeOut"));
    addSlider(audio, QStringLiteral("Fade out"), 0, 3, millis, 0, fadeOut.first, fadeOut.second);

    QVBoxLayout* end = addSection(std::nullopt);
    DesignButton* remove =
        addWideButton(end, QStringLiteral("Delete Clip"), QStringLiteral("trash"), 34, Theme::danger());
    connect(remove, &QAbstractButton::clicked, this, [owner, clipID] {
        if (owner) {
            owner->edit(std::nullopt, [&](Project& p) { p.deleteClips({clipID}, true); });
            owner->setSelection(std::monostate{});
        }
    });
    auto* hint = new QHBoxLayout;
    hint->setSpacing(4);
    hint->addStretch(1);
    for (const QString& piece : {QStringLiteral("Press"), QStringLiteral("to remove")}) {
        auto* text = new QLabel(piece);
        text->setFont(Theme::font(11.5, QFont::Normal));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name(QColor::HexArgb)));
        hint->addWidget(text);
        if (piece == QLatin1String("Press")) {
            hint->addWidget(new KeyCap(QStringLiteral("Delete")));
        }
    }
    hint->addStretch(1);
    end->addLayout(hint);
    onRefresh([owner, remove] { remove->setEnabled(owner && owner->project().clips.size() >= 2); }, remove);
}

QString ClipInspector::speedTitle(double speed)
{
    if (speed == 0.5) {
        return QStringLiteral("½x");
    }
    if (speed == 0.25) {
        return QStringLiteral("¼x");
    }
    return QStringLiteral("%1x").arg(static_cast<long long>(speed));
}

SceneInspector::SceneInspector(EditorModel& model, QUuid id, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Camera Scene"), {}, parent), id_(id)
{
    const QPointer<EditorModel> owner(&model);
    QVBoxLayout* section = addSection(std::nullopt);
    Options layouts;
    for (const auto layout : {CameraScene::Layout::pictureInPicture, CameraScene::Layout::cameraOnly,
                              CameraScene::Layout::screenOnly, CameraScene::Layout::sideBySide}) {
        layouts.append({int(layout), CameraInspector::layoutTitle(layout)});
    }
    auto* menu = new DarkMenu(layouts, QVariant());
    menu->setAccessibleName(QStringLiteral("Layout"));
    section->addWidget(menu, 0, Qt::AlignLeft);
    connect(menu, &DarkMenu::selectionEdited, this, [owner, id](const QVariant& value) {
        if (owner) {
            owner->edit(std::nullopt, [&](Project& p) {
                if (CameraScene* scene = itemNamed(p.scenes, id)) {
                    scene->layout = CameraScene::Layout(value.toInt());
                }
            });
        }
    });
    auto* span = new QLabel;
    span->setAccessibleName(QStringLiteral("Scene time"));
    span->setFont(Theme::font(12, QFont::Normal, Theme::FontDesign::monospaced));
    span->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name(QColor::HexArgb)));
    section->addWidget(span);
    auto* edges = new QHBoxLayout;
    edges->setSpacing(6);
    DesignButton* startHere =
        addWideButton(edges, QStringLiteral("Start here"), QStringLiteral("arrow.right.to.line"), 28);
    DesignButton* endHere = addWideButton(edges, QStringLiteral("End here"), QStringLiteral("arrow.left.to.line"), 28);
    for (DesignButton* button : {startHere, endHere}) {
        button->setToolTip(QStringLiteral("Sets the scene's start or end at the playhead"));
    }
    section->addLayout(edges);
    connect(startHere, &QAbstractButton::clicked, this, [this] { setEdge(true); });
    connect(endHere, &QAbstractButton::clicked, this, [this] { setEdge(false); });
    addNote(section, QStringLiteral("Drag the scene on the Camera lane to move it, or its edges to resize it."), 11,
            Theme::textTertiary());
    DesignButton* remove =
        addWideButton(section, QStringLiteral("Delete Scene"), QStringLiteral("trash"), 30, Theme::danger());
    connect(remove, &QAbstractButton::clicked, this, [owner, id] {
        if (owner) {
            owner->edit(std::nullopt, [&](Project& p) {
                std::erase_if(p.scenes, [&](const CameraScene& scene) { return scene.id == id; });
            });
            owner->setSelection(std::monostate{});
        }
    });
    const auto update = [owner, id, menu, span, startHere, endHere] {
        if (!owner) {
            return;
        }
        const auto scene = itemCopy(owner->project().scenes, id);
        if (!scene) {
            return;
        }
        menu->setSelection(int(scene->layout));
        span->setText(QStringLiteral("%1 – %2").arg(formatTime(scene->start, true), formatTime(scene->end, true)));
        const double now = owner->currentTime();
        startHere->setEnabled(now < scene->end - kMinimumSeconds);
        endHere->setEnabled(now > scene->start + kMinimumSeconds);
        startHere->update();
        endHere->update();
    };
    onRefresh(update);
    connect(&model, &EditorModel::changed, this, [update](EditorModel::Field field) {
        if (field == EditorModel::Field::currentTime) {
            update();
        }
    });
}

void SceneInspector::setEdge(bool start)
{
    const double now = model().currentTime();
    const QUuid id = id_;
    model().edit(std::nullopt, [&](Project& p) {
        CameraScene* scene = itemNamed(p.scenes, id);
        if (scene == nullptr) {
            return;
        }
        if (start) {
            double lower = 0;
            for (const CameraScene& other : p.scenes) {
                if (other.id != id && other.end <= scene->start + 0.001) {
                    lower = std::max(lower, other.end);
                }
            }
            scene->start = std::min(std::max(now, lower), scene->end - kMinimumSeconds);
        } else {
            double upper = p.duration();
            for (const CameraScene& other : p.scenes) {
                if (other.id != id && other.start >= scene->end - 0.001) {
                    upper = std::min(upper, other.start);
                }
            }
            scene->end = std::max(std::min(now, upper), scene->start + kMinimumSeconds);
        }
    });
}

OverlayInspector::OverlayInspector(EditorModel& model, QUuid id, QWidget* parent)
    : InspectorForm(model, headerTitle(itemCopy(model.project().overlays, id).value_or(Overlay()).kind), {}, parent),
      id_(id)
{
    const QPointer<EditorModel> owner(&model);
    const Overlay shown = itemCopy(model.project().overlays, id).value_or(Overlay());
    const auto live = [owner, id, shown] {
        return owner ? itemCopy(owner->project().overlays, id).value_or(shown) : shown;
    };
    const auto write = [owner, id](std::optional<QString> label, std::function<void(Overlay&)> change) {
        if (owner) {
            owner->edit(label, [&](Project& p) {
                if (Overlay* overlay = itemNamed(p.overlays, id)) {
                    change(*overlay);
                }
            });
        }
    };
    QVBoxLayout* content = addSection(std::nullopt);
    if (shown.kind == Overlay::Kind::text) {
        auto* text = new QPlainTextEdit(shown.text);
        text->setAccessibleName(QStringLiteral("Text"));
        text->setPlaceholderText(QStringLiteral("Text"));
        text->setFixedHeight(60);
        text->setTabChangesFocus(true);
        content->addWidget(text);
        connect(text, &QPlainTextEdit::textChanged, this, [text, write] {
            const QString value = text->toPlainText();
            write(QStringLiteral("ov-text"), [&value](Overlay& overlay) { overlay.text = value; });
        });
        onRefresh(
            [text, live] {
                const QString stored = live().text;
                if (text->toPlainText() != stored) {
                    const QSignalBlocker quiet(text);
                    text->setPlainText(stored);
                }
            },
            text);
        addSlider(
            content, QStringLiteral("Size"), 16, 200, [](double v) { return InspectorText::whole(v); }, 64,
            [live] { return live().fontSize; },
            [write](double v) { write(QStringLiteral("ov-fontSize"), [v](Overlay& o) { o.fontSize = v; }); });
        auto* colourRow = new QHBoxLayout;
        colourRow->addWidget(rowTitle(QStringLiteral("Color")));
        colourRow->addStretch(1);
        auto* well =
            new ColorWell([live] { return colorFromHex(live().colorHex); },
                          [write](const QColor& colour) {
                              write(QStringLiteral("ovc"), [hex = hexString(colour)](Overlay& o) { o.colorHex = hex; });
                          });
        well->setAccessibleName(QStringLiteral("Color"));
        colourRow->addWidget(well);
        content->addLayout(colourRow);
        onRefresh([well] { well->refresh(); }, well);
        addToggle(
            content, QStringLiteral("Background"), std::nullopt, [live] { return live().backgroundHex.has_value(); },
            [write](bool on) {
                write(std::nullopt, [on](Overlay& o) {
                    o.backgroundHex = on ? std::optional<QString>(QStringLiteral("#000000AA")) : std::nullopt;
                });
            });
    } else if (shown.kind == Overlay::Kind::blur) {
        addSlider(
            content, QStringLiteral("Blur"), 2, 80, [](double v) { return InspectorText::whole(v); }, 24,
            [live] { return live().blurRadius; },
            [write](double v) { write(QStringLiteral("ov-blurRadius"), [v](Overlay& o) { o.blurRadius = v; }); });
    }
    addNote(content, QStringLiteral("Drag the box on the preview to move it; drag the corner dot to resize."), 11,
            Theme::textSecondary());
    QVBoxLayout* timing = addSection(QStringLiteral("Timing"));
    const double range = std::max(model.duration(), 0.1);
    addSlider(
        timing, QStringLiteral("Start"), 0, range, [](double v) { return formatTime(v, true); }, std::nullopt,
        [live] { return live().start; }, [this](double v) { writeEdge(true, v); });
    addSlider(
        timing, QStringLiteral("End"), 0, range, [](double v) { return formatTime(v, true); }, std::nullopt,
        [live] { return live().end; }, [this](double v) { writeEdge(false, v); });
    DesignButton* remove =
        addWideButton(timing, QStringLiteral("Delete"), QStringLiteral("trash"), 30, Theme::danger());
    connect(remove, &QAbstractButton::clicked, this, [owner, id] {
        if (owner) {
            owner->edit(std::nullopt, [&](Project& p) {
                std::erase_if(p.overlays, [&](const Overlay& overlay) { return overlay.id == id; });
            });
            owner->setSelection(std::monostate{});
        }
    });
}

QString OverlayInspector::headerTitle(Overlay::Kind kind)
{
    switch (kind) {
    case Overlay::Kind::text:
        return QStringLiteral("Text");
    case Overlay::Kind::blur:
        return QStringLiteral("Blur");
    case Overlay::Kind::highlight:
        return QStringLiteral("Spotlight");
    case Overlay::Kind::image:
        return QStringLiteral("Image");
    }
    return {};
}

void OverlayInspector::writeEdge(bool start, double seconds)
{
    const QUuid id = id_;
    const double value = std::isfinite(seconds) ? seconds : 0;
    model().edit(start ? QStringLiteral("ov-start") : QStringLiteral("ov-end"), [&](Project& p) {
        Overlay* overlay = itemNamed(p.overlays, id);
        if (overlay == nullptr) {
            return;
        }
        if (start) {
            overlay->start = std::min(std::max(value, 0.0), std::max(overlay->end - 0.1, 0.0));
        } else {
            overlay->end = std::max(std::min(value, std::max(p.duration(), 0.1)), overlay->start + 0.1);
        }
    });
}

} // namespace vorlen
