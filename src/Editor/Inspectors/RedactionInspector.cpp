#include "Editor/Inspectors/RedactionInspector.h"

#include "Core/Document/TimeText.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/FormText.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Editor/SymbolPicture.h"
#include "Design/FormRow.h"
#include "Design/Painting.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/RedactionRow.h"
#include "Editor/Model/EditorModel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

Overlay* maskNamed(Project& project, const QUuid& id)
{
    for (Overlay& overlay : project.overlays) {
        if (overlay.id == id) {
            return &overlay;
        }
    }
    return nullptr;
}

// The mask's picture: the plain frame for an allowed finding, else the masked one, as wide as the section with its
// proportions kept, on rounded corners.
class MaskPictureView : public QWidget {
public:
    explicit MaskPictureView(EditorModel& model, QUuid id) : model_(model), id_(id)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Mask picture"));
    }
    QImage picture() const
    {
        const auto found = model_.shieldThumbnails().find(id_);
        if (found == model_.shieldThumbnails().end()) {
            return {};
        }
        const Project& project = model_.project();
        const auto overlay = std::find_if(project.overlays.begin(), project.overlays.end(),
                                          [this](const Overlay& o) { return o.id == id_; });
        const bool plain = overlay != project.overlays.end() && overlay->redaction &&
                           overlay->redaction->status == RedactionStatus::rejected;
        return plain ? found->second.plain : found->second.masked;
    }
    void fit()
    {
        const QImage image = picture();
        const int height = image.isNull() || image.width() == 0
                               ? 0
                               : int(std::ceil(double(std::max(width(), 1)) * image.height() / image.width()));
        setFixedHeight(height);
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QImage image = picture();
        if (!image.isNull() && image.width() > 0) {
            const int height = int(std::ceil(double(width()) * image.height() / image.width()));
            if (height != this->height()) {
                setFixedHeight(height);
            }
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        const QImage image = picture();
        if (image.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(Painting::rounded(QRectF(rect()), 6));
        painter.drawImage(QRectF(rect()), image);
    }

private:
    EditorModel& model_;
    QUuid id_;
};

// One place of the mask on the timeline: "0:01.50 – 0:03.25" and an arrow, in the value blue.
class MaskRangeButton : public DesignButton {
public:
    explicit MaskRangeButton(const TimeRange& range)
    {
        setText(formatTime(range.lower, true) + QStringLiteral(" \u2013 ") + formatTime(range.upper, true));
        setFixedHeight(22);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor ink = isHovered() ? Theme::valueBlue().lighter(120) : Theme::valueBlue();
        Painting::text(painter, QRectF(rect()), Theme::font(12, QFont::Normal, Theme::FontDesign::monospaced), ink,
                       text());
        const QSizeF arrow = Symbols::size(QStringLiteral("arrow.right.circle"), 12);
        Symbols::draw(painter, QStringLiteral("arrow.right.circle"),
                      QRectF(width() - arrow.width(), 0, arrow.width(), height()), 12, QFont::Normal, ink);
    }
};

} // namespace

RedactionInspector::RedactionInspector(EditorModel& model, QUuid id, QWidget* parent)
    : InspectorForm(
          model,
          [&model, &id] {
              for (const Overlay& overlay : model.project().overlays) {
                  if (overlay.id == id && overlay.redaction && overlay.redaction->kind == SecretKind::manual) {
                      return QStringLiteral("Mask");
                  }
              }
              return QStringLiteral("Secret");
          }(),
          {}, parent),
      id_(id)
{
    const QPointer<EditorModel> owner(&model);
    const auto change = [owner, id](const std::optional<QString>& label, std::function<void(Overlay&)> body) {
        if (owner) {
            owner->edit(label, [&](Project& project) {
                Overlay* found = maskNamed(project, id);
                if (found != nullptr && found->redaction) {
                    body(*found);
                }
            });
        }
    };

    QVBoxLayout* first = addSection(std::nullopt, std::nullopt, &first_);
    addHeadline(first);
    auto* picture = new MaskPictureView(model, id);
    picture_ = picture;
    first->addWidget(picture_);

    const auto current = [this]() -> std::optional<Redaction> {
        const Overlay* found = overlay();
        return found != nullptr ? found->redaction : std::nullopt;
    };
    auto* review = new ChipPicker({{int(RedactionStatus::accepted), QStringLiteral("Mask")},
                                   {int(RedactionStatus::rejected), QStringLiteral("Allow")},
                                   {int(RedactionStatus::pending), QStringLiteral("Later")}},
                                  QVariant(), 28);
    nameOptions(review, {QStringLiteral("Mask"), QStringLiteral("Allow"), QStringLiteral("Later")});
    addPickerRow(
        first, QStringLiteral("Review"), review,
        [current] {
            const std::optional<Redaction> r = current();
            return r ? QVariant(int(r->status)) : QVariant();
        },
        [change](const QVariant& value) {
            const auto status = static_cast<RedactionStatus>(value.toInt());
            change(std::nullopt, [status](Overlay& o) { o.redaction->status = status; });
        },
        190);
    addMenuRow(
        first, QStringLiteral("Look"),
        {{int(RedactionStyle::blur), QStringLiteral("Blur")},
         {int(RedactionStyle::pixelate), QStringLiteral("Pixelate")},
         {int(RedactionStyle::solid), QStringLiteral("Solid")}},
        [current] {
            const std::optional<Redaction> r = current();
            return r ? QVariant(int(r->style)) : QVariant();
        },
        [change](const QVariant& value) {
            const auto style = static_cast<RedactionStyle>(value.toInt());
            change(std::nullopt, [style](Overlay& o) { o.redaction->style = style; });
        });
    strength_ = addSlider(
        first, QStringLiteral("Strength"), kMinStrength, kMaxStrength,
        [](double value) { return InspectorText::whole(value); }, kMinStrength,
        [this] {
            const Overlay* found = overlay();
            return found != nullptr ? found->blurRadius : kMinStrength;
        },
        [change](double value) {
            change(QStringLiteral("redaction-strength"), [value](Overlay& o) { o.blurRadius = value; });
        });
    strength_->setAccessibleName(QStringLiteral("Strength"));
    note_ = addNote(first, QString(), 11, Theme::textSecondary());

    addTimingSection();

    onRefresh([this, picture] {
        const Redaction* r = redaction();
        first_->setVisible(r != nullptr);
        if (r == nullptr) {
            return;
        }
        picture->fit();
        picture->setVisible(!picture->picture().isNull());
        strength_->setVisible(r->style == RedactionStyle::blur);
        note_->setText(note(*r));
    });
    connect(&model, &EditorModel::changed, this, [this](EditorModel::Field field) {
        if (field == EditorModel::Field::shieldThumbnails) {
            refresh();
        }
    });
}

void RedactionInspector::addHeadline(QBoxLayout* layout)
{
    auto* kindMark = new SymbolPicture(18, 13, Theme::accent());
    auto* title = new FormText({}, {12.5, Theme::text(), QFont::DemiBold, Theme::FontDesign::standard, false});
    auto* preview = new FormText({}, {11.5, Theme::textSecondary(), QFont::Normal, Theme::FontDesign::monospaced});
    layout->addLayout(FormBox::row(8, {{kindMark, 0, Qt::AlignVCenter}, {FormBox::column(2, {title, preview}), 1}}));
    onRefresh([this, kindMark, title, preview] {
        if (const Redaction* r = redaction()) {
            kindMark->setSymbol(symbol(r->kind));
            title->setText(RedactionRow::title(*r));
            preview->setText(r->preview);
        }
    });
}

void RedactionInspector::addTimingSection()
{
    QVBoxLayout* timing = addSection(QStringLiteral("Timing"), std::nullopt, &timing_);
    cut_ = addNote(timing, QStringLiteral("Cut from the timeline — kept in case the clip is extended again."), 11.5,
                   Theme::textSecondary());
    rangeList_ = FormBox::column(4);
    timing->addLayout(rangeList_);
    auto* recording =
        new FormText({}, {11, Theme::textTertiary(), QFont::Normal, Theme::FontDesign::monospaced, false});
    timing->addWidget(recording);
    DesignButton* remove =
        addWideButton(timing, QStringLiteral("Delete"), QStringLiteral("trash"), 30, Theme::danger());
    connect(remove, &QAbstractButton::clicked, this, [this] { deleteMask(); });
    onRefresh([this, recording] {
        const Redaction* r = redaction();
        timing_->setVisible(r != nullptr);
        if (r == nullptr) {
            return;
        }
        const std::vector<TimeRange> ranges = model().project().timelineRanges(*r);
        cut_->setVisible(ranges.empty());
        rebuildRanges(ranges);
        recording->setText(recordingText(*r));
    });
}

const Redaction* RedactionInspector::redaction() const
{
    const Overlay* found = overlay();
    return found != nullptr && found->redaction ? &*found->redaction : nullptr;
}

const Overlay* RedactionInspector::overlay() const
{
    for (const Overlay& overlay : model().project().overlays) {
        if (overlay.id == id_) {
            return &overlay;
        }
    }
    return nullptr;
}

bool RedactionInspector::isShowingMask() const
{
    return first_->isVisibleTo(this);
}

QString RedactionInspector::note(const Redaction& redaction)
{
    if (redaction.kind == SecretKind::manual) {
        return QStringLiteral("Drag the box on the preview to move it; it stays on the recording through cuts and "
                              "zooms.");
    }
    const std::size_t keys = redaction.track.size();
    return QStringLiteral("The mask follows the text as it moves (") + QString::number(keys) +
           QStringLiteral(" keyframe") + (keys == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral("). Drag the box to shift it.");
}

QString RedactionInspector::recordingText(const Redaction& redaction)
{
    return QString::asprintf("Recording %.2f \u2013 %.2f s", redaction.sourceStart, redaction.sourceEnd);
}

void RedactionInspector::deleteMask()
{
    const QUuid id = id_;
    EditorModel& owner = model();
    owner.edit(std::nullopt, [&id](Project& project) {
        std::erase_if(project.overlays, [&id](const Overlay& overlay) { return overlay.id == id; });
    });
    owner.setSelection(std::monostate{});
}

void RedactionInspector::showEvent(QShowEvent* event)
{
    InspectorForm::showEvent(event);
    model().loadShieldThumbnails();
}

void RedactionInspector::rebuildRanges(const std::vector<TimeRange>& ranges)
{
    if (ranges == shownRanges_ && rangeButtons_.size() == ranges.size()) {
        return;
    }
    for (DesignButton* button : rangeButtons_) {
        button->hide();
        button->deleteLater();
    }
    rangeButtons_.clear();
    const QPointer<EditorModel> owner(&model());
    for (const TimeRange& range : ranges) {
        auto* button = new MaskRangeButton(range);
        connect(button, &QAbstractButton::clicked, this, [owner, start = range.lower] {
            if (owner) {
                owner->seek(start + kRangeSeekOffset, true);
            }
        });
        rangeList_->addWidget(button);
        rangeButtons_.push_back(button);
    }
    shownRanges_ = ranges;
}

} // namespace vorlen
