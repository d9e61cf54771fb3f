#include "Platform/Text/CNumber.h"

#include <QByteArray>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace vorlen {

bool isCNumber(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    if (std::isspace(static_cast<unsigned char>(bytes.front())) != 0) {
        return false;
    }
    // Qt sets the process locale from the environment; the C locale is asked for explicitly.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    strtod_l(bytes.constData(), &end, cLocale);
    return end != bytes.constData() && end == bytes.constData() + bytes.size();
}

} // namespace vorlen
