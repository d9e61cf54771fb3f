#pragma once

#include <QString>

#include <optional>

namespace vorlen {

// English names of languages and locales from the ICU locale data, whatever the user's own language.
// Thread: any thread.
namespace LanguageNames {

// The language part of a locale identifier ("pt_BR" and "pt-BR" give "pt"); empty when it has none.
QString languageCode(const QString& identifier);
// The English name of a language code ("de" → "German"); nothing when the data has no name for it.
std::optional<QString> languageName(const QString& code);
// The English name of a whole identifier, region included ("en_GB" → "English (United Kingdom)"); nothing when
// the data has no name for its language.
std::optional<QString> localeName(const QString& identifier);

} // namespace LanguageNames

} // namespace vorlen
