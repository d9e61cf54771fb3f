/*
 * Turns an identifier into an ICU locale and asks ICU for its English name. Both name lookups go
 * through knownLanguage(), which turns away codes without a name. languageCode() only parses, so
 * it can answer for a language that has no name.
 */
#include "Platform/Text/LanguageNames.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vorlen::LanguageNames {

namespace {

icu::Locale icuLocale(const QString& identifier)
{
    QString underscored = identifier;
    underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
    return icu::Locale(underscored.toStdString().c_str());
}

QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU answers an unknown language with its code; that is no name.
std::optional<QString> knownLanguage(const icu::Locale& locale)
{
    const QString code = QString::fromLatin1(locale.getLanguage());
    if (code.isEmpty() || locale.isBogus()) {
        return std::nullopt;
    }
    icu::UnicodeString name;
    locale.getDisplayLanguage(icu::Locale("en_US"), name);
    const QString text = fromUnicode(name);
    // Compares with the code ICU parsed, not the caller's text, so a region in the identifier
    // makes no difference.
    if (text.isEmpty() || text == code) {
        return std::nullopt;
    }
    return text;
}

} // namespace

QString languageCode(const QString& identifier)
{
    return QString::fromLatin1(icuLocale(identifier).getLanguage());
}

std::optional<QString> languageName(const QString& code)
{
    return knownLanguage(icuLocale(code));
}

std::optional<QString> localeName(const QString& identifier)
{
    const icu::Locale locale = icuLocale(identifier);
    // Only the language is checked: for an unknown one getDisplayName() would still return text
    // built from bare codes.
    if (!knownLanguage(locale)) {
        return std::nullopt;
    }
    icu::UnicodeString name;
    locale.getDisplayName(icu::Locale("en_US"), name);
    return fromUnicode(name);
}

} // namespace vorlen::LanguageNames
