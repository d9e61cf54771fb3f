#include "Design/Option.h"

namespace vorlen {

bool isSelectedOption(const Options& options, qsizetype index, const QVariant& selection)
{
    return index >= 0 && index < options.size() && options[index].value == selection;
}

std::optional<qsizetype> firstSelectedOption(const Options& options, const QVariant& selection)
{
    for (qsizetype index = 0; index < options.size(); ++index) {
        if (options[index].value == selection) {
            return index;
        }
    }
    return std::nullopt;
}

QString selectedOptionText(const Options& options, const QVariant& selection)
{
    const std::optional<qsizetype> index = firstSelectedOption(options, selection);
    return index ? options[*index].text : QString();
}

} // namespace vorlen
