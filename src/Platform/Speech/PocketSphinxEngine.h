#pragma once

#include "Platform/Speech/SpeechEngine.h"

namespace vorlen {

// Speech engines served by pocketsphinx (the 5prealpha API of Debian 12). A model folder holds, per language, a
// folder named after the locale in lower case ("en-us") with the acoustic model in a sub-folder of the same name,
// "<name>.lm.bin" and "cmudict-<name>.dict".
// Word times come out right only with the built-in silence removal off and each utterance's frames rebased on
// its first segment; both are done here. Engines load the dictionary cut down to the language model's words (made
// once per process into a temporary file, which the first create() reads the language model for).
// Thread: const members from any thread; each engine on one thread at a time.
class PocketSphinxEngines final : public SpeechEngines {
public:
    // `modelFolder` empty: VORLEN_SPEECH_MODELS when set, else the folder pkg-config reported at build time.
    explicit PocketSphinxEngines(QString modelFolder = {});

    QStringList installedLocales() const override;
    [[nodiscard]] Result<std::unique_ptr<SpeechEngine>> create(const QString& locale) const override;
    // Three times the model's files: 111 MB for US English, where one engine held 81 MB once loaded (94 MB with
    // the whole dictionary) and 22 MB more while searching a 50 s chunk. 0 when the model is not installed.
    std::int64_t engineMemoryBytes(const QString& locale) const override;
    // "pocketsphinx-en-us" for US English, the one model Debian packages.
    QString modelPackage(const QString& identifier) const override;

    const QString& modelFolder() const { return folder_; }

private:
    QString folder_;
};

} // namespace vorlen
