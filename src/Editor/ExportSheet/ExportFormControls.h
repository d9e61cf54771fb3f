#pragma once

#include "Base/Result.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace vorlen {

class EditorModel;

// The controls the export sheet's form is made of, so every section looks alike.
// Thread: main thread only.
namespace ExportFormControls {

using Entries = std::vector<std::pair<QString, QVariant>>;

QString colorName(const QColor& color);
// A wrapping label in the sheet's type at `pixels`.
QLabel* textLabel(const QString& text, double pixels, const QColor& color, QWidget* parent = nullptr,
                  QFont::Weight weight = QFont::Normal);
// A warning line: a small orange dot before the text, which alone is spoken.
QLabel* dotLabel(const QString& text, QWidget* parent = nullptr);
// A pop-up of (text, value) entries, as wide as its longest entry.
QComboBox* picker(const QString& accessibleName, const Entries& entries);
// Shows the entry holding `value`; does nothing when there is none, and emits no `activated`.
void selectData(QComboBox* combo, const QVariant& value);
// A flat button drawn as a link in the accent colour.
QPushButton* linkButton(const QString& text);
// One entry per case, shown and stored as the case's raw value.
template <class E> Entries enumEntries(const auto& cases)
{
    Entries entries;
    for (const E value : cases) {
        entries.emplace_back(rawValue(value), rawValue(value));
    }
    return entries;
}
// One entry per number, shown with `unit` after it and stored as a double.
Entries numberEntries(std::initializer_list<int> values, const QString& unit);
// Tells the person when a preference of the sheet could not be written; true when it was.
bool preferenceWritten(EditorModel& model, const Result<void>& written);

} // namespace ExportFormControls
} // namespace vorlen
