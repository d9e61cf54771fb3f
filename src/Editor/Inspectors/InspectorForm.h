#pragma once

#include "Design/DesignButton.h"
#include "Design/Option.h"
#include "Editor/Model/EditorModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace vorlen {

class ChipPicker;
class ColorWell;
class DarkMenu;
class IconPicker;
class InspectorHeader;
class OptionRow;
class ToggleRow;
class ValueSlider;

// A rounded button of the forms: a symbol and a title centred on the panel colour with a border, or on `fill`
// (white ink). `wide` buttons take the row's width. Thread: main thread only.
class InspectorButton : public DesignButton {
    Q_OBJECT
public:
    InspectorButton(const QString& title, QString symbol = {}, int height = 28, std::optional<QColor> fill = {},
                    bool wide = true);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    std::optional<QColor> fill_;
};

// The frame every inspector form shares: a header with an optional reset, and a scrolling column of sections
// below it. Controls are tied to the project through the editor model's bindings: each reads its field on every
// refresh and writes through one model edit, labelled by the field's key path when it writes many times in a row
// (a slider drag is one undo step), unlabelled otherwise. refresh() runs whenever the model publishes a new
// project, so undo, outside changes and reloads show at once; a form keeps no copy of the document.
// The model must outlive the form. Thread: main thread only.
class InspectorForm : public QWidget {
    Q_OBJECT
public:
    // `reset`, when given, runs as one unlabelled edit from the header's "Reset".
    InspectorForm(EditorModel& model, const QString& title, std::function<void(Project&)> reset,
                  QWidget* parent = nullptr);

    EditorModel& model() const { return model_; }
    InspectorHeader* header() const { return header_; }

    // Reads every control's value from the model again; also runs the form's own refreshers.
    void refresh();
    // Runs `refresher` on every refresh (and once now); with a `guard`, only while the guard lives (controls of
    // a part of the form that is made again).
    void onRefresh(std::function<void()> refresher, QObject* guard = nullptr);

    // Shows `widget` only while `isShown` holds for the project, checked on every refresh (and once now).
    // `widget` must already be in the form.
    void showWhen(QWidget* widget, std::function<bool(const Project&)> isShown);

    // A titled section at the end of the column; returns its content's layout.
    // `section`, when given, receives the section's widget (for showing and hiding it).
    QVBoxLayout* addSection(const std::optional<QString>& title, const std::optional<QString>& symbol = {},
                            QWidget** section = nullptr);
    QWidget* addDivider();
    // Places `widget` at the end of the column (for blocks shown and hidden as a whole).
    void addBlock(QWidget* widget);

    // A slider bound to one number of the project through `access` (Project& → double&), written with the field's
    // key path as label.
    template <class Access>
    ValueSlider* addSlider(QBoxLayout* layout, const QString& title, double lo, double hi,
                           std::function<QString(double)> format, std::optional<double> resetTo, const QString& keyPath,
                           Access access);
    // A slider whose reads and writes the caller provides (writes go through its own edit); with a `step`, drags
    // snap to its multiples.
    ValueSlider* addSlider(QBoxLayout* layout, const QString& title, double lo, double hi,
                           std::function<QString(double)> format, std::optional<double> resetTo,
                           std::function<double()> read, std::function<void(double)> write,
                           std::optional<double> step = std::nullopt);
    // A toggle row bound without a label.
    template <class Access>
    ToggleRow* addToggle(QBoxLayout* layout, const QString& title, const std::optional<QString>& subtitle,
                         const QString& keyPath, Access access);
    ToggleRow* addToggle(QBoxLayout* layout, const QString& title, const std::optional<QString>& subtitle,
                         std::function<bool()> read, std::function<void(bool)> write);
    // An option row (IconPicker or ChipPicker) with the text `title` before it; values are the options' values.
    OptionRow* addPickerRow(QBoxLayout* layout, const QString& title, OptionRow* picker, std::function<QVariant()> read,
                            std::function<void(const QVariant&)> write, int pickerWidth = 0);
    // The same bound without a label to one enumeration field, its cases stored as ints in the options.
    template <class Enum, class Access>
    OptionRow* addEnumPicker(QBoxLayout* layout, const QString& title, OptionRow* picker, const QString& keyPath,
                             Access access, int pickerWidth = 0);
    // A menu of options beside `title`.
    DarkMenu* addMenuRow(QBoxLayout* layout, const QString& title, const Options& options,
                         std::function<QVariant()> read, std::function<void(const QVariant&)> write);
    // A wrapping note in `color` at `pixels`.
    QLabel* addNote(QBoxLayout* layout, const QString& text, double pixels, const QColor& color);
    // A full-width rounded button (filled with `fill`, or the panel colour with a border when none).
    DesignButton* addWideButton(QBoxLayout* layout, const QString& title, const QString& symbol, int height,
                                std::optional<QColor> fill = std::nullopt);

    // A colour well named `name` for assistive technologies, read again on every refresh; the caller places it.
    // `write` runs from the colour panel, which may outlive the form: it must not hold the form.
    ColorWell* colorWell(const QString& name, std::function<QColor()> read, std::function<void(const QColor&)> write);

    // A menu owned by `button` that opens under it on each press; the caller fills it.
    static QMenu* menuUnder(DesignButton* button);
    // Names the options of an icon picker for assistive technologies, in order.
    static OptionRow* nameOptions(OptionRow* picker, const QStringList& names);
    // The column's text style for a row title (12.5, medium).
    static QLabel* rowTitle(const QString& text, QWidget* parent = nullptr);

private:
    EditorModel& model_;
    InspectorHeader* header_;
    QVBoxLayout* column_;
    struct Refresher {
        bool guarded = false;
        QPointer<QObject> guard;
        std::function<void()> run;
    };
    std::vector<Refresher> refreshers_;
};

template <class Access>
ValueSlider* InspectorForm::addSlider(QBoxLayout* layout, const QString& title, double lo, double hi,
                                      std::function<QString(double)> format, std::optional<double> resetTo,
                                      const QString& keyPath, Access access)
{
    auto bound = model_.binding<double>(keyPath, access, true);
    return addSlider(layout, title, lo, hi, std::move(format), resetTo, bound.get, bound.set);
}

template <class Access>
ToggleRow* InspectorForm::addToggle(QBoxLayout* layout, const QString& title, const std::optional<QString>& subtitle,
                                    const QString& keyPath, Access access)
{
    auto bound = model_.binding<bool>(keyPath, access, false);
    return addToggle(layout, title, subtitle, bound.get, bound.set);
}

template <class Enum, class Access>
OptionRow* InspectorForm::addEnumPicker(QBoxLayout* layout, const QString& title, OptionRow* picker,
                                        const QString& keyPath, Access access, int pickerWidth)
{
    auto bound = model_.binding<Enum>(keyPath, access, false);
    return addPickerRow(
        layout, title, picker, [get = bound.get] { return QVariant(static_cast<int>(get())); },
        [set = bound.set](const QVariant& value) { set(static_cast<Enum>(value.toInt())); }, pickerWidth);
}

// Texts of slider values shared by the forms.
namespace InspectorText {
// The whole number, cut toward zero, then `suffix`.
QString whole(double value, const QString& suffix = {});
// printf-style one-number format ("%.1fx").
QString formatted(const char* format, double value);
} // namespace InspectorText

} // namespace vorlen
