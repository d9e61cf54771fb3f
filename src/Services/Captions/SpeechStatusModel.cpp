#include "Services/Captions/SpeechStatusModel.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace vorlen {

namespace {

// Recognition runs on installed models and no one has to allow it.
SpeechAuthorization currentAuthorization()
{
    return SpeechAuthorization::authorized;
}

} // namespace

SpeechStatusModel::SpeechStatusModel(const SpeechEngines& engines, QObject* parent)
    : QObject(parent), engines_(engines), auth_(currentAuthorization())
{
    status_.auth = auth_;
}

void SpeechStatusModel::refresh(const QString& language)
{
    status_ = check(language, engines_);
    auth_ = status_.auth;
    Q_EMIT changed();
    onDevice_ = status_.onDevice;
    Q_EMIT changed();
    available_ = status_.available;
    Q_EMIT changed();
}

void SpeechStatusModel::requestAccess(const QString& language)
{
    refresh(language);
}

SpeechStatus SpeechStatusModel::check(const QString& language, const SpeechEngines& engines)
{
    SpeechStatus status;
    status.auth = currentAuthorization();
    status.locale = matchingLocale(engines, language);
    status.available = !status.locale.isEmpty();
    status.onDevice = status.available;
    if (!status.available) {
        status.missingPackage = engines.modelPackage(language);
    }
    return status;
}

const std::vector<SpeechLanguage>& SpeechStatusModel::supportedLanguages()
{
    static const std::vector<SpeechLanguage> languages = languagesOf(systemSpeechEngines());
    return languages;
}

std::vector<SpeechLanguage> SpeechStatusModel::languagesOf(const SpeechEngines& engines)
{
    std::vector<SpeechLanguage> languages;
    for (const QString& identifier : engines.installedLocales()) {
        languages.push_back({identifier, englishName(identifier)});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(languages.begin(), languages.end(), [&](const SpeechLanguage& a, const SpeechLanguage& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return languages;
}

QString SpeechStatusModel::englishName(const QString& identifier)
{
    QString normalized = identifier.trimmed();
    normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList parts = normalized.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QLocale::Language language = parts.isEmpty() ? QLocale::AnyLanguage : QLocale::codeToLanguage(parts[0]);
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return identifier;
    }
    // Script and region as Qt names them in English; a code it does not know is shown as written.
    QStringList details;
    for (qsizetype index = 1; index < parts.size(); ++index) {
        const QString& code = parts[index];
        if (code.size() == 4) {
            const QLocale::Script script = QLocale::codeToScript(code);
            details << (script == QLocale::AnyScript ? code : QLocale::scriptToString(script));
        } else {
            const QLocale::Territory territory = QLocale::codeToTerritory(code);
            details << (territory == QLocale::AnyTerritory ? code : QLocale::territoryToString(territory));
        }
    }
    const QString name = QLocale::languageToString(language);
    return details.isEmpty() ? name
                             : name + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace vorlen
