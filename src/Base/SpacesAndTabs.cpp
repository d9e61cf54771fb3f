#include "Base/SpacesAndTabs.h"

#include <algorithm>

namespace vorlen {

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpaceOrTab(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isSpacesAndTabs(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isSpaceOrTab);
}

} // namespace vorlen
