#pragma once

#include "Base/Result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorlen {

// One recognised word: seconds from the first sample handed in, and its text as the recogniser spelt it.
struct RecognizedWord {
    double start = 0;
    double duration = 0;
    QString text;

    bool operator==(const RecognizedWord&) const = default;
};

// A speech recogniser for one language, fed 16 kHz mono signed 16-bit samples.
// Thread: one thread at a time; each transcription worker makes its own.
class SpeechEngine {
public:
    static constexpr int kSampleRate = 16000;

    virtual ~SpeechEngine() = default;

    // The words spoken in `pcm`, in time order, without fillers, silence or noise marks. Empty when nothing was
    // said. Fails when the recogniser breaks down. Blocks for a few tenths of the audio's length.
    [[nodiscard]] virtual Result<std::vector<RecognizedWord>> recognize(std::span<const std::int16_t> pcm) = 0;
};

// Where speech engines come from: the languages with an installed model and one engine per worker.
// Thread: const members from any thread.
class SpeechEngines {
public:
    virtual ~SpeechEngines() = default;

    // BCP-47 identifiers ("en-US") of the installed models, sorted.
    virtual QStringList installedLocales() const = 0;
    // A new engine for `locale` (as installedLocales() spells it). Fails, naming what to install, when the model
    // is missing or does not load. Slow: loads the model (about half a second).
    [[nodiscard]] virtual Result<std::unique_ptr<SpeechEngine>> create(const QString& locale) const = 0;
    // About how much memory one engine of `locale` holds while it recognises a chunk of up to a minute, in bytes;
    // 0 when not known. Callers bound how many engines run at once with it.
    virtual std::int64_t engineMemoryBytes(const QString& locale) const
    {
        Q_UNUSED(locale);
        return 0;
    }
    // The system package that installs the model serving `identifier` (matched as matchingLocale() does, against
    // the models this kind of engine is packaged with); empty when no package is known.
    virtual QString modelPackage(const QString& identifier) const
    {
        Q_UNUSED(identifier);
        return {};
    }
};

// The engines of this machine: pocketsphinx with the models under its model folder (pkg-config's modeldir, or
// VORLEN_SPEECH_MODELS when set).
const SpeechEngines& systemSpeechEngines();

// The installed locale that serves `identifier`: "en_US", "EN-us" and "en" all give "en-US" when that is
// installed. Empty when none does.
QString matchingLocale(const SpeechEngines& engines, const QString& identifier);
// The same among `locales` (BCP-47 identifiers, sorted).
QString matchingLocale(const QStringList& locales, const QString& identifier);

} // namespace vorlen
