#include "Editor/Preview/PreviewToolbar.h"

#include "Base/Coding.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"
#include "Editor/Model/EditorModel.h"
#include "Editor/Preview/AspectMenu.h"
#include "Editor/Preview/CanvasPopover.h"
#include "Editor/Preview/PreviewChromeButton.h"
#include "Editor/Preview/PreviewPanel.h"
#include "Editor/Preview/PreviewPopover.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace vorlen {

namespace {

constexpr double kToolbarZoomLow = 0.1;
constexpr double kToolbarZoomHigh = 2.0;

PreviewChromeButton::Look toolbarLook(bool highlighted)
{
    PreviewChromeButton::Look look;
    look.padding = 10;
    look.height = 32;
    look.radius = 8;
    look.content = Theme::text();
    if (highlighted) {
        look.fill = Theme::controlBG();
    }
    return look;
}

} // namespace

PreviewToolbar::PreviewToolbar(PreviewPanel& panel) : QWidget(&panel), panel_(panel)
{
    setAccessibleName(QStringLiteral("Preview toolbar"));
    setFixedHeight(44);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addStretch();
    row_ = new QHBoxLayout;
    row_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(row_);
    outer->addStretch();

    zoomGroup_ = new PreviewBackdrop(8, Theme::panelBG2(), std::nullopt, this);
    zoomGroup_->setFixedHeight(32);
    auto* zoomRow = new QHBoxLayout(zoomGroup_);
    zoomRow->setContentsMargins(6, 0, 6, 0);
    zoomRow->setSpacing(6);
    fullScreen_ = new IconButton(QStringLiteral("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left"), 24,
                                 QStringLiteral("Watch Full Screen (Esc to leave)"), zoomGroup_);
    zoomOut_ = new IconButton(QStringLiteral("minus.magnifyingglass"), 24, {}, zoomGroup_);
    zoomOut_->setAccessibleName(QStringLiteral("Zoom Preview Out"));
    zoomSlider_ = new ThinSlider(kToolbarZoomLow, kToolbarZoomLow, kToolbarZoomHigh, std::nullopt, zoomGroup_);
    zoomSlider_->setAccessibleName(QStringLiteral("Preview zoom"));
    zoomSlider_->setValueText([](double value) { return QStringLiteral("%1%").arg(int(std::trunc(value * 100))); });
    zoomPercent_ = new QLabel(zoomGroup_);
    zoomPercent_->setAccessibleName(QStringLiteral("Preview zoom percentage"));
    zoomPercent_->setFixedWidth(38);
    zoomPercent_->setFont(Theme::font(12, QFont::DemiBold));
    zoomPercent_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::text().name(QColor::HexArgb)));
    zoomIn_ = new IconButton(QStringLiteral("plus.magnifyingglass"), 24, {}, zoomGroup_);
    zoomIn_->setAccessibleName(QStringLiteral("Zoom Preview In"));
    for (QWidget* item : std::initializer_list<QWidget*>{fullScreen_, zoomOut_, zoomSlider_, zoomPercent_, zoomIn_}) {
        zoomRow->addWidget(item, 0, Qt::AlignVCenter);
    }

    aspect_ = new PreviewChromeButton(this, QAccessible::ButtonMenu);
    aspect_->setAccessibleName(QStringLiteral("Aspect"));
    canvas_ = new PreviewChromeButton(this, QAccessible::ButtonMenu);
    canvas_->setAccessibleName(QStringLiteral("Canvas"));
    crop_ = new PreviewChromeButton(this);
    crop_->setAccessibleName(QStringLiteral("Crop"));
    thumbnail_ = new PreviewChromeButton(this);
    thumbnail_->setAccessibleName(QStringLiteral("Thumbnail"));
    for (QWidget* item : std::initializer_list<QWidget*>{zoomGroup_, aspect_, canvas_, crop_, thumbnail_}) {
        row_->addWidget(item, 0, Qt::AlignVCenter);
    }

    EditorModel& model = panel_.model();
    connect(fullScreen_, &QAbstractButton::clicked, this, [this] { panel_.openFullScreenPreview(); });
    connect(zoomOut_, &QAbstractButton::clicked, this, [this] {
        if (panel_.actions().perform) {
            panel_.actions().perform(EditorCommand::zoomPreviewOut);
        }
    });
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] {
        if (panel_.actions().perform) {
            panel_.actions().perform(EditorCommand::zoomPreviewIn);
        }
    });
    connect(zoomSlider_, &ThinSlider::valueEdited, this, [&model](double value) { model.setPreviewZoom(value); });
    connect(aspect_, &QAbstractButton::clicked, this, [this] { panel_.setShowAspect(!panel_.showAspect()); });
    connect(canvas_, &QAbstractButton::clicked, this, [this] { panel_.setShowCanvas(!panel_.showCanvas()); });
    connect(crop_, &QAbstractButton::clicked, this, [&model] { model.setShowCrop(!model.showCrop()); });
    connect(thumbnail_, &QAbstractButton::clicked, this, [this] { chooseThumbnail(); });

    connect(&model, &EditorModel::changed, this, [this](EditorModel::Field field) {
        switch (field) {
        case EditorModel::Field::previewZoom:
        case EditorModel::Field::previewFitScale:
            refreshZoom();
            break;
        case EditorModel::Field::project:
        case EditorModel::Field::showCrop:
            refresh();
            break;
        default:
            break;
        }
    });
    connect(&panel_, &PreviewPanel::panelWidthChanged, this, [this] { refresh(); });
    connect(&panel_, &PreviewPanel::popoversChanged, this, [this] {
        syncPopovers();
        refresh();
    });
    refresh();
}

QString PreviewToolbar::zoomPercentText(std::optional<double> zoom)
{
    if (!zoom) {
        return QStringLiteral("Fit");
    }
    return QStringLiteral("%1%").arg(static_cast<long long>(std::trunc(*zoom * 100)));
}

QString PreviewToolbar::aspectName(AspectPreset preset, bool compact)
{
    return compact ? shortTitle(preset) : title(preset);
}

void PreviewToolbar::refresh()
{
    const bool compact = panel_.isCompact();
    const EditorModel& model = panel_.model();
    row_->setSpacing(compact ? 8 : 14);
    zoomSlider_->setFixedWidth(compact ? 40 : 70);

    using Part = PreviewChromeButton;
    const AspectPreset preset = model.project().canvas.preset;
    std::vector<Part::Part> aspectParts{Part::symbolPart(QStringLiteral("rectangle"), 12, QFont::Normal),
                                        Part::textPart(aspectName(preset, compact), 13.5, QFont::DemiBold)};
    const bool hasRatio = preset != AspectPreset::automatic && preset != AspectPreset::custom;
    if (hasRatio) {
        aspectParts.push_back(Part::textPart(rawValue(preset), 12, QFont::Medium, Theme::textSecondary()));
    }
    aspectParts.push_back(Part::symbolPart(QStringLiteral("chevron.down"), 9, QFont::Bold, Theme::textSecondary()));
    PreviewChromeButton::Look aspectLook = toolbarLook(panel_.showAspect());
    aspectLook.spacing = 7;
    aspect_->setLook(aspectLook);
    aspect_->setParts(aspectParts);
    aspect_->setAccessibleValueText(hasRatio ? aspectName(preset, compact) + QStringLiteral(" ") + rawValue(preset)
                                             : aspectName(preset, compact));
    aspect_->setCheckedState(panel_.showAspect());

    std::vector<Part::Part> canvasParts{Part::symbolPart(QStringLiteral("paintbrush.pointed"), 12, QFont::Normal)};
    if (!compact) {
        canvasParts.push_back(Part::textPart(QStringLiteral("Canvas"), 13.5, QFont::DemiBold));
    }
    canvasParts.push_back(Part::symbolPart(QStringLiteral("chevron.down"), 9, QFont::Bold, Theme::textSecondary()));
    canvas_->setLook(toolbarLook(panel_.showCanvas()));
    canvas_->setParts(canvasParts);
    canvas_->setCheckedState(panel_.showCanvas());

    PreviewChromeButton::Look cropLook = toolbarLook(false);
    cropLook.padding = 4;
    cropLook.content = model.showCrop() ? Theme::accent() : Theme::text();
    crop_->setLook(cropLook);
    crop_->setParts(PreviewChromeButton::compactLabel(QStringLiteral("crop"), QStringLiteral("Crop"), compact, 13.5,
                                                      QFont::DemiBold));
    crop_->setCheckedState(model.showCrop());

    PreviewChromeButton::Look thumbnailLook = toolbarLook(false);
    thumbnailLook.padding = 4;
    thumbnail_->setLook(thumbnailLook);
    thumbnail_->setParts(PreviewChromeButton::compactLabel(QStringLiteral("photo"), QStringLiteral("Thumbnail"),
                                                           compact, 13.5, QFont::DemiBold));
    refreshZoom();
}

void PreviewToolbar::refreshZoom()
{
    const EditorModel& model = panel_.model();
    zoomSlider_->setValue(
        std::clamp(model.previewZoom().value_or(model.previewFitScale()), kToolbarZoomLow, kToolbarZoomHigh));
    zoomPercent_->setText(zoomPercentText(model.previewZoom()));
}

void PreviewToolbar::syncPopovers()
{
    const auto sync = [this](QPointer<PreviewPopover>& popover, bool open, PreviewChromeButton* anchor,
                             auto makeContent, auto closeFlag) {
        if (open && !popover) {
            popover = new PreviewPopover(makeContent(), this);
            // A click outside that closes the popover must not reach the button under it and open it again.
            popover->setAttribute(Qt::WA_NoMouseReplay);
            connect(popover, &PreviewPopover::closed, this, closeFlag);
            popover->showBelow(anchor);
        } else if (!open && popover) {
            PreviewPopover* closing = popover;
            popover = nullptr;
            closing->close();
            closing->deleteLater();
        }
    };
    sync(
        aspectPopover_, panel_.showAspect(), aspect_,
        [this] { return new AspectMenu(panel_.model(), [this] { panel_.setShowAspect(false); }); },
        [this] { panel_.setShowAspect(false); });
    sync(
        canvasPopover_, panel_.showCanvas(), canvas_, [this] { return new CanvasPopover(panel_.model()); },
        [this] { panel_.setShowCanvas(false); });
}

void PreviewToolbar::chooseThumbnail()
{
    EditorModel& model = panel_.model();
    const double seconds = model.currentTime();
    model.edit(std::nullopt, [seconds](Project& project) { project.thumbnailTime = seconds; });
    if (panel_.actions().saveThumbnail) {
        panel_.actions().saveThumbnail();
    }
}

} // namespace vorlen
