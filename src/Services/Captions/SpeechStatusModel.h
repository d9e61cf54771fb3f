#pragma once

#include "Platform/Speech/SpeechEngine.h"

#include <QObject>
#include <QString>

#include <vector>

namespace vorlen {

// Whether the program may use speech recognition. Recognition here runs on installed models and asks no
// permission, so it is always authorized; the other states are kept for the views that show them.
enum class SpeechAuthorization { notDetermined, denied, restricted, authorized };

// A language the recogniser can hear: its BCP-47 identifier ("en-US") and its English name.
struct SpeechLanguage {
    QString identifier;
    QString name;

    bool operator==(const SpeechLanguage&) const = default;
};

// The state of speech recognition for one language, as read at one moment.
struct SpeechStatus {
    SpeechAuthorization auth = SpeechAuthorization::authorized;
    // An installed model serves the language (recognition always runs on this computer).
    bool onDevice = false;
    bool available = false;
    // The installed locale that serves the language; empty when unavailable.
    QString locale;
    // When unavailable: the package that would install a model for the language, if one is known.
    QString missingPackage;

    bool operator==(const SpeechStatus&) const = default;
};

// Whether speech can be recognised, per language, and which languages can: what the captions views show and the
// one place transcription asks before it starts.
// Thread: main thread only; the static members from any thread.
class SpeechStatusModel : public QObject {
    Q_OBJECT

public:
    // Reads the authorization at once; onDevice() and available() are false until the first refresh().
    // `engines` must outlive the model.
    explicit SpeechStatusModel(const SpeechEngines& engines = systemSpeechEngines(), QObject* parent = nullptr);

    SpeechAuthorization auth() const { return auth_; }
    bool onDevice() const { return onDevice_; }
    bool available() const { return available_; }
    // What the last refresh() found, including the locale and the package to install.
    const SpeechStatus& status() const { return status_; }

    // Reads the state for `language` (an identifier such as the captions.language preference; "en_US", "en-us"
    // and "en" all find an installed "en-US"). Sets auth, then onDevice, then available, emitting changed() after
    // each, whether or not the value differs. Blocks briefly on the model folder.
    void refresh(const QString& language);
    // There is no permission to ask for: refreshes for `language` at once.
    void requestAccess(const QString& language);

    // The state for `language` with `engines`, as refresh() reads it.
    static SpeechStatus check(const QString& language, const SpeechEngines& engines = systemSpeechEngines());

    // The languages of the system's installed models, sorted by English name (case-insensitive, in the user's
    // collation; equal names keep the engines' order). Read once per process, on first use.
    static const std::vector<SpeechLanguage>& supportedLanguages();
    // The same for `engines`, read now.
    static std::vector<SpeechLanguage> languagesOf(const SpeechEngines& engines);
    // The English name of `identifier` ("en-US" → "English (United States)"); the identifier itself when its
    // language has no name.
    static QString englishName(const QString& identifier);

Q_SIGNALS:
    // After each assignment of auth, onDevice or available.
    void changed();

private:
    const SpeechEngines& engines_;
    SpeechAuthorization auth_ = SpeechAuthorization::authorized;
    bool onDevice_ = false;
    bool available_ = false;
    SpeechStatus status_;
};

} // namespace vorlen
