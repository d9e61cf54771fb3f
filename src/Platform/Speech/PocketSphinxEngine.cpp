#include "Platform/Speech/PocketSphinxEngine.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#ifndef VORLEN_POCKETSPHINX_MODELDIR
#define VORLEN_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace vorlen {

namespace {

constexpr double kFramesPerSecond = 100;
constexpr std::size_t kFeedSamples = 4096;

// ps_init is not documented as thread-safe and the library's log is one global.
std::mutex& libraryLock()
{
    static std::mutex lock;
    return lock;
}

QString modelDirectory(const QString& locale)
{
    return locale.toLower();
}

struct ModelFiles {
    QString acoustic;
    QString languageModel;
    QString dictionary;
};

ModelFiles filesOf(const QString& folder, const QString& locale)
{
    const QDir dir(QDir(folder).filePath(modelDirectory(locale)));
    const QString name = modelDirectory(locale);
    return {dir.filePath(name), dir.filePath(name + QStringLiteral(".lm.bin")),
            dir.filePath(QStringLiteral("cmudict-") + name + QStringLiteral(".dict"))};
}

// ps_init needs these of the acoustic model; feat.params and the mixture weights have defaults or alternatives.
bool complete(const ModelFiles& files)
{
    for (const char* name : {"mdef", "means", "variances", "transition_matrices", "noisedict"}) {
        if (!QFileInfo(files.acoustic + QLatin1Char('/') + QLatin1String(name)).isFile()) {
            return false;
        }
    }
    return QFileInfo(files.languageModel).isFile() && QFileInfo(files.dictionary).isFile();
}

// The words of a language model; empty when it does not load. Slow: reads the whole model.
QSet<QByteArray> vocabularyOf(const QByteArray& languageModel)
{
    QSet<QByteArray> words;
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-logfn", "/dev/null", nullptr);
    logmath_t* logMath = logmath_init(1.0001, 0, 0);
    if (config != nullptr && logMath != nullptr) {
        if (ngram_model_t* model = ngram_model_read(config, languageModel.constData(), NGRAM_AUTO, logMath)) {
            const std::int32_t count = ngram_model_get_counts(model)[0];
            for (std::int32_t word = 0; word < count; ++word) {
                words.insert(QByteArray(ngram_word(model, word)));
            }
            ngram_model_free(model);
        }
    }
    if (logMath != nullptr) {
        logmath_free(logMath);
    }
    if (config != nullptr) {
        cmd_ln_free_r(config);
    }
    return words;
}

// The dictionary cut down to the words the language model knows, pronunciation variants included, in a
// temporary file that lives as long as the process; the search never proposes any other word, so the result is
// the same, and each engine holds 13 MB less of the US English dictionary (79 420 of its 134 723 entries).
// `dictionary` itself when that cannot be made. Call under libraryLock().
QByteArray lexiconFor(const QByteArray& dictionary, const QByteArray& languageModel)
{
    static std::map<QByteArray, std::unique_ptr<QTemporaryFile>> lexicons;
    const QByteArray key = dictionary + '\n' + languageModel;
    if (const auto found = lexicons.find(key); found != lexicons.end()) {
        return found->second ? QFile::encodeName(found->second->fileName()) : dictionary;
    }
    std::unique_ptr<QTemporaryFile>& lexicon = lexicons[key];
    const QSet<QByteArray> vocabulary = vocabularyOf(languageModel);
    QFile full(QFile::decodeName(dictionary));
    if (vocabulary.isEmpty() || !full.open(QIODevice::ReadOnly)) {
        return dictionary;
    }
    QByteArray kept;
    while (!full.atEnd()) {
        const QByteArray line = full.readLine();
        QByteArray word = line.simplified();
        if (const qsizetype space = word.indexOf(' '); space >= 0) {
            word.truncate(space);
        }
        if (word.endsWith(')') && word.lastIndexOf('(') > 0) {
            word.truncate(word.lastIndexOf('('));
        }
        if (vocabulary.contains(word)) {
            kept += line.endsWith('\n') ? line : line + '\n';
        }
    }
    auto file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("vorlen-lexicon")));
    if (kept.isEmpty() || !file->open() || file->write(kept) != kept.size() || !file->flush()) {
        return dictionary;
    }
    lexicon = std::move(file);
    return QFile::encodeName(lexicon->fileName());
}

// The models Debian packages for this engine, by locale.
const std::map<QString, QString>& packagedModels()
{
    static const std::map<QString, QString> packages{{QStringLiteral("en-US"), QStringLiteral("pocketsphinx-en-us")}};
    return packages;
}

// "en-us" → "en-US"; other shapes are left as they are.
QString localeOfFolder(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('-'));
    if (parts.size() == 2 && parts[0].size() == 2 && parts[1].size() == 2) {
        return parts[0].toLower() + QLatin1Char('-') + parts[1].toUpper();
    }
    return name;
}

bool isFiller(const char* word)
{
    return word[0] == '<' || word[0] == '[' || word[0] == '+';
}

// "to(2)" is the second pronunciation of "to".
QString withoutVariant(const char* word)
{
    QString text = QString::fromUtf8(word);
    if (text.endsWith(QLatin1Char(')'))) {
        const qsizetype open = text.lastIndexOf(QLatin1Char('('));
        if (open > 0) {
            text.truncate(open);
        }
    }
    return text;
}

class PocketSphinxEngine final : public SpeechEngine {
public:
    PocketSphinxEngine(cmd_ln_t* config, ps_decoder_t* decoder) : config_(config), decoder_(decoder) {}
    PocketSphinxEngine(const PocketSphinxEngine&) = delete;
    PocketSphinxEngine& operator=(const PocketSphinxEngine&) = delete;
    ~PocketSphinxEngine() override
    {
        ps_free(decoder_);
        cmd_ln_free_r(config_);
    }

    Result<std::vector<RecognizedWord>> recognize(std::span<const std::int16_t> pcm) override
    {
        std::vector<RecognizedWord> words;
        if (pcm.empty()) {
            return words;
        }
        if (ps_start_utt(decoder_) < 0) {
            return failure();
        }
        for (std::size_t at = 0; at < pcm.size(); at += kFeedSamples) {
            const std::size_t count = std::min(kFeedSamples, pcm.size() - at);
            if (ps_process_raw(decoder_, pcm.data() + at, count, FALSE, FALSE) < 0) {
                ps_end_utt(decoder_);
                return failure();
            }
        }
        if (ps_end_utt(decoder_) < 0) {
            return failure();
        }
        // Frame numbers run on from earlier utterances: the first segment (the utterance start) is frame 0.
        std::optional<int> base;
        for (ps_seg_t* seg = ps_seg_iter(decoder_); seg != nullptr; seg = ps_seg_next(seg)) {
            int first = 0;
            int last = 0;
            ps_seg_frames(seg, &first, &last);
            if (!base) {
                base = first;
            }
            const char* word = ps_seg_word(seg);
            if (word == nullptr || isFiller(word)) {
                continue;
            }
            const double start = (first - *base) / kFramesPerSecond;
            const double end = (last + 1 - *base) / kFramesPerSecond;
            words.push_back({std::max(start, 0.0), std::max(end - start, 0.0), withoutVariant(word)});
        }
        return words;
    }

private:
    static Error failure()
    {
        return Error::make(Error::Code::generic, QStringLiteral("The speech recogniser failed on a stretch of audio."));
    }

    cmd_ln_t* config_;
    ps_decoder_t* decoder_;
};

} // namespace

PocketSphinxEngines::PocketSphinxEngines(QString modelFolder) : folder_(std::move(modelFolder))
{
    if (folder_.isEmpty()) {
        folder_ = qEnvironmentVariable("VORLEN_SPEECH_MODELS");
    }
    if (folder_.isEmpty()) {
        folder_ = QStringLiteral(VORLEN_POCKETSPHINX_MODELDIR);
    }
}

QStringList PocketSphinxEngines::installedLocales() const
{
    QStringList locales;
    for (const QString& name : QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString locale = localeOfFolder(name);
        if (complete(filesOf(folder_, locale))) {
            locales << locale;
        }
    }
    locales.sort();
    return locales;
}

Result<std::unique_ptr<SpeechEngine>> PocketSphinxEngines::create(const QString& locale) const
{
    // ps_init fails without saying why on a missing file, so the files are looked at first.
    const ModelFiles files = filesOf(folder_, locale);
    if (!complete(files)) {
        const QString package = modelPackage(locale);
        return Error::make(
            Error::Code::notFound,
            QStringLiteral("No speech model for %1 in %2.").arg(locale, QDir::toNativeSeparators(folder_)) +
                (package.isEmpty() ? QString() : QStringLiteral(" Install the package %1.").arg(package)));
    }
    const QByteArray acoustic = QFile::encodeName(files.acoustic);
    const QByteArray languageModel = QFile::encodeName(files.languageModel);

    const std::scoped_lock lock(libraryLock());
    // Its log would otherwise go to standard error, and the protocol server keeps standard output clean anyway.
    err_set_logfp(nullptr);
    const QByteArray dictionary = lexiconFor(QFile::encodeName(files.dictionary), languageModel);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm",
                                   languageModel.constData(), "-dict", dictionary.constData(), "-samprate", "16000",
                                   "-remove_silence", "no", "-logfn", "/dev/null", nullptr);
    if (config == nullptr) {
        return Error::make(Error::Code::generic, QStringLiteral("The speech recogniser could not be set up."));
    }
    ps_decoder_t* decoder = ps_init(config);
    if (decoder == nullptr) {
        cmd_ln_free_r(config);
        return Error::make(Error::Code::decoding, QStringLiteral("The speech model for %1 in %2 could not be loaded.")
                                                      .arg(locale, QDir::toNativeSeparators(files.acoustic)));
    }
    return std::unique_ptr<SpeechEngine>(std::make_unique<PocketSphinxEngine>(config, decoder));
}

std::int64_t PocketSphinxEngines::engineMemoryBytes(const QString& locale) const
{
    // Each engine reads the whole language model and dictionary into memory (the dictionary grows about sixfold),
    // then builds a search tree over the vocabulary.
    constexpr std::int64_t kMemoryPerFileByte = 3;
    const ModelFiles files = filesOf(folder_, locale);
    if (!complete(files)) {
        return 0;
    }
    std::int64_t onDisk = QFileInfo(files.languageModel).size() + QFileInfo(files.dictionary).size();
    for (const QFileInfo& file : QDir(files.acoustic).entryInfoList(QDir::Files)) {
        onDisk += file.size();
    }
    return onDisk * kMemoryPerFileByte;
}

QString PocketSphinxEngines::modelPackage(const QString& identifier) const
{
    QStringList packaged;
    for (const auto& [locale, package] : packagedModels()) {
        packaged << locale;
    }
    const QString locale = matchingLocale(packaged, identifier);
    return locale.isEmpty() ? QString() : packagedModels().at(locale);
}

const SpeechEngines& systemSpeechEngines()
{
    static const PocketSphinxEngines engines;
    return engines;
}

QString matchingLocale(const SpeechEngines& engines, const QString& identifier)
{
    return matchingLocale(engines.installedLocales(), identifier);
}

QString matchingLocale(const QStringList& installed, const QString& identifier)
{
    QString wanted = identifier.trimmed();
    wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const QString& locale : installed) {
        if (locale.compare(wanted, Qt::CaseInsensitive) == 0) {
            return locale;
        }
    }
    // A bare language takes its first installed region.
    if (!wanted.isEmpty() && !wanted.contains(QLatin1Char('-'))) {
        for (const QString& locale : installed) {
            if (locale.section(QLatin1Char('-'), 0, 0).compare(wanted, Qt::CaseInsensitive) == 0) {
                return locale;
            }
        }
    }
    return {};
}

} // namespace vorlen
