#include "Editor/Inspectors/MarkersInspector.h"

#include "Base/ItemByID.h"
#include "Core/Document/TimeText.h"
#include "Design/ColorText.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/MenuPopUp.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorEdits.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

Marker* markerNamed(Project& project, const QUuid& id)
{
    for (Marker& marker : project.markers) {
        if (marker.id == id) {
            return &marker;
        }
    }
    return nullptr;
}

QString markerTimeText(const Marker& marker)
{
    if (marker.duration <= 0) {
        return formatTime(marker.time, true);
    }
    return QStringLiteral("%1 – %2").arg(formatTime(marker.time, true),
                                         formatTime(marker.time + marker.duration, true));
}

// A tag button: "tag" symbol and the tag's text on a bordered rounded rectangle.
class MarkerTagButton : public DesignButton {
public:
    explicit MarkerTagButton(const QString& tag)
    {
        setText(tag);
        setToolTip(QStringLiteral("Add a %1 marker at the playhead").arg(tag));
        const QFont font = Theme::font(12, QFont::DemiBold);
        setFixedSize(int(std::ceil(9 + Symbols::size(QStringLiteral("tag"), 11).width() + 5 +
                                   Painting::textWidth(font, tag) + 9)),
                     26);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(box, isHovered() ? Theme::controlBG() : Theme::panelBG2());
        painter.setPen(QPen(Theme::border(), 1));
        painter.drawPath(box);
        const QSizeF icon = Symbols::size(QStringLiteral("tag"), 11);
        Symbols::draw(painter, QStringLiteral("tag"), QRectF(9, 0, icon.width(), height()), 11, QFont::DemiBold,
                      Theme::text());
        painter.setFont(Theme::font(12, QFont::DemiBold));
        painter.setPen(Theme::text());
        painter.drawText(QRectF(9 + icon.width() + 5, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// One marker of the list: its colour, title and time, and a trash button.
class MarkerRow : public DesignButton {
public:
    MarkerRow(const Marker& marker, bool selected) : marker_(marker), selected_(selected)
    {
        setText(QStringLiteral("%1 %2").arg(marker.tag.value_or(QStringLiteral("Marker")), markerTimeText(marker)));
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        trash_ = new IconButton(QStringLiteral("trash"), 22, {}, this);
        trash_->setAccessibleName(QStringLiteral("Delete %1").arg(text()));
    }
    IconButton* trash() const { return trash_; }
    std::optional<bool> accessibleChecked() const override { return selected_; }

protected:
    void resizeEvent(QResizeEvent*) override { trash_->move(width() - 8 - 22, (height() - 22) / 2); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(box, selected_ ? Theme::accentSoft() : Theme::panelBG2());
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorFromHex(marker_.colorHex));
        painter.drawEllipse(QRectF(8, (height() - 8) / 2.0, 8, 8));
        painter.setFont(Theme::font(12.5, QFont::DemiBold));
        painter.setPen(Theme::text());
        painter.drawText(QRectF(24, 8, width() - 64, 17), Qt::AlignVCenter | Qt::AlignLeft,
                         marker_.tag.value_or(QStringLiteral("Marker")));
        painter.setFont(Theme::font(11, QFont::Normal, Theme::FontDesign::monospaced));
        painter.setPen(Theme::textSecondary());
        painter.drawText(QRectF(24, 27, width() - 64, 14), Qt::AlignVCenter | Qt::AlignLeft, markerTimeText(marker_));
    }

private:
    Marker marker_;
    bool selected_;
    IconButton* trash_;
};

} // namespace

MarkersInspector::MarkersInspector(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Markers"), {}, parent), dialogs_(std::move(dialogs))
{
    markerBlock_ = new QWidget;
    markerColumn_ = new QVBoxLayout(markerBlock_);
    markerColumn_->setContentsMargins(0, 0, 0, 0);
    markerColumn_->setSpacing(0);
    addBlock(markerBlock_);
    auto* divider = new InspectorDivider;
    markerColumn_->addWidget(divider);

    QVBoxLayout* section = addSection(QStringLiteral("Markers"));
    auto* tagRow = new QHBoxLayout;
    tagRow->setSpacing(6);
    auto* tagHolder = new QWidget;
    auto* tagLine = new QHBoxLayout(tagHolder);
    tagLine->setContentsMargins(0, 0, 0, 0);
    tagLine->setSpacing(6);
    tagRow->addWidget(tagHolder);
    auto* more = new IconButton(QStringLiteral("ellipsis"), 24, QStringLiteral("Marker actions"));
    connect(more, &QAbstractButton::clicked, this, [this, more] {
        auto* menu = new QMenu(more);
        menu->addAction(QStringLiteral("New Tag…"), this, [this] { newTag(); });
        if (!this->model().project().markers.empty()) {
            menu->addAction(QStringLiteral("Copy Markers as YouTube Chapters"), this, [this] { exportChapters(); });
            menu->addAction(QStringLiteral("Remove All Markers"), this, [this] {
                this->model().edit(std::nullopt, [](Project& project) { project.markers.clear(); });
            });
        }
        popUp(*menu, more->mapToGlobal(QPoint(0, more->height())));
    });
    tagRow->addWidget(more);
    tagRow->addStretch(1);
    section->addLayout(tagRow);
    emptyHint_ = new QLabel(QStringLiteral("No markers yet. Press M to add a marker, or add a tag above."));
    static_cast<QLabel*>(emptyHint_)->setWordWrap(true);
    emptyHint_->setFont(Theme::font(12, QFont::Normal, Theme::FontDesign::monospaced));
    emptyHint_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::textSecondary().name(QColor::HexArgb)));
    section->addWidget(emptyHint_);
    list_ = new QVBoxLayout;
    list_->setSpacing(6);
    section->addLayout(list_);

    onRefresh([this, tagLine] {
        const Project& project = this->model().project();
        if (project.markerTags != shownTags_ || tagButtons_.empty() != project.markerTags.empty()) {
            for (QWidget* button : tagButtons_) {
                button->hide();
                button->deleteLater();
            }
            tagButtons_.clear();
            for (const QString& tag : project.markerTags) {
                auto* button = new MarkerTagButton(tag);
                connect(button, &QAbstractButton::clicked, this, [this, tag] { addTagged(tag); });
                tagLine->addWidget(button);
                tagButtons_.push_back(button);
            }
            shownTags_ = project.markerTags;
        }
        rebuildLists();
    });
}

std::optional<Marker> MarkersInspector::selected() const
{
    const auto* chosen = std::get_if<MarkerSelection>(&model().selection());
    if (chosen == nullptr) {
        return std::nullopt;
    }
    const Marker* marker = itemByID(model().project().markers, chosen->id);
    return marker != nullptr ? std::optional<Marker>(*marker) : std::nullopt;
}

void MarkersInspector::rebuildLists()
{
    const Project& project = model().project();
    emptyHint_->setVisible(project.markers.empty());
    if (project.markers != shownMarkers_ || model().selection() != shownSelection_) {
        for (QWidget* row : rows_) {
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        const QPointer<EditorModel> owner(&model());
        for (const Marker& marker : project.markers) {
            const bool isSelected = model().selection() == EditorSelection(MarkerSelection{marker.id});
            auto* row = new MarkerRow(marker, isSelected);
            const QUuid id = marker.id;
            connect(row, &QAbstractButton::clicked, this, [owner, id, time = marker.time] {
                if (owner) {
                    owner->setSelection(MarkerSelection{id});
                    owner->seek(time, true);
                }
            });
            connect(row->trash(), &QAbstractButton::clicked, this, [owner, id] {
                if (owner) {
                    owner->edit(std::nullopt, [&id](Project& p) {
                        std::erase_if(p.markers, [&id](const Marker& m) { return m.id == id; });
                    });
                }
            });
            list_->addWidget(row);
            rows_.push_back(row);
        }
        shownMarkers_ = project.markers;
        shownSelection_ = model().selection();
    }
    const std::optional<Marker> marker = selected();
    // The form is made again when its marker changes kind or its tag list would differ.
    const bool stale = markerForm_ != nullptr && (!marker || marker->id != markerForm_->marker().id ||
                                                  marker->isMistake() != markerForm_->marker().isMistake() ||
                                                  marker->tag != markerForm_->marker().tag);
    if (stale) {
        markerForm_->hide();
        markerForm_->deleteLater();
        markerForm_ = nullptr;
    }
    if (marker && markerForm_ == nullptr) {
        markerForm_ = new MarkerInspector(*this, *marker);
        markerColumn_->insertWidget(0, markerForm_);
    }
    markerBlock_->setVisible(marker.has_value());
}

void MarkersInspector::addTagged(const QString& tag)
{
    const double at = model().currentTime();
    Marker marker(at, 0, tag);
    marker.note = QString();
    marker.colorHex = QStringLiteral("#F5A524");
    model().edit(std::nullopt, [&marker](Project& project) {
        project.markers.push_back(marker);
        std::stable_sort(project.markers.begin(), project.markers.end(),
                         [](const Marker& a, const Marker& b) { return a.time < b.time; });
    });
    model().setSelection(MarkerSelection{marker.id});
    model().flash(QStringLiteral("%1 marker at %2").arg(tag, formatTime(at, true)));
}

void MarkersInspector::newTag()
{
    const std::optional<QString> tag =
        dialogs_ ? dialogs_->askText(QStringLiteral("New marker tag"), {}, {}, QStringLiteral("Add")) : std::nullopt;
    if (tag && !tag->isEmpty()) {
        model().edit(std::nullopt, [&tag](Project& project) { EditorEdits::addMarkerTag(project, *tag); });
    }
}

QString MarkersInspector::chapterText(const std::vector<Marker>& markers)
{
    QStringList lines;
    for (const Marker& marker : markers) {
        const auto seconds = static_cast<long long>(std::max(marker.time, 0.0));
        const QString title =
            marker.tag ? *marker.tag : (marker.note.isEmpty() ? QStringLiteral("Chapter") : marker.note);
        lines << QString::asprintf("%lld:%02lld ", seconds / 60, seconds % 60) + title;
    }
    if (lines.isEmpty() || !lines.front().startsWith(QStringLiteral("0:00"))) {
        lines.prepend(QStringLiteral("0:00 Intro"));
    }
    return lines.join(QLatin1Char('\n'));
}

void MarkersInspector::exportChapters()
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(chapterText(model().project().markers));
    model().flash(QStringLiteral("Chapters copied to clipboard"));
}

MarkerInspector::MarkerInspector(InspectorForm& form, Marker marker, QWidget* parent)
    : QWidget(parent), form_(form), marker_(std::move(marker))
{
    const bool mistake = marker_.isMistake();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section =
        new InspectorSection(mistake ? QStringLiteral("Flagged mistake") : QStringLiteral("Selected marker"),
                             mistake ? QStringLiteral("flag.fill") : QStringLiteral("mappin"), content);
    outer->addWidget(section);
    const QPointer<EditorModel> owner(&form.model());
    const QUuid id = marker_.id;
    const auto write = [owner, id](std::optional<QString> label, std::function<void(Marker&)> change) {
        if (owner) {
            owner->edit(label, [&](Project& project) {
                if (Marker* live = markerNamed(project, id)) {
                    change(*live);
                }
            });
        }
    };

    if (mistake) {
        QLabel* explanation = form.addNote(column, {}, 11.5, Theme::textSecondary());
        form.onRefresh(
            [this, explanation] {
                const Marker live = current();
                explanation->setText(
                    QStringLiteral("Flagged while recording at %1. The red stretch on the timeline "
                                   "marks the %2 s before the flag, so you can cut the slip.")
                        .arg(formatTime(live.time + live.duration, true), QString::asprintf("%.1f", live.duration)));
            },
            explanation);
    } else {
        Options tagOptions{{QVariant(), QStringLiteral("No tag")}};
        const std::vector<QString>& tags = form.model().project().markerTags;
        for (const QString& tag : tags) {
            tagOptions.append({tag, tag});
        }
        if (marker_.tag && std::find(tags.begin(), tags.end(), *marker_.tag) == tags.end()) {
            tagOptions.append({*marker_.tag, *marker_.tag});
        }
        form.addMenuRow(
            column, QStringLiteral("Tag"), tagOptions,
            [this] {
                const Marker live = current();
                return live.tag ? QVariant(*live.tag) : QVariant();
            },
            [write](const QVariant& value) {
                write(std::nullopt, [&value](Marker& live) {
                    live.tag = value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
                });
            });
        auto* colours = new QHBoxLayout;
        colours->setSpacing(6);
        colours->addWidget(InspectorForm::rowTitle(QStringLiteral("Color")));
        colours->addStretch(1);
        for (const char* hex : kPalette) {
            auto* swatch = new ColorSwatchCell(colorFromHex(QLatin1String(hex)), false);
            swatch->setRound(true);
            swatch->setFixedSize(16, 16);
            swatch->setAccessibleName(QStringLiteral("Color %1").arg(QLatin1String(hex)));
            colours->addWidget(swatch);
            connect(swatch, &QAbstractButton::clicked, this,
                    [write, hex] { write(std::nullopt, [hex](Marker& live) { live.colorHex = QLatin1String(hex); }); });
            form.onRefresh(
                [this, swatch, hex] { swatch->setSelected(current().colorHex.toUpper() == QLatin1String(hex)); },
                swatch);
        }
        column->addLayout(colours);
    }

    note_ = new QPlainTextEdit;
    note_->setPlaceholderText(QStringLiteral("Note"));
    note_->setAccessibleName(QStringLiteral("Note"));
    note_->setFont(Theme::font(12.5, QFont::Normal));
    note_->setTabChangesFocus(true);
    note_->setFixedHeight(54);
    note_->setPlainText(marker_.note);
    column->addWidget(note_);
    connect(note_, &QPlainTextEdit::textChanged, this, [this, write] {
        const QString text = note_->toPlainText();
        write(QStringLiteral("marker-note"), [&text](Marker& live) { live.note = text; });
    });
    form.onRefresh(
        [this] {
            const QString stored = current().note;
            if (note_->toPlainText() != stored) {
                const QSignalBlocker quiet(note_);
                note_->setPlainText(stored);
                note_->moveCursor(QTextCursor::End);
            }
        },
        note_);

    const double duration = form.model().project().duration();
    form.addSlider(
        column, QStringLiteral("Time"), 0, std::max(duration, 0.1), [](double v) { return formatTime(v, true); },
        std::nullopt, [this] { return current().time; }, [this](double seconds) { writeTime(seconds); });
    form.addSlider(
        column, QStringLiteral("Length"), 0, std::max(duration - marker_.time, 0.1),
        [](double v) { return v < 0.01 ? QStringLiteral("Point") : QString::asprintf("%.1f s", v); }, 0.0,
        [this] { return current().duration; },
        [write](double length) {
            write(QStringLiteral("marker-length"), [length](Marker& live) { live.duration = length; });
        });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    DesignButton* goTo =
        form.addWideButton(buttons, QStringLiteral("Go to"), QStringLiteral("arrow.right.to.line"), 28);
    DesignButton* moveHere =
        form.addWideButton(buttons, QStringLiteral("Move to playhead"), QStringLiteral("arrow.down.to.line"), 28);
    column->addLayout(buttons);
    connect(goTo, &QAbstractButton::clicked, this, [this, owner] {
        if (owner) {
            owner->seek(current().time, true);
        }
    });
    connect(moveHere, &QAbstractButton::clicked, this, [this, owner] {
        if (owner) {
            writeTime(owner->currentTime());
        }
    });
    DesignButton* remove =
        form.addWideButton(column, mistake ? QStringLiteral("Remove Flag") : QStringLiteral("Delete Marker"),
                           QStringLiteral("trash"), 30, Theme::danger());
    connect(remove, &QAbstractButton::clicked, this, [owner, id] {
        if (owner) {
            owner->edit(std::nullopt, [&id](Project& project) {
                std::erase_if(project.markers, [&id](const Marker& m) { return m.id == id; });
            });
            owner->setSelection(std::monostate{});
        }
    });
}

Marker MarkerInspector::current() const
{
    for (const Marker& marker : form_.model().project().markers) {
        if (marker.id == marker_.id) {
            return marker;
        }
    }
    return marker_;
}

void MarkerInspector::writeTime(double seconds)
{
    const QUuid id = marker_.id;
    form_.model().edit(QStringLiteral("marker-time"), [&](Project& project) {
        Marker* live = markerNamed(project, id);
        if (live == nullptr) {
            return;
        }
        const double end = project.duration();
        double time = (std::isfinite(seconds) && seconds >= 0) ? seconds : 0;
        time = std::min(time, end);
        live->time = time;
        live->duration = std::min(live->duration, std::max(end - time, 0.0));
    });
}

} // namespace vorlen
