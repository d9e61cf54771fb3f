/*
 * Shows a screenshot in a styled frame, lets the user draw on it or crop it, and hands the result
 * out by clipboard, file or drag. Control edits go through editStyle and setStyle, marks through
 * applyMark and undo; each path ends in rerender, which raises generation_ and has a pool thread
 * draw. generation_ ties a drawn picture to the style and marks it came from, so rendered() can
 * tell a current picture from a stale one. Copying and saving redraw a stale picture on the spot,
 * while dragging does nothing then. The worker gets copies and leaves the view's state to the GUI
 * thread.
 */
#include "ScreenshotEditor/ScreenshotEditorView.h"

#include "Core/Settings/Prefs.h"
#include "Design/ColorText.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Editor/PanelFrame.h"
#include "Design/Theme.h"
#include "Editor/Inspectors/ColorSwatchCell.h"
#include "Platform/Process/AtomicFile.h"
#include "Render/GradientLibrary.h"
#include "Render/WallpaperLibrary.h"
#include "ScreenshotEditor/ScreenshotMarkupCanvas.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace vorlen {

namespace {

using ScreenshotBeautifier::Style;

// Set by tests: rendering fails, as it does when the styled picture's memory cannot be had.
std::atomic<bool> screenshotEditorRenderFails = false;

// Both the background render and waitForRender go through here, so the test switch fails either
// one. It runs on pool threads too, hence the atomic flag.
std::optional<QImage> screenshotEditorRender(const QImage& image, const Style& style)
{
    if (screenshotEditorRenderFails.load())
        return std::nullopt;
    return ScreenshotBeautifier::render(image, style);
}

const QString kScreenshotEditorUndrawn = QStringLiteral("The styled screenshot could not be drawn.");

// An empty array is the failure signal that copy and save test for. JPEG has no alpha channel, so
// the image is first turned into plain RGB; PNG gets it unchanged.
QByteArray screenshotEditorEncode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0) {
        if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
            return {};
    } else if (!writer.write(image)) {
        return {};
    }
    return bytes;
}

// The buttons show only symbols: their names are what a screen reader says and what the tooltip shows.
void nameOptionButtons(OptionRow& picker, const QStringList& names)
{
    // Names are matched to buttons by position, so a caller must list them in the order of the
    // picker's options. A position without a button is skipped.
    for (qsizetype index = 0; index < names.size(); ++index) {
        if (DesignButton* button = picker.optionButton(index)) {
            button->setAccessibleName(names[index]);
            button->setToolTip(names[index]);
        }
    }
}

QLabel* screenshotEditorRowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

// The title doubles as the control's accessible name, the only one that aspect_ and colorWell_ are
// given here. The row becomes the parent of label and control.
QWidget* screenshotEditorRow(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screenshotEditorRowLabel(title));
    layout->addStretch(1);
    layout->addWidget(control);
    control->setAccessibleName(title);
    return row;
}

} // namespace

// working_ copies image_, not the moved-from parameter, and members are set up in declaration
// order, so image_ must stay declared ahead of working_. QImage shares its pixels until one copy
// is changed, which makes the second image cheap.
ScreenshotEditorView::ScreenshotEditorView(QImage image, QString filePath, std::function<void()> close, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), working_(image_), filePath_(std::move(filePath)),
      close_(std::move(close)), style_(ScreenshotBeautifier::savedStyle())
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::windowBG());
    colours.setColor(QPalette::WindowText, Theme::text());
    setPalette(colours);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);

    // Preview pane: the markup tools over the canvas, the message over its bottom.
    auto* previewPane = new QWidget;
    auto* previewColumn = new QVBoxLayout(previewPane);
    previewColumn->setContentsMargins(10, 8, 10, 0);
    previewColumn->setSpacing(4);
    auto* toolRow = new QHBoxLayout;
    toolPicker_ = new ChipPicker({{int(Tool::preview), QStringLiteral("Preview")},
                                  {int(Tool::arrow), QStringLiteral("Arrow")},
                                  {int(Tool::box), QStringLiteral("Box")},
                                  {int(Tool::crop), QStringLiteral("Crop")}},
                                 int(Tool::preview));
    toolPicker_->setAccessibleName(QStringLiteral("Markup tool"));
    toolPicker_->setFixedWidth(300);
    connect(toolPicker_, &OptionRow::selectionEdited, this,
            [this](const QVariant& value) { setTool(Tool(value.toInt())); });
    undoButton_ = new QPushButton(QStringLiteral("Undo"));
    undoButton_->setShortcut(QKeySequence::Undo);
    undoButton_->setEnabled(false);
    connect(undoButton_, &QPushButton::clicked, this, &ScreenshotEditorView::undo);
    toolRow->addWidget(toolPicker_);
    toolRow->addWidget(undoButton_);
    toolRow->addStretch(1);
    previewColumn->addLayout(toolRow);
    canvas_ = new ScreenshotMarkupCanvas;
    canvas_->onMark = [this](const QImage& marked) { applyMark(marked); };
    canvas_->onDragOut = [this] { startDrag(); };
    previewColumn->addWidget(canvas_, 1);
    // A child of the canvas outside any layout, so it takes no room; flash() sizes, places and
    // raises it each time.
    messageLabel_ = new QLabel(canvas_);
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,204); "
                                                "border-radius: 14px; padding: 7px 12px; font-size: 12.5pt; "
                                                "font-weight: 500; }"));
    messageLabel_->hide();
    row->addWidget(new PanelFrame(previewPane), 1);

    auto* column = new QWidget;
    column->setFixedWidth(330);
    buildControls(column);
    row->addWidget(new PanelFrame(column));

    // syncControls uses the control pointers that buildControls fills in, so it has to follow it;
    // rerender comes last because its picture goes to canvas_.
    syncControls();
    rerender();
}

ScreenshotEditorView::~ScreenshotEditorView()
{
    *alive_ = false;
}

void ScreenshotEditorView::buildControls(QWidget* column)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Resets to the built-in style, not to the saved default that the constructor loads.
    layout->addWidget(new InspectorHeader(QStringLiteral("Beautify"), [this] { setStyle(Style()); }));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = new QWidget;
    auto* sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(0);
    sectionColumn->addWidget(
        new InspectorSection(QStringLiteral("Background"), std::nullopt, buildBackgroundSection()));
    sectionColumn->addWidget(new InspectorSection(QStringLiteral("Frame"), std::nullopt, buildFrameSection()));
    sectionColumn->addStretch(1);
    scroll->setWidget(sections);
    layout->addWidget(scroll, 1);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto* bottom = new QWidget;
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(12, 12, 12, 12);
    bottomColumn->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    auto* copyButton = new QPushButton(QStringLiteral("Copy"));
    copyButton->setShortcut(QKeySequence::Copy);
    connect(copyButton, &QPushButton::clicked, this, &ScreenshotEditorView::copy);
    auto* saveButton = new QPushButton(QStringLiteral("Save…"));
    saveButton->setShortcut(QKeySequence::Save);
    connect(saveButton, &QPushButton::clicked, this, &ScreenshotEditorView::save);
    auto* closeButton = new QPushButton(QStringLiteral("Close"));
    connect(closeButton, &QPushButton::clicked, this, [this] {
        // An empty callback is allowed; calling an empty std::function would throw.
        if (close_)
            close_();
    });
    buttons->addWidget(copyButton);
    buttons->addWidget(saveButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    bottomColumn->addLayout(buttons);
    auto* defaultLink = new QPushButton(QStringLiteral("Save as default for new screenshots"));
    defaultLink->setFlat(true);
    defaultLink->setCursor(Qt::PointingHandCursor);
    defaultLink->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: 12px; }").arg(Theme::accent().name()));
    // Edits stay with this view until this button stores them; savedStyle() then supplies them to
    // views opened later. A failed store shows the reason and skips the confirmation.
    connect(defaultLink, &QPushButton::clicked, this, [this] {
        if (const Result<void> stored = ScreenshotBeautifier::setSavedStyle(style_); !stored) {
            QMessageBox::warning(this, QStringLiteral("Could not save the default style"), stored.error().message);
            return;
        }
        flash(QStringLiteral("Saved as default"));
    });
    bottomColumn->addWidget(defaultLink, 0, Qt::AlignHCenter);
    layout->addWidget(bottom);
}

QWidget* ScreenshotEditorView::buildBackgroundSection()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    kindPicker_ = new IconPicker({{int(BackgroundKind::wallpaper), QStringLiteral("photo.on.rectangle")},
                                  {int(BackgroundKind::gradient), QStringLiteral("circle.lefthalf.filled")},
                                  {int(BackgroundKind::color), QStringLiteral("paintpalette")},
                                  {int(BackgroundKind::none), QStringLiteral("square.dashed")}},
                                 int(style_.background.kind));
    kindPicker_->setAccessibleName(QStringLiteral("Background kind"));
    nameOptionButtons(*kindPicker_, {QStringLiteral("Wallpaper"), QStringLiteral("Gradient"), QStringLiteral("Color"),
                                     QStringLiteral("None")});
    connect(kindPicker_, &OptionRow::selectionEdited, this, [this](const QVariant& value) {
        // The inner lambda runs before editStyle returns, so capturing value by reference is
        // enough, here and in the other handlers of this kind.
        editStyle([&value](Style& style) { style.background.kind = BackgroundKind(value.toInt()); });
    });
    column->addWidget(kindPicker_, 0, Qt::AlignHCenter);

    gradientGrid_ = new QWidget;
    auto* gradients = new QGridLayout(gradientGrid_);
    gradients->setContentsMargins(0, 0, 0, 0);
    gradients->setSpacing(6);
    int index = 0;
    for (const GradientPreset& preset : GradientLibrary::all()) {
        auto* cell = new GradientSwatch(preset);
        cell->setMinimumSize(10, 34);
        cell->setMaximumHeight(34);
        gradients->addWidget(cell, index / 5, index % 5);
        ++index;
        gradientCells_.push_back(cell);
        connect(cell, &QAbstractButton::clicked, this,
                [this, id = preset.id] { editStyle([&id](Style& style) { style.background.gradientID = id; }); });
    }
    column->addWidget(gradientGrid_);

    wallpaperGrid_ = new QWidget;
    auto* wallpapers = new QGridLayout(wallpaperGrid_);
    wallpapers->setContentsMargins(0, 0, 0, 0);
    wallpapers->setSpacing(6);
    index = 0;
    WallpaperLibrary& library = WallpaperLibrary::shared();
    for (const Wallpaper& wallpaper : library.all()) {
        // At most 24 thumbnails, six rows of four, are made. A stored wallpaper further down the
        // list stays in the style, but no cell shows it as selected.
        if (index == 24)
            break;
        auto* cell = new WallpaperThumb(wallpaper, false, library);
        cell->setMinimumSize(10, 10);
        wallpapers->addWidget(cell, index / 4, index % 4);
        ++index;
        wallpaperCells_.push_back(cell);
        // The id is captured by value because the list returned by all() is gone once the loop
        // ends.
        connect(cell, &QAbstractButton::clicked, this,
                [this, id = wallpaper.id] { editStyle([&id](Style& style) { style.background.wallpaperID = id; }); });
    }
    column->addWidget(wallpaperGrid_);

    colorWell_ = new QPushButton;
    colorWell_->setFixedSize(44, 24);
    colorRow_ = screenshotEditorRow(QStringLiteral("Color"), colorWell_);
    connect(colorWell_, &QPushButton::clicked, this, [this] {
        const QColor picked = QColorDialog::getColor(colorFromHex(style_.background.colorHex), this,
                                                     QStringLiteral("Color"), QColorDialog::ShowAlphaChannel);
        if (!picked.isValid())
            return;
        // The dialog offers alpha, but the style keeps an opaque colour: alpha is set to 255 and
        // the text cut to seven characters, the length of # and six hex digits.
        QColor opaque = picked;
        opaque.setAlpha(255);
        editStyle([&opaque](Style& style) { style.background.colorHex = hexString(opaque).left(7); });
    });
    column->addWidget(colorRow_);

    // Padding is a fraction from 0 to 0.3, shown as a rounded percentage: 0.125 reads 13%.
    padding_ = new ValueSlider(
        QStringLiteral("Padding"), style_.background.padding, 0, 0.3,
        [](double value) { return QStringLiteral("%1%").arg(qRound(value * 100)); }, std::nullopt, 0.08);
    padding_->setAccessibleName(QStringLiteral("Padding"));
    connect(padding_, &ValueSlider::valueEdited, this,
            [this](double value) { editStyle([value](Style& style) { style.background.padding = value; }); });
    column->addWidget(padding_);
    return content;
}

QWidget* ScreenshotEditorView::buildFrameSection()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    corners_ = new IconPicker({{int(CornerStyle::square), QStringLiteral("square")},
                               {int(CornerStyle::rounded), QStringLiteral("app")},
                               {int(CornerStyle::squircle), QStringLiteral("seal")}},
                              int(style_.screen.cornerStyle));
    corners_->setAccessibleName(QStringLiteral("Corners"));
    nameOptionButtons(*corners_, {QStringLiteral("Square"), QStringLiteral("Rounded"), QStringLiteral("Squircle")});
    connect(corners_, &OptionRow::selectionEdited, this, [this](const QVariant& value) {
        editStyle([&value](Style& style) { style.screen.cornerStyle = CornerStyle(value.toInt()); });
    });
    column->addWidget(screenshotEditorRow(QStringLiteral("Corners"), corners_));

    // int() cuts the fraction off the readout instead of rounding: 14.9 reads 14. The style gets
    // the value as the slider reports it.
    radius_ = new ValueSlider(
        QStringLiteral("Radius"), style_.screen.radius, 0, 60, [](double value) { return QString::number(int(value)); },
        std::nullopt, 14);
    radius_->setAccessibleName(QStringLiteral("Radius"));
    connect(radius_, &ValueSlider::valueEdited, this,
            [this](double value) { editStyle([value](Style& style) { style.screen.radius = value; }); });
    column->addWidget(radius_);

    shadow_ = new IconPicker({{int(ShadowLevel::none), QStringLiteral("nosign")},
                              {int(ShadowLevel::soft), QStringLiteral("circle.lefthalf.filled")},
                              {int(ShadowLevel::medium), QStringLiteral("circle.bottomhalf.filled")},
                              {int(ShadowLevel::strong), QStringLiteral("circle.fill")}},
                             int(style_.screen.shadow));
    shadow_->setAccessibleName(QStringLiteral("Shadow"));
    nameOptionButtons(*shadow_, {QStringLiteral("No shadow"), QStringLiteral("Soft"), QStringLiteral("Medium"),
                                 QStringLiteral("Strong")});
    connect(shadow_, &OptionRow::selectionEdited, this, [this](const QVariant& value) {
        editStyle([&value](Style& style) { style.screen.shadow = ShadowLevel(value.toInt()); });
    });
    column->addWidget(screenshotEditorRow(QStringLiteral("Shadow"), shadow_));

    aspect_ = new DarkMenu({{int(AspectPreset::automatic), QStringLiteral("Auto")},
                            {int(AspectPreset::youtube), QStringLiteral("16:9")},
                            {int(AspectPreset::square), QStringLiteral("1:1")},
                            {int(AspectPreset::slides), QStringLiteral("4:3")},
                            {int(AspectPreset::portrait), QStringLiteral("4:5")},
                            {int(AspectPreset::reels), QStringLiteral("9:16")}},
                           int(style_.aspect));
    connect(aspect_, &DarkMenu::selectionEdited, this, [this](const QVariant& value) {
        editStyle([&value](Style& style) { style.aspect = AspectPreset(value.toInt()); });
    });
    column->addWidget(screenshotEditorRow(QStringLiteral("Aspect"), aspect_));
    return content;
}

// Pushes style_ into the controls, never the other way. The two grids and the colour row exclude
// each other by kind, and all three hide for BackgroundKind::none. Cells compare ids, so an id
// that no cell carries leaves all of them unselected.
void ScreenshotEditorView::syncControls()
{
    const BackgroundKind kind = style_.background.kind;
    kindPicker_->setSelection(int(kind));
    gradientGrid_->setVisible(kind == BackgroundKind::gradient);
    wallpaperGrid_->setVisible(kind == BackgroundKind::wallpaper);
    colorRow_->setVisible(kind == BackgroundKind::color);
    for (GradientSwatch* cell : gradientCells_)
        cell->setSelected(cell->preset().id == style_.background.gradientID);
    for (WallpaperThumb* cell : wallpaperCells_)
        cell->setSelected(cell->wallpaper().id == style_.background.wallpaperID);
    colorWell_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid #555; border-radius: 4px; }")
            .arg(colorFromHex(style_.background.colorHex).name()));
    padding_->setValue(style_.background.padding);
    corners_->setSelection(int(style_.screen.cornerStyle));
    radius_->setValue(style_.screen.radius);
    shadow_->setSelection(int(style_.screen.shadow));
    aspect_->setSelection(int(style_.aspect));
}

void ScreenshotEditorView::setStyle(const Style& style)
{
    // Without this test, a control reporting the value it already has would start another render
    // and make the current picture stale.
    if (style == style_)
        return;
    style_ = style;
    syncControls();
    rerender();
}

// The change works on a copy, so that setStyle can compare it with style_ and spot an edit that
// alters nothing. Changing style_ in place would make the two equal, and no render would follow.
void ScreenshotEditorView::editStyle(const std::function<void(Style&)>& change)
{
    Style edited = style_;
    change(edited);
    setStyle(edited);
}

// Empty from the moment rerender raises generation_ until a picture of that generation is stored,
// even while the canvas still shows the older one.
std::optional<QImage> ScreenshotEditorView::rendered() const
{
    if (!rendered_ || rendered_->generation != generation_)
        return std::nullopt;
    return rendered_->image;
}

QString ScreenshotEditorView::message() const
{
    return message_;
}

// Tool and ScreenshotMarkupCanvas::Mode are matched by number, so their values must stay in step.
// Switching tools changes what the canvas shows and starts no render; going back to the preview
// shows the last stored picture, possibly an older one, until a newer one is finished.
void ScreenshotEditorView::setTool(Tool tool)
{
    tool_ = tool;
    toolPicker_->setSelection(int(tool));
    canvas_->setMode(ScreenshotMarkupCanvas::Mode(int(tool)));
    // Marks are drawn on the plain image, so what is under the pointer is the image's own pixels.
    if (tool == Tool::preview)
        canvas_->setPicture(rendered_ ? std::optional<QImage>(rendered_->image) : std::nullopt);
    else
        canvas_->setPicture(working_);
}

// The mark arrives already drawn into the image, so undo needs whole images: the picture before
// the mark is stacked, and the new one becomes the base for the next mark. Style changes are not
// stacked, so undo leaves them in place.
void ScreenshotEditorView::applyMark(const QImage& marked)
{
    undo_.push_back(working_);
    working_ = marked;
    undoButton_->setEnabled(true);
    canvas_->setPicture(working_);
    rerender();
}

void ScreenshotEditorView::undo()
{
    // back() on an empty container is undefined, so the stack is tested here whatever the button's
    // state.
    if (undo_.empty())
        return;
    working_ = undo_.back();
    undo_.pop_back();
    undoButton_->setEnabled(!undo_.empty());
    // In the preview the canvas waits for the render below; showing working_ there would flash the
    // unstyled image.
    if (tool_ != Tool::preview)
        canvas_->setPicture(working_);
    rerender();
}

void ScreenshotEditorView::rerender()
{
    // One render runs in the background at a time, and a burst of edits shares a single follow-up.
    // If three edits arrive while generation 5 is being drawn, generation_ reaches 8; 5 is shown
    // as an interim picture though rendered() stays empty, then 8 is drawn, and 6 and 7 are
    // skipped.
    ++generation_;
    if (renderRunning_) {
        renderPending_ = true;
        return;
    }
    startRender();
}

void ScreenshotEditorView::startRender()
{
    renderRunning_ = true;
    renderPending_ = false;
    // Taken now because generation_ can move on while the worker draws; the result must be filed
    // under the state it was drawn from.
    const qint64 generation = generation_;
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        const std::optional<QImage> result = watcher->result();
        watcher->deleteLater();
        // Cleared even when the render failed; otherwise rerender would only mark renders as
        // pending and none would start again. A failure leaves the older picture on the canvas.
        renderRunning_ = false;
        // An older result than the one shown is never stored, so the preview never steps back.
        if (result && (!rendered_ || rendered_->generation < generation)) {
            rendered_ = RenderResult{*result, generation};
            if (tool_ == Tool::preview)
                canvas_->setPicture(result);
            emit renderedChanged();
        }
        if (renderPending_)
            startRender();
    });
    // The signal is connected before setFuture so that a quick finish is not missed. The captures
    // are copies, so later edits to working_ and style_ do not reach the running render.
    watcher->setFuture(
        QtConcurrent::run([image = working_, style = style_] { return screenshotEditorRender(image, style); }));
}

// Does not wait for a background render: a stale picture is drawn again on the calling thread,
// which blocks meanwhile. A null image means that drawing failed.
QImage ScreenshotEditorView::waitForRender()
{
    if (const std::optional<QImage> current = rendered())
        return *current;
    const std::optional<QImage> result = screenshotEditorRender(working_, style_);
    if (!result)
        return {};
    // Stored under the current generation, so a background render of the same or an older
    // generation that finishes later is dropped by the comparison in startRender.
    rendered_ = RenderResult{*result, generation_};
    if (tool_ == Tool::preview)
        canvas_->setPicture(result);
    return *result;
}

void ScreenshotEditorView::flash(const QString& text, int milliseconds)
{
    message_ = text;
    messageLabel_->setText(text);
    messageLabel_->setAccessibleName(text);
    // Sized before it is placed, since the centring uses the label's width: an 800 wide canvas and
    // a 200 wide label give x = 300.
    messageLabel_->adjustSize();
    // At the top: the recording toolbar stays above every window along the screen's bottom edge.
    messageLabel_->move((canvas_->width() - messageLabel_->width()) / 2, 20);
    messageLabel_->show();
    messageLabel_->raise();
    // The timer compares texts, so the timer of an earlier message does not hide a different one
    // shown since. With the view as its context, it does not fire once the view is gone.
    QTimer::singleShot(milliseconds, this, [this, text] {
        if (message_ == text) {
            message_.clear();
            messageLabel_->hide();
        }
    });
}

// The switch is process-wide: it affects every view and stays set until this is called with false.
void ScreenshotEditorView::setRenderFailsForTesting(bool fails)
{
    screenshotEditorRenderFails = fails;
}

void ScreenshotEditorView::alert(const QString& title, const QString& message, const QString& reason)
{
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box.setInformativeText(reason);
    box.exec();
}

void ScreenshotEditorView::copy()
{
    // The picture on the canvas will not do here: it can lag behind the last edit, and under a
    // markup tool it is the plain image.
    const QImage image = waitForRender();
    if (image.isNull()) {
        alert(QStringLiteral("Copy Screenshot"), QStringLiteral("Could not copy the screenshot"),
              kScreenshotEditorUndrawn);
        return;
    }
    // Encoding comes before the clipboard is touched, so a failure leaves its contents as they
    // were.
    const QByteArray png = screenshotEditorEncode(image, "png");
    if (png.isEmpty()) {
        alert(QStringLiteral("Copy Screenshot"), QStringLiteral("Could not copy the screenshot"),
              QStringLiteral("The image could not be encoded."));
        return;
    }
    // The picture is offered twice, as Qt image data and as ready PNG bytes. The clipboard takes
    // ownership of the object.
    auto* data = new QMimeData;
    data->setImageData(image);
    data->setData(QStringLiteral("image/png"), png);
    QApplication::clipboard()->setMimeData(data);
    flash(QStringLiteral("Copied"));
}

void ScreenshotEditorView::save()
{
    const QImage image = waitForRender();
    if (image.isNull()) {
        alert(QStringLiteral("Save Screenshot"), QStringLiteral("Could not save the screenshot"),
              kScreenshotEditorUndrawn);
        return;
    }
    const QFileInfo source(filePath_);
    // completeBaseName cuts only the last suffix, so shot.v2.png suggests "shot.v2
    // (beautified).png". An image without a file is called Screenshot and starts in the projects
    // folder.
    const QString stem = filePath_.isEmpty() ? QStringLiteral("Screenshot") : source.completeBaseName();
    const QString folder = filePath_.isEmpty() ? Prefs::projectsFolder() : source.absolutePath();
    QFileDialog dialog(this, QStringLiteral("Save Screenshot"), folder);
    dialog.setObjectName(QStringLiteral("screenshotSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({QStringLiteral("PNG Image (*.png)"), QStringLiteral("JPEG Image (*.jpg *.jpeg)")});
    dialog.selectFile(stem + QStringLiteral(" (beautified).png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The suffix of the chosen name decides the format, whatever its case, and the name filter
    // plays no part: a.JPG is written as JPEG, a name with another suffix or none as PNG.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool jpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    const QByteArray bytes = screenshotEditorEncode(image, jpeg ? "jpeg" : "png");
    const QString name = QFileInfo(path).fileName();
    const QString failed = QStringLiteral("Could not save %1").arg(name);
    if (bytes.isEmpty()) {
        alert(QStringLiteral("Save Screenshot"), failed, QStringLiteral("The image could not be encoded."));
        return;
    }
    if (const Result<void> written = AtomicFile::write(path, bytes); !written) {
        alert(QStringLiteral("Save Screenshot"), failed, written.error().message);
        return;
    }
    flash(QStringLiteral("Saved as \u201c%1\u201d").arg(name), 4000);
}

void ScreenshotEditorView::startDrag()
{
    // A stale picture means no drag; drawing it here would block the GUI thread in the middle of
    // the gesture.
    const std::optional<QImage> shown = rendered();
    if (!shown || !dragFolder_.isValid())
        return;
    // A folder per drag: a receiver still reading an earlier drag's file never sees it replaced.
    const QString folder = dragFolder_.filePath(QString::number(++dragCount_));
    const QString path = folder + QStringLiteral("/Screenshot.png");
    auto* data = new QMimeData;
    // The folder has to exist before the file is written. When either step fails, the drag goes on
    // with the image data alone, without a file link.
    if (AtomicFile::makeFolder(folder) && AtomicFile::write(path, screenshotEditorEncode(*shown, "png")))
        data->setUrls({QUrl::fromLocalFile(path)});
    data->setImageData(*shown);
    auto* drag = new QDrag(canvas_);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(shown->scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Copying is the only action offered to the receiver. exec() returns when the drag has ended.
    drag->exec(Qt::CopyAction);
}

} // namespace vorlen
