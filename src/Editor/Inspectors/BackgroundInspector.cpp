#include "Editor/Inspectors/BackgroundInspector.h"

#include "Design/ColorText.h"
#include "Design/DesignButton.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/FormText.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/FormRow.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/ColorPanelBridge.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Editor/Model/EditorDialogs.h"
#include "Editor/Model/EditorEdits.h"
#include "Render/DominantColors.h"
#include "Render/GradientLibrary.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace vorlen {

namespace {

const QString kBackgroundImageFilter =
    QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.webp *.gif *.bmp *.tif *.tiff)");

// 12 × 12 light grey with two darker 6 × 6 squares: the face of the transparent swatch.
const QImage& backgroundCheckerboard()
{
    static const QImage board = [] {
        QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromRgbF(0.85F, 0.85F, 0.85F));
        QPainter painter(&image);
        painter.fillRect(0, 0, 6, 6, QColor::fromRgbF(0.55F, 0.55F, 0.55F));
        painter.fillRect(6, 6, 6, 6, QColor::fromRgbF(0.55F, 0.55F, 0.55F));
        return image;
    }();
    return board;
}

QString backgroundFilterTitle(const QString& filter)
{
    if (filter == QLatin1String("Desktop")) {
        return QStringLiteral("Desktop wallpapers");
    }
    if (filter == QLatin1String("System")) {
        return QStringLiteral("System wallpapers");
    }
    if (filter == QLatin1String("Mine")) {
        return QStringLiteral("My wallpapers");
    }
    return QStringLiteral("All wallpapers");
}

QString backgroundQualityText(RenderQuality quality)
{
    switch (quality) {
    case RenderQuality::fast:
        return QStringLiteral("Fast: blurs a half-size copy. Quickest, a little softer.");
    case RenderQuality::balanced:
        return QStringLiteral("Balanced: one full-size blur pass.");
    case RenderQuality::best:
        return QStringLiteral("Best: two passes, so streaks fade out smoothly. Slowest.");
    }
    return {};
}

} // namespace

BackgroundInspector::BackgroundInspector(EditorModel& model, std::shared_ptr<EditorDialogs> dialogs,
                                         WallpaperLibrary& library, QWidget* parent)
    : InspectorForm(model, QStringLiteral("Background"), EditorEdits::resetBackground, parent),
      dialogs_(std::move(dialogs)), library_(library)
{
    QVBoxLayout* section = addSection(QStringLiteral("Background"));
    auto* kinds = nameOptions(
        new IconPicker({{int(BackgroundKind::wallpaper), QStringLiteral("photo.on.rectangle")},
                        {int(BackgroundKind::gradient), QStringLiteral("circle.lefthalf.filled")},
                        {int(BackgroundKind::color), QStringLiteral("paintpalette")},
                        {int(BackgroundKind::image), QStringLiteral("photo")}},
                       {}),
        {QStringLiteral("Wallpaper"), QStringLiteral("Gradient"), QStringLiteral("Color"), QStringLiteral("Image")});
    kinds->setAccessibleName(QStringLiteral("Background kind"));
    section->addWidget(kinds, 0, Qt::AlignLeft);
    connect(kinds, &OptionRow::selectionEdited, this,
            [this](const QVariant& value) { selectKind(BackgroundKind(value.toInt())); });
    addWallpaperPanel(section);
    addGradientPanel(section);
    addColorPanel(section);
    addImagePanel(section);
    DesignButton* pick =
        addWideButton(section, QStringLiteral("Pick Colors from Frame"), QStringLiteral("eyedropper"), 28);
    connect(pick, &QAbstractButton::clicked, this, [this] { pickColorsFromFrame(); });

    QVBoxLayout* look = addSection(std::nullopt);
    addSlider(
        look, QStringLiteral("Padding"), 0, 0.3, percentText, 0.06, QStringLiteral("background.padding"),
        [](auto& p) -> auto& { return p.background.padding; });
    addSlider(
        look, QStringLiteral("Blur"), 0, 60, [](double v) { return InspectorText::whole(v); }, 0,
        QStringLiteral("background.blur"), [](auto& p) -> auto& { return p.background.blur; });
    addDivider();
    QVBoxLayout* render = addSection(QStringLiteral("Render"));
    addToggle(
        render, QStringLiteral("Motion blur"), QStringLiteral("Blurs the frame while a zoom moves in or out."),
        QStringLiteral("motion.motionBlur"), [](auto& p) -> auto& { return p.motion.motionBlur; });
    addSlider(
        render, QStringLiteral("Amount"), 0, 1, percentText, std::nullopt, QStringLiteral("motion.amount"),
        [](auto& p) -> auto& { return p.motion.amount; });
    addEnumPicker<RenderQuality>(
        render, QStringLiteral("Quality"),
        nameOptions(new IconPicker({{int(RenderQuality::fast), QStringLiteral("hare")},
                                    {int(RenderQuality::balanced), QStringLiteral("gauge.with.dots.needle.50percent")},
                                    {int(RenderQuality::best), QStringLiteral("tortoise")}},
                                   {}),
                    {QStringLiteral("Fast"), QStringLiteral("Balanced"), QStringLiteral("Best")}),
        QStringLiteral("motion.quality"), [](auto& p) -> auto& { return p.motion.quality; });
    QLabel* qualityText = addNote(render, {}, 11, Theme::textSecondary());

    onRefresh([this, kinds, qualityText] {
        const Project& project = this->model().project();
        const BackgroundKind kind = project.background.kind;
        kinds->setSelection(int(kind == BackgroundKind::none ? BackgroundKind::color : kind));
        qualityText->setText(backgroundQualityText(project.motion.quality));
    });
}

void BackgroundInspector::addWallpaperPanel(QBoxLayout* section)
{
    filterChips_ = new ChipPicker({{QStringLiteral("All"), QStringLiteral("All")},
                                   {QStringLiteral("Desktop"), QStringLiteral("Desktop")},
                                   {QStringLiteral("System"), QStringLiteral("System")},
                                   {QStringLiteral("Mine"), QStringLiteral("Mine")}},
                                  filter_, 26);
    filterChips_->setAccessibleName(QStringLiteral("Wallpaper filter"));
    filterChips_->setFixedWidth(220);
    connect(filterChips_, &OptionRow::selectionEdited, this,
            [this](const QVariant& value) { setFilter(value.toString()); });
    auto* random = new IconButton(QStringLiteral("shuffle"), 26, QStringLiteral("Random wallpaper"));
    connect(random, &QAbstractButton::clicked, this, [this] { randomWallpaper(); });
    auto* add = new IconButton(QStringLiteral("plus.circle"), 24, QStringLiteral("Add your own wallpaper"));
    connect(add, &QAbstractButton::clicked, this, [this] { addWallpaper(); });
    filterTitle_ = new FormText({}, {12, Theme::textSecondary(), QFont::Normal, Theme::FontDesign::standard, false});
    showAllButton_ = new InspectorButton(QStringLiteral("Show all"), {}, 24, std::nullopt, false);
    connect(showAllButton_, &QAbstractButton::clicked, this, [this] { setShowAll(!showAll_); });

    wallpaperPanel_ = FormPanel::column(10, {FormBox::row(4, {filterChips_, FormItem::space(), random, add}),
                                             FormBox::row(-1, {filterTitle_, FormItem::space(), showAllButton_})});
    emptyWallpapers_ = addNote(wallpaperPanel_->box(), {}, 11.5, Theme::textTertiary());
    wallpaperGrid_ = new FormGrid(5, 6);
    wallpaperGrid_->shareWidth();
    wallpaperPanel_->box()->addLayout(wallpaperGrid_);
    section->addWidget(wallpaperPanel_);
    onRefresh([this] {
        const bool isShown = model().project().background.kind == BackgroundKind::wallpaper;
        wallpaperPanel_->setVisible(isShown);
        if (isShown) {
            rebuildWallpapers();
        }
    });
}

void BackgroundInspector::addGradientPanel(QBoxLayout* section)
{
    const QPointer<EditorModel> owner(&model());
    auto* presets = new FormGrid(5, 6);
    presets->shareWidth();
    for (const GradientPreset& preset : GradientLibrary::all()) {
        auto* cell = new GradientSwatch(preset);
        presets->place(cell, int(gradientCells_.size()));
        gradientCells_.push_back(cell);
        connect(cell, &QAbstractButton::clicked, this, [owner, id = preset.id] {
            if (owner) {
                owner->edit(std::nullopt, [&id](Project& p) {
                    p.background.kind = BackgroundKind::gradient;
                    p.background.gradientID = id;
                });
            }
        });
    }
    const auto well = [this, owner](int index) {
        return colorWell(
            QStringLiteral("Custom gradient color %1").arg(index + 1),
            [owner, index] {
                if (!owner) {
                    return QColor(Qt::black);
                }
                const std::vector<QString>& colours = owner->project().background.customGradient;
                return colorFromHex(std::size_t(index) < colours.size() ? colours[std::size_t(index)]
                                                                        : QStringLiteral("#000000"));
            },
            [owner, index](const QColor& colour) {
                if (owner) {
                    owner->edit(QStringLiteral("grad%1").arg(index), [index, hex = hexString(colour)](Project& p) {
                        EditorEdits::setCustomGradientColor(p, index, hex);
                    });
                }
            });
    };
    auto* use = new InspectorButton(QStringLiteral("Use"), {}, 24, std::nullopt, false);
    connect(use, &QAbstractButton::clicked, this, [owner] {
        if (owner) {
            owner->edit(std::nullopt, [](Project& p) {
                p.background.kind = BackgroundKind::gradient;
                p.background.gradientID = QStringLiteral("custom");
            });
        }
    });
    auto* panel = FormPanel::column(
        10, {presets, FormBox::row(8, {rowTitle(QStringLiteral("Custom")), well(0), well(1), FormItem::space(), use})});
    ValueSlider* angle = addSlider(
        panel->box(), QStringLiteral("Angle"), 0, 360,
        [](double v) { return InspectorText::whole(v, QStringLiteral("°")); }, 135,
        QStringLiteral("background.gradientAngle"), [](auto& p) -> auto& { return p.background.gradientAngle; });
    angle->setToolTip(QStringLiteral("Direction of the gradient. Presets turn from their own look; 135° shows them as "
                                     "designed."));
    section->addWidget(panel);
    onRefresh([this, panel] {
        const BackgroundSettings& background = model().project().background;
        panel->setVisible(background.kind == BackgroundKind::gradient);
        for (GradientSwatch* cell : gradientCells_) {
            cell->setSelected(background.gradientID == cell->preset().id);
        }
    });
}

void BackgroundInspector::addColorPanel(QBoxLayout* section)
{
    const QPointer<EditorModel> owner(&model());
    auto* grid = new FormGrid(5, 8);
    grid->shareWidth();
    auto* panel = new FormPanel(grid);
    auto* transparent = new ColorSwatchCell(QBrush(backgroundCheckerboard()), false);
    transparent->setToolTip(QStringLiteral("Transparent (ProRes 4444 / GIF keep the alpha channel)"));
    transparent->setAccessibleName(QStringLiteral("Transparent"));
    connect(transparent, &QAbstractButton::clicked, this, [owner] {
        if (owner) {
            owner->edit(std::nullopt, [](Project& p) { p.background.kind = BackgroundKind::none; });
        }
    });
    colorCells_.push_back(transparent);
    for (const QString& hex : kPresetColors) {
        auto* cell = new ColorSwatchCell(QBrush(colorFromHex(hex)), false);
        cell->setAccessibleName(QStringLiteral("Color %1").arg(hex));
        connect(cell, &QAbstractButton::clicked, this, [owner, hex] {
            if (owner) {
                owner->edit(std::nullopt, [&hex](Project& p) {
                    p.background.kind = BackgroundKind::color;
                    p.background.colorHex = hex;
                });
            }
        });
        colorCells_.push_back(cell);
    }
    auto* custom = new ColorSwatchCell(QBrush(colorFromHex(QStringLiteral("#3A7BF6"))), false);
    custom->setBadge(true);
    custom->setToolTip(QStringLiteral("Custom color"));
    custom->setAccessibleName(QStringLiteral("Custom color"));
    connect(custom, &QAbstractButton::clicked, this, [owner] {
        if (!owner) {
            return;
        }
        ColorPanelBridge::shared().open(colorFromHex(owner->project().background.colorHex), [owner](const QColor& c) {
            if (owner) {
                owner->edit(QStringLiteral("bgcolor"), [hex = hexString(c)](Project& p) {
                    p.background.kind = BackgroundKind::color;
                    p.background.colorHex = hex;
                });
            }
        });
    });
    colorCells_.push_back(custom);
    for (std::size_t cell = 0; cell < colorCells_.size(); ++cell) {
        grid->place(colorCells_[cell], int(cell));
    }
    section->addWidget(panel);
    onRefresh([this, panel, custom] {
        const BackgroundSettings& background = model().project().background;
        const QString upper = background.colorHex.toUpper();
        panel->setVisible(background.kind == BackgroundKind::color || background.kind == BackgroundKind::none);
        colorCells_.front()->setSelected(background.kind == BackgroundKind::none);
        for (qsizetype preset = 0; preset < kPresetColors.size(); ++preset) {
            colorCells_[std::size_t(preset) + 1]->setSelected(background.kind == BackgroundKind::color &&
                                                              upper == kPresetColors[preset]);
        }
        const bool isCustom = background.kind == BackgroundKind::color && !kPresetColors.contains(upper);
        custom->setSelected(isCustom);
        custom->setFill(QBrush(colorFromHex(isCustom ? background.colorHex : QStringLiteral("#3A7BF6"))));
    });
}

void BackgroundInspector::addImagePanel(QBoxLayout* section)
{
    auto* panel = FormPanel::column(8);
    QLabel* imageName = addNote(panel->box(), {}, 12, Theme::textSecondary());
    auto* choose =
        new InspectorButton(QStringLiteral("Choose Image…"), QStringLiteral("photo"), 28, std::nullopt, false);
    connect(choose, &QAbstractButton::clicked, this, [this] { chooseImage(); });
    panel->box()->addWidget(choose, 0, Qt::AlignLeft);
    section->addWidget(panel);
    onRefresh([this, panel, imageName] {
        const BackgroundSettings& background = model().project().background;
        panel->setVisible(background.kind == BackgroundKind::image);
        imageName->setVisible(background.imagePath.has_value());
        imageName->setText(background.imagePath ? QFileInfo(*background.imagePath).fileName() : QString());
    });
}

void BackgroundInspector::selectKind(BackgroundKind kind)
{
    std::vector<QString> known;
    if (kind == BackgroundKind::wallpaper) {
        for (const Wallpaper& wallpaper : library_.all()) {
            known.push_back(wallpaper.id);
        }
    }
    model().edit(std::nullopt,
                 [kind, &known](Project& project) { EditorEdits::selectBackgroundKind(project, kind, known); });
    if (kind == BackgroundKind::wallpaper && known.empty()) {
        model().flash(QStringLiteral("No wallpapers found on this computer — add your own with +"));
    }
}

void BackgroundInspector::setFilter(const QString& filter)
{
    filter_ = filter;
    filterChips_->setSelection(filter);
    rebuildWallpapers();
}

void BackgroundInspector::setShowAll(bool showAll)
{
    showAll_ = showAll;
    rebuildWallpapers();
}

std::vector<Wallpaper> BackgroundInspector::wallpapers()
{
    QString group;
    if (filter_ == QLatin1String("Desktop")) {
        group = QStringLiteral("Desktop");
    } else if (filter_ == QLatin1String("System")) {
        group = QStringLiteral("System");
    } else if (filter_ == QLatin1String("Mine")) {
        group = QStringLiteral("My Wallpapers");
    }
    std::vector<Wallpaper> kept;
    for (Wallpaper& wallpaper : library_.all()) {
        if (group.isEmpty() || wallpaper.group == group) {
            kept.push_back(std::move(wallpaper));
        }
    }
    return kept;
}

void BackgroundInspector::rebuildWallpapers()
{
    const std::vector<Wallpaper> list = wallpapers();
    const bool collapsed = !showAll_ && list.size() > std::size_t(kCollapsedWallpapers);
    const std::size_t shownCount = collapsed ? std::size_t(kCollapsedWallpapers) : list.size();
    const std::vector<Wallpaper> shown(list.begin(), list.begin() + std::ptrdiff_t(shownCount));
    filterTitle_->setText(backgroundFilterTitle(filter_));
    showAllButton_->setVisible(list.size() > std::size_t(kCollapsedWallpapers));
    showAllButton_->setText(showAll_ ? QStringLiteral("Show less")
                                     : QStringLiteral("Show all %1").arg(static_cast<qulonglong>(list.size())));
    showAllButton_->updateGeometry();
    emptyWallpapers_->setVisible(list.empty());
    emptyWallpapers_->setText(filter_ == QLatin1String("Mine") ? QStringLiteral("Add your own images with +.")
                                                               : QStringLiteral("None on this computer."));
    const BackgroundSettings& background = model().project().background;
    if (!wallpapersShown_ || shown != shownWallpapers_) {
        for (WallpaperThumb* cell : wallpaperCells_) {
            cell->hide();
            cell->deleteLater();
        }
        wallpaperCells_.clear();
        const QPointer<EditorModel> owner(&model());
        int index = 0;
        for (const Wallpaper& wallpaper : shown) {
            auto* cell = new WallpaperThumb(wallpaper, false, library_);
            wallpaperGrid_->place(cell, index);
            ++index;
            connect(cell, &QAbstractButton::clicked, this, [owner, id = wallpaper.id] {
                if (owner) {
                    owner->edit(std::nullopt, [&id](Project& p) {
                        p.background.kind = BackgroundKind::wallpaper;
                        p.background.wallpaperID = id;
                    });
                }
            });
            wallpaperCells_.push_back(cell);
        }
        shownWallpapers_ = shown;
        wallpapersShown_ = true;
    }
    for (WallpaperThumb* cell : wallpaperCells_) {
        cell->setSelected(background.kind == BackgroundKind::wallpaper &&
                          background.wallpaperID == cell->wallpaper().id);
    }
}

void BackgroundInspector::randomWallpaper()
{
    const std::vector<Wallpaper> list = wallpapers();
    if (list.empty()) {
        model().flash(filter_ == QLatin1String("Mine")
                          ? QStringLiteral("No wallpapers of your own yet — add one with +")
                          : QStringLiteral("No wallpapers to pick from"));
        return;
    }
    const QString id = list[QRandomGenerator::system()->bounded(quint32(list.size()))].id;
    model().edit(std::nullopt, [&id](Project& p) {
        p.background.kind = BackgroundKind::wallpaper;
        p.background.wallpaperID = id;
    });
}

void BackgroundInspector::addWallpaper()
{
    if (!dialogs_) {
        return;
    }
    const std::optional<QStringList> files =
        dialogs_->chooseFiles(QStringLiteral("Add Wallpapers"), {kBackgroundImageFilter}, true);
    if (!files || files->isEmpty()) {
        return;
    }
    const WallpaperLibrary::AddResult result =
        library_.addUserWallpapers(std::vector<QString>(files->begin(), files->end()), library_.userFolder());
    if (!result.added.empty()) {
        filter_ = QStringLiteral("Mine");
        filterChips_->setSelection(filter_);
        const QString id = result.added.front();
        model().edit(std::nullopt, [&id](Project& p) {
            p.background.kind = BackgroundKind::wallpaper;
            p.background.wallpaperID = id;
        });
        rebuildWallpapers();
    }
    if (!result.failed.empty()) {
        QString message = QStringLiteral("Couldn’t add “%1”").arg(result.failed.front().name);
        if (result.failed.size() > 1) {
            message += QStringLiteral(" (and %1 more)").arg(static_cast<qulonglong>(result.failed.size() - 1));
        }
        dialogs_->alert(message + QStringLiteral(" to My Wallpapers"), result.failed.front().reason);
    } else if (result.added.size() == 1) {
        model().flash(QStringLiteral("Added to My Wallpapers"));
    } else {
        model().flash(
            QStringLiteral("Added %1 wallpapers to My Wallpapers").arg(static_cast<qulonglong>(result.added.size())));
    }
}

void BackgroundInspector::chooseImage()
{
    if (!dialogs_) {
        return;
    }
    const std::optional<QStringList> files =
        dialogs_->chooseFiles(QStringLiteral("Choose Image"), {kBackgroundImageFilter}, false);
    if (!files || files->isEmpty()) {
        return;
    }
    const QString path = QFileInfo(files->front()).absoluteFilePath();
    model().edit(std::nullopt, [&path](Project& p) {
        p.background.kind = BackgroundKind::image;
        p.background.imagePath = path;
    });
}

void BackgroundInspector::pickColorsFromFrame(std::function<void()> done)
{
    if (!model().built()) {
        model().flash(QStringLiteral("The preview isn’t ready yet — try again in a moment"));
        if (done) {
            done();
        }
        return;
    }
    const QPointer<EditorModel> owner(&model());
    model().renderFrame(model().currentTime(), [owner, done = std::move(done)](std::optional<QImage> frame) {
        if (owner) {
            if (!frame || frame->isNull()) {
                owner->flash(QStringLiteral("Couldn’t read the current frame"));
            } else {
                const QImage small = frame->width() > 320 || frame->height() > 320
                                         ? frame->scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                         : *frame;
                const std::vector<QString> colours = DominantColors::extract(small, 2);
                owner->edit(std::nullopt, [&colours](Project& p) {
                    p.background.customGradient = colours;
                    p.background.kind = BackgroundKind::gradient;
                    p.background.gradientID = QStringLiteral("custom");
                });
                owner->flash(QStringLiteral("Custom gradient made from the frame’s colors"));
            }
        }
        if (done) {
            done();
        }
    });
}

void BackgroundInspector::writeGradientColor(int index, const QColor& colour)
{
    model().edit(QStringLiteral("grad%1").arg(index), [index, hex = hexString(colour)](Project& project) {
        EditorEdits::setCustomGradientColor(project, index, hex);
    });
}

} // namespace vorlen
