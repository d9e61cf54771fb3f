#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace vorlen {

// One choice of a picker: the value written to the selection and its text (a name, or a symbol name for icon
// pickers). Options are told apart by position: several may carry the same value.
struct Option {
    QVariant value;
    QString text;
};
using Options = QList<Option>;

// True when option `index` carries the selected value (so several equal options are all selected).
bool isSelectedOption(const Options& options, qsizetype index, const QVariant& selection);
// The first option carrying the selected value.
std::optional<qsizetype> firstSelectedOption(const Options& options, const QVariant& selection);
// The text of the first selected option; empty when none is selected.
QString selectedOptionText(const Options& options, const QVariant& selection);

} // namespace vorlen
