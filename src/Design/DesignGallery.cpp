/*
 * Builds one widget that shows the kit's controls side by side in their various states, and finds
 * the named samples in it again. The editor controls fill the left column and the settings
 * controls the right. Widgets are created without a parent and become owned when a layout or
 * container takes them in. States that normally need a pointer or a press are set by hand, so the
 * gallery looks the same without any input. Samples are marked through their object names, which
 * gallerySamples() later searches for.
 */
#include "Design/DesignGallery.h"

#include "Core/Document/TimeText.h"
#include "Design/ColorText.h"
#include "Design/Editor/EditorButtons.h"
#include "Design/Editor/EditorSliders.h"
#include "Design/Editor/EditorSwitch.h"
#include "Design/Editor/Inspector.h"
#include "Design/Editor/KeyCap.h"
#include "Design/Editor/OptionPickers.h"
#include "Design/Editor/PanelFrame.h"
#include "Design/Painting.h"
#include "Design/Settings/SettingsButtons.h"
#include "Design/Settings/SettingsPage.h"
#include "Design/Settings/SettingsPalette.h"
#include "Design/Settings/SettingsRows.h"
#include "Design/Settings/SettingsToggles.h"
#include "Design/Settings/VPopup.h"
#include "Design/Settings/VSlider.h"
#include "Design/Symbols.h"
#include "Design/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorlen {

namespace {

// Shared by gallerySample(), which writes it, and gallerySamples(), which searches for it. A
// widget named without it is not found.
const char* const kGallerySamplePrefix = "sample:";

// Every glyph of the symbol set in a grid, to check them by eye.
class GallerySymbolSheet : public QWidget {
public:
    explicit GallerySymbolSheet(QWidget* parent) : QWidget(parent)
    {
        // Rounds up to whole rows of eight: 17 names give (17 + 7) / 8 = 3 rows, so the sheet is
        // 256 wide and 96 high.
        const qsizetype rows = (Symbols::names().size() + 7) / 8;
        setFixedSize(8 * 32, int(rows) * 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QStringList names = Symbols::names();
        for (qsizetype index = 0; index < names.size(); ++index) {
            // Fills row by row: index 10 lands in column 2 of row 1, so its cell starts at x 64, y
            // 32. The cell size has to match the one the constructor used, or glyphs fall outside
            // the sheet.
            const QRectF cell(double(index % 8) * 32, double(index / 8) * 32, 32, 32);
            Symbols::draw(painter, names[index], cell, 16, QFont::Medium, Theme::text());
        }
    }
};

// Marks the widget as a sample and returns the same pointer, so a control can be created, named
// and added to a layout in one expression. It replaces any object name the widget had.
QWidget* gallerySample(const QString& name, QWidget* widget)
{
    widget->setObjectName(QString::fromLatin1(kGallerySamplePrefix) + name);
    return widget;
}

void setBackground(QWidget& widget, const QColor& colour)
{
    // A plain child widget paints no background of its own. Without this flag the palette colour
    // set below would not show.
    widget.setAutoFillBackground(true);
    // The palette is copied, changed and set back, which keeps the other roles as they were.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
}

QLabel* galleryCaption(const QString& text, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setFont(Theme::font(11, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A line of samples under a caption.
QWidget* galleryLine(const QString& caption, std::initializer_list<QWidget*> samples, const QColor& captionColour)
{
    // The line is returned without a parent; the column layout that receives it takes care of
    // that. Samples passed in must not be in use elsewhere, since a widget has one parent.
    auto* line = new QWidget;
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(galleryCaption(caption, captionColour));
    // This row has no widget yet while samples are added to it. They become children of the line
    // when addLayout() below attaches the row.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (QWidget* sample : samples) {
        // Centring keeps each sample at its own height, so controls of different heights share a
        // middle line instead of being stretched.
        row->addWidget(sample, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, which keeps the samples packed to the left.
    row->addStretch(1);
    column->addLayout(row);
    return line;
}

// Each entry pairs a value with its label. They differ in the last one, so a picker is given "1:1"
// to choose the entry that reads "Square".
Options galleryAspects()
{
    return {{QStringLiteral("16:9"), QStringLiteral("16:9")},
            {QStringLiteral("4:3"), QStringLiteral("4:3")},
            {QStringLiteral("1:1"), QStringLiteral("Square")}};
}

// Builds the left column: lines of buttons first, then a sample inspector, then switches, key
// caps, a panel and the symbol sheet. Controls that need a state are prepared before the line that
// shows them, because the setters cannot be called within the list.
QWidget* editorColumn()
{
    auto* column = new QWidget;
    setBackground(*column, Theme::windowBG());
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    const QColor caption = Theme::textTertiary();

    auto* active = new BarButton(QStringLiteral("Record"), QStringLiteral("record.circle"));
    active->setActive(true);
    auto* prominent = new BarButton(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"));
    prominent->setProminent(true);
    // Both flags together, to show how the prominent look and the active look combine.
    auto* prominentActive = new BarButton(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"));
    prominentActive->setProminent(true);
    prominentActive->setActive(true);
    auto* hovered = new BarButton(QStringLiteral("Hovered"), QStringLiteral("gearshape"));
    // Forces the hover look, as no pointer is over the button. A real pointer entering and leaving
    // it afterwards clears it again.
    hovered->setHoveredForTesting(true);
    auto* chevron = new BarButton(QStringLiteral("Aspect"), QStringLiteral("square"));
    chevron->setTrailingChevron(true);
    layout->addWidget(galleryLine(
        QStringLiteral("Bar buttons"),
        {gallerySample(QStringLiteral("bar-rest"), new BarButton(QStringLiteral("Cut"), QStringLiteral("scissors"))),
         gallerySample(QStringLiteral("bar-active"), active), gallerySample(QStringLiteral("bar-prominent"), prominent),
         gallerySample(QStringLiteral("bar-prominent-active"), prominentActive),
         gallerySample(QStringLiteral("bar-hover"), hovered), gallerySample(QStringLiteral("bar-chevron"), chevron),
         gallerySample(QStringLiteral("bar-icon-only"), new BarButton(std::nullopt, QStringLiteral("plus")))},
        caption));

    auto* iconActive = new IconButton(QStringLiteral("play.fill"), 26, QStringLiteral("Play"));
    iconActive->setActive(true);
    auto* iconHover = new IconButton(QStringLiteral("pause.fill"), 26, QStringLiteral("Pause"));
    iconHover->setHoveredForTesting(true);
    auto* iconDisabled = new IconButton(QStringLiteral("trash"), 26, QStringLiteral("Delete"));
    iconDisabled->setEnabled(false);
    auto* iconDisabledActive = new IconButton(QStringLiteral("eye"), 26, QStringLiteral("Show"));
    // Active and disabled at once, so this look can be compared with the plain disabled and plain
    // active ones beside it.
    iconDisabledActive->setActive(true);
    iconDisabledActive->setEnabled(false);
    layout->addWidget(
        galleryLine(QStringLiteral("Icon buttons"),
                    {gallerySample(QStringLiteral("icon-rest"),
                                   new IconButton(QStringLiteral("magnifyingglass"), 26, QStringLiteral("Find"))),
                     gallerySample(QStringLiteral("icon-active"), iconActive),
                     gallerySample(QStringLiteral("icon-hover"), iconHover),
                     gallerySample(QStringLiteral("icon-disabled"), iconDisabled),
                     gallerySample(QStringLiteral("icon-disabled-active"), iconDisabledActive),
                     gallerySample(QStringLiteral("icon-32"),
                                   new IconButton(QStringLiteral("gearshape"), 32, QStringLiteral("Settings")))},
                    caption));

    auto* pillHover = new PillButton(QStringLiteral("Hovered"));
    pillHover->setHoveredForTesting(true);
    layout->addWidget(galleryLine(
        QStringLiteral("Pill buttons"),
        {gallerySample(QStringLiteral("pill"), new PillButton(QStringLiteral("Presets"))),
         gallerySample(QStringLiteral("pill-symbol"),
                       new PillButton(QStringLiteral("Microphone"), QStringLiteral("mic"))),
         gallerySample(QStringLiteral("pill-plain"), new PillButton(QStringLiteral("Done"), std::nullopt, false)),
         gallerySample(QStringLiteral("pill-hover"), pillHover)},
        caption));

    // The inspector is one sample as a whole: the rows inside get no sample name here. The fixed
    // width makes long row texts wrap or shrink in the same way on each run.
    auto* inspector = new QWidget;
    inspector->setFixedWidth(300);
    setBackground(*inspector, Theme::windowBG());
    auto* inspectorColumn = new QVBoxLayout(inspector);
    inspectorColumn->setContentsMargins(0, 0, 0, 0);
    inspectorColumn->setSpacing(0);
    // The empty callback satisfies the constructor while making the header's action do nothing.
    inspectorColumn->addWidget(new InspectorHeader(QStringLiteral("Cursor"), [] {}));
    auto* rows = new QWidget;
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(10);
    rowsColumn->addWidget(new ToggleRow(QStringLiteral("Show cursor"), std::nullopt, true));
    // The long second text shows how a row copes with a description that does not fit on one line.
    rowsColumn->addWidget(new ToggleRow(QStringLiteral("Smooth movement"),
                                        QStringLiteral("Glides between samples so small jitters of the hand do not "
                                                       "show in the video."),
                                        false));
    // The value is shown through percentText(), so 1.5 reads "150%" and the ends of the range read
    // "50%" and "300%".
    rowsColumn->addWidget(new ValueSlider(
        QStringLiteral("Size"), 1.5, 0.5, 3, [](double v) { return percentText(v); }, 0.1, 1.0));
    rowsColumn->addWidget(
        new ValueSlider(QStringLiteral("Fade"), 0.3, 0, 2, [](double v) { return formatTime(v, true); }));
    rowsColumn->addWidget(new ChipPicker(galleryAspects(), QStringLiteral("4:3")));
    // The first number of each pair is the value, not a position, so the trailing 2 chooses the
    // circle. Left alignment keeps the picker at its own width instead of the column's.
    rowsColumn->addWidget(new IconPicker({{1, QStringLiteral("square")},
                                          {2, QStringLiteral("circle")},
                                          {3, QStringLiteral("eye")},
                                          {4, QStringLiteral("keyboard")}},
                                         2),
                          0, Qt::AlignLeft);
    rowsColumn->addWidget(new DarkMenu(galleryAspects(), QStringLiteral("1:1")), 0, Qt::AlignLeft);
    inspectorColumn->addWidget(new InspectorSection(QStringLiteral("Cursor"), QStringLiteral("circle"), rows));
    inspectorColumn->addWidget(new InspectorDivider);
    // A section with neither title nor symbol, to show the bare form beside the titled one above.
    inspectorColumn->addWidget(new InspectorSection(std::nullopt, std::nullopt, new ThinSlider(0.25, 0, 1)));
    layout->addWidget(gallerySample(QStringLiteral("inspector"), inspector));

    auto* switchOn = new EditorSwitch(true);
    // The key caps cover a single key, a combination, a named key and an empty text, the last one
    // being the edge case for sizing.
    layout->addWidget(
        galleryLine(QStringLiteral("Editor switch, key caps"),
                    {gallerySample(QStringLiteral("editor-switch-off"), new EditorSwitch(false)),
                     gallerySample(QStringLiteral("editor-switch-on"), switchOn),
                     gallerySample(QStringLiteral("keycap-ctrl"), new KeyCap(QStringLiteral("Ctrl"))),
                     gallerySample(QStringLiteral("keycap-shortcut"), new KeyCap(QStringLiteral("Ctrl+Shift+E"))),
                     gallerySample(QStringLiteral("keycap-enter"), new KeyCap(QStringLiteral("Enter"))),
                     gallerySample(QStringLiteral("keycap-empty"), new KeyCap(QString()))},
                    caption));

    auto* panelText = new QLabel(QStringLiteral("Panel content"));
    panelText->setFont(Theme::font(12.5, QFont::Medium));
    QPalette palette = panelText->palette();
    palette.setColor(QPalette::WindowText, Theme::text());
    panelText->setPalette(palette);
    // The label is handed to the frame and needs no layout of its own here.
    auto* panel = new PanelFrame(panelText, 12);
    panel->setFixedSize(180, 60);
    layout->addWidget(galleryLine(QStringLiteral("Panel, symbols"),
                                  {gallerySample(QStringLiteral("panel"), panel),
                                   gallerySample(QStringLiteral("symbols"), new GallerySymbolSheet(nullptr))},
                                  caption));
    // Keeps the lines at the top when the settings column makes the gallery taller than this one.
    layout->addStretch(1);
    return column;
}

// Builds the right column as one form of sections. Sections take one widget per row, so where
// several controls share a row they are first gathered in a plain holder widget with its own
// layout.
QWidget* settingsColumn()
{
    auto* column = new QWidget;
    // Goes through the same hex reader as the rest of the code. The text has six digits, so the
    // colour is opaque.
    setBackground(*column, colorFromHex(QStringLiteral("#1E1E1E")));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new VForm(19.5);
    // A lower bound only: the column may grow wider, since it gets the gallery's spare width.
    form->setMinimumWidth(460);

    // The note is long on purpose of display: it has to wrap within the card, as its own text
    // says.
    auto* general = new VSection(QStringLiteral("Recording"),
                                 QStringLiteral("Frames are captured at the display's refresh rate when it matches; "
                                                "otherwise at the rate chosen here. Longer notes wrap within the "
                                                "card's width and never end in an ellipsis."));
    general->addRow(new VToggle(QStringLiteral("Show countdown"), true));
    general->addRow(new VToggle(QStringLiteral("Hide desktop icons"), false, true));
    // The rates themselves are the values, so 60 chooses the entry labelled "60 fps" and not a
    // position in the list.
    general->addRow(new VPickerRow(
        QStringLiteral("Frame rate"), 60,
        {{24, QStringLiteral("24 fps")}, {30, QStringLiteral("30 fps")}, {60, QStringLiteral("60 fps")}}));
    // A path too long for a narrow row, to show how the value is fitted beside its title.
    general->addRow(new VValueRow(QStringLiteral("Projects folder"),
                                  QStringLiteral("~/Videos/Vorlen/Projects/Client work/2026/very long folder name"),
                                  true));
    general->addRow(new VButtonRow(QStringLiteral("Reset all settings"), QStringLiteral("Reset…"), [] {}));
    auto* disabledRow = new VToggle(QStringLiteral("Disabled row"), true);
    // Disabling the row also disables the child widgets inside it, as Qt passes the state down.
    disabledRow->setEnabled(false);
    general->addRow(disabledRow);
    form->addItem(gallerySample(QStringLiteral("settings-section"), general));

    auto* controls = new VSection(QStringLiteral("Controls"), std::nullopt);
    auto* switches = new QWidget;
    auto* switchRow = new QHBoxLayout(switches);
    switchRow->setContentsMargins(0, 6, 0, 6);
    // On as well as disabled, so the sample shows the dimmed form of the on state.
    auto* disabledSwitch = new VSwitch(true, false, QStringLiteral("Disabled"));
    disabledSwitch->setEnabled(false);
    switchRow->addWidget(
        gallerySample(QStringLiteral("vswitch-off"), new VSwitch(false, false, QStringLiteral("Off"))));
    switchRow->addWidget(gallerySample(QStringLiteral("vswitch-on"), new VSwitch(true, false, QStringLiteral("On"))));
    switchRow->addWidget(
        gallerySample(QStringLiteral("vswitch-small"), new VSwitch(true, true, QStringLiteral("Small"))));
    switchRow->addWidget(gallerySample(QStringLiteral("vswitch-disabled"), disabledSwitch));
    switchRow->addStretch(1);
    controls->addRow(switches);
    auto* checkOff = new VCheckbox(QStringLiteral("Terminal"), false);
    // Ticked and disabled, so the mark itself can be seen in its dimmed form.
    auto* checkDisabled = new VCheckbox(QStringLiteral("Disabled choice"), true);
    checkDisabled->setEnabled(false);
    auto* checks = new QWidget;
    auto* checkColumn = new QVBoxLayout(checks);
    checkColumn->setContentsMargins(0, 8, 0, 8);
    checkColumn->setSpacing(8);
    checkColumn->addWidget(
        gallerySample(QStringLiteral("checkbox-on"), new VCheckbox(QStringLiteral("Browser window"), true)));
    checkColumn->addWidget(gallerySample(QStringLiteral("checkbox-off"), checkOff));
    checkColumn->addWidget(gallerySample(QStringLiteral("checkbox-disabled"), checkDisabled));
    // Checks the wrapping case, where the box has to stay level with the first line of the label.
    checkColumn->addWidget(gallerySample(
        QStringLiteral("checkbox-long"),
        new VCheckbox(QStringLiteral("A long label that wraps onto a second line keeps its box beside the first line "
                                     "of the text, where a reader looks for it."),
                      true)));
    controls->addRow(checks);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 6, 0, 6);
    auto* pressed = new VButton(QStringLiteral("Pressed"));
    // Shows the pressed look without a mouse button being held.
    pressed->setDown(true);
    auto* greyDisabled = new VButton(QStringLiteral("Disabled"));
    greyDisabled->setEnabled(false);
    auto* blueDisabled = new BlueButton(QStringLiteral("Disabled"));
    blueDisabled->setEnabled(false);
    // A single entry whose value, 1, is also the chosen one, so the disabled popup still has a
    // label to show.
    auto* popupDisabled = new VPopup({{1, QStringLiteral("Off")}}, 1);
    popupDisabled->setEnabled(false);
    buttonRow->addWidget(gallerySample(QStringLiteral("vbutton"), new VButton(QStringLiteral("Choose…"))));
    buttonRow->addWidget(gallerySample(QStringLiteral("vbutton-pressed"), pressed));
    buttonRow->addWidget(gallerySample(QStringLiteral("vbutton-disabled"), greyDisabled));
    buttonRow->addWidget(gallerySample(QStringLiteral("blue-button"), new BlueButton(QStringLiteral("Connect"))));
    buttonRow->addWidget(gallerySample(QStringLiteral("blue-button-disabled"), blueDisabled));
    buttonRow->addStretch(1);
    controls->addRow(buttons);
    auto* fields = new QWidget;
    auto* fieldRow = new QHBoxLayout(fields);
    fieldRow->setContentsMargins(0, 6, 0, 6);
    // The flag is the only difference in construction between the two fields; the sample names
    // call the second one mono.
    auto* plain = new VTextField(false);
    plain->setText(QStringLiteral("Team recordings"));
    auto* mono = new VTextField(true);
    mono->setText(QStringLiteral("AKIA…EXAMPLE"));
    fieldRow->addWidget(gallerySample(QStringLiteral("text-field"), plain));
    fieldRow->addWidget(gallerySample(QStringLiteral("text-field-mono"), mono));
    fieldRow->addWidget(gallerySample(QStringLiteral("link-button"),
                                      new LinkButton(QStringLiteral("Save preset"), VColor::secondary())));
    fieldRow->addWidget(gallerySample(QStringLiteral("popup-disabled"), popupDisabled));
    controls->addRow(fields);
    // One list serves all three controls below, which differ only in the chosen value.
    const Options tabs{{0, QStringLiteral("Editor")}, {1, QStringLiteral("Recorder")}, {2, QStringLiteral("Global")}};
    auto* segments = new QWidget;
    auto* segmentRow = new QVBoxLayout(segments);
    segmentRow->setContentsMargins(0, 6, 0, 6);
    segmentRow->addWidget(gallerySample(QStringLiteral("segmented-first"), new BlueSegmented(tabs, 0)));
    segmentRow->addWidget(gallerySample(QStringLiteral("segmented-middle"), new BlueSegmented(tabs, 1)));
    // No tab has the value 9, so this sample shows the control with nothing selected.
    segmentRow->addWidget(gallerySample(QStringLiteral("segmented-none"), new BlueSegmented(tabs, 9)));
    controls->addRow(segments);
    auto* sliders = new QWidget;
    auto* sliderColumn = new QVBoxLayout(sliders);
    sliderColumn->setContentsMargins(0, 8, 0, 8);
    auto* disabledSlider = new VSlider(0.5, 0, 1, std::nullopt, 0);
    disabledSlider->setEnabled(false);
    // Quarters divide the range 0…1 at five points, 0, 0.25, 0.5, 0.75 and 1, which agrees with
    // the 5 passed last. Change one and the other has to follow.
    sliderColumn->addWidget(gallerySample(QStringLiteral("vslider-ticks"), new VSlider(0.5, 0, 1, 0.25, 5)));
    sliderColumn->addWidget(gallerySample(QStringLiteral("vslider"), new VSlider(0.3, 0, 1)));
    sliderColumn->addWidget(gallerySample(QStringLiteral("vslider-disabled"), disabledSlider));
    controls->addRow(sliders);
    form->addItem(controls);

    // This section goes into the disclosure below and is not added to the form itself.
    auto* more = new VSection(std::nullopt, std::nullopt);
    more->addRow(new VToggle(QStringLiteral("Inside an open group"), false));
    form->addItem(
        gallerySample(QStringLiteral("disclosure-open"), new VDisclosure(QStringLiteral("Advanced"), true, more)));
    // The same arrangement in the closed state, where the row inside should not be seen.
    auto* hidden = new VSection(std::nullopt, std::nullopt);
    hidden->addRow(new VToggle(QStringLiteral("Hidden"), false));
    form->addItem(
        gallerySample(QStringLiteral("disclosure-closed"), new VDisclosure(QStringLiteral("More"), false, hidden)));
    layout->addWidget(form);
    return column;
}

} // namespace

// With a null parent the gallery is a window of its own and the caller has to delete it; otherwise
// the parent does. Deleting it also deletes both columns and the controls in them.
QWidget* makeDesignGallery(QWidget* parent)
{
    auto* gallery = new QWidget(parent);
    gallery->setWindowTitle(QStringLiteral("Vorlen controls"));
    auto* row = new QHBoxLayout(gallery);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(editorColumn());
    // The stretch of 1 gives the settings column the width left over after the editor column.
    row->addWidget(settingsColumn(), 1);
    gallery->resize(1180, 1180);
    return gallery;
}

// Searches children at every depth, but not the gallery widget itself. The pointers remain owned
// by the gallery and dangle once it is deleted.
QList<QWidget*> gallerySamples(const QWidget& gallery)
{
    QList<QWidget*> samples;
    for (QWidget* child : gallery.findChildren<QWidget*>()) {
        // The names keep their prefix, so a caller looking for the resting bar button compares
        // with "sample:bar-rest".
        if (child->objectName().startsWith(QLatin1String(kGallerySamplePrefix))) {
            samples.append(child);
        }
    }
    return samples;
}

} // namespace vorlen
