/*
 * Produces spoken test audio by running the flite program, and supplies what is needed to judge a
 * recogniser on it: the reference words, their times where they can be worked out, an error rate
 * and a WAV writer. speak() does the synthesis for one sentence, and longSpeech() calls it for
 * each narration sentence and repeats the joined result. plainWords() gives the spelling used both
 * for the reference and for the dictionary lookup in phoneCounts(). Samples are 16-bit mono, and
 * the sample arithmetic assumes 16 kHz. When flite cannot be run, speak() and longSpeech() return
 * nullopt.
 */
#pragma once

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vorlen::speech_fixtures {

// English sentences spoken by flite (16 kHz mono), with reference word times worked out from the phone end times
// flite prints (-psdur) and the phone counts of the recogniser's pronouncing dictionary.
struct SpokenWord {
    QString text;
    // Both times are in seconds from the first sample of the sentence.
    double start = 0;
    double end = 0;
};

struct Spoken {
    std::vector<std::int16_t> pcm;
    // Empty when flite's phones did not line up with the dictionary (then only the words can be checked).
    std::vector<SpokenWord> words;
};

inline bool fliteInstalled()
{
    // Searches the PATH for the same bare name that speak() starts.
    return !QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty();
}

inline const QHash<QString, int>& phoneCounts()
{
    // Filled once, on the first call. If the dictionary cannot be opened the table stays empty,
    // every lookup in speak() then misses, and sentences come back without word times.
    static const QHash<QString, int> counts = [] {
        QHash<QString, int> table;
        QFile file(QStringLiteral("/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"));
        if (!file.open(QIODevice::ReadOnly)) {
            return table;
        }
        while (!file.atEnd()) {
            const QStringList parts = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
            // A line holds a word followed by its phones, so "the DH AH" has three parts and
            // counts two phones. Entries with a parenthesis, such as "the(2)", are alternative
            // pronunciations and are skipped; the first entry of a word wins.
            if (parts.size() > 1 && !parts[0].contains(QLatin1Char('(')) && !table.contains(parts[0])) {
                table.insert(parts[0], int(parts.size() - 1));
            }
        }
        return table;
    }();
    return counts;
}

// The words of `sentence` in lower case without punctuation.
inline QStringList plainWords(const QString& sentence)
{
    QString text = sentence.toLower();
    // The apostrophe stays, so "don't" remains one word. Other characters vanish without leaving a
    // space: "done, save" gives two words, but "re-record" would become "rerecord".
    text.remove(QRegularExpression(QStringLiteral("[^a-z' ]")));
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

inline std::optional<Spoken> speak(const QString& sentence, const QString& voice = QStringLiteral("rms"))
{
    // The directory and the WAV file in it are deleted on return, so the samples have to be read
    // into memory before that.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav"));
    QProcess flite;
    flite.start(QStringLiteral("flite"), {QStringLiteral("-voice"), voice, QStringLiteral("-psdur"),
                                          QStringLiteral("-t"), sentence, QStringLiteral("-o"), wav});
    // waitForFinished is also false when flite could not be started, so a missing program ends
    // here as well as one that runs longer than 60 s.
    if (!flite.waitForFinished(60000) || flite.exitCode() != 0) {
        return std::nullopt;
    }
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // Looks for the chunk tag instead of assuming a fixed header size. The samples start 8 bytes
    // after it, behind the 4-byte tag and the 4-byte length: with the tag at byte 36 they start at
    // byte 44.
    const qsizetype data = bytes.indexOf("data");
    if (data < 0) {
        return std::nullopt;
    }
    Spoken spoken;
    spoken.pcm.resize(std::size_t(bytes.size() - data - 8) / 2);
    std::memcpy(spoken.pcm.data(), bytes.constData() + data + 8, spoken.pcm.size() * 2);

    struct Phone {
        QString name;
        double end;
    };
    std::vector<Phone> phones;
    for (const QString& item :
         QString::fromUtf8(flite.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // An item reads "name:end". Items without a colon or without a name are passed over, and
        // trimmed() takes off a line break stuck to the number.
        if (colon > 0) {
            phones.push_back({item.left(colon), item.mid(colon + 1).trimmed().toDouble()});
        }
    }
    // cursor is the end time of the last phone used and next the index of the first unused one. A
    // phone has no start time of its own, so a word starts at the cursor.
    double cursor = 0;
    std::size_t next = 0;
    std::vector<SpokenWord> words;
    for (const QString& word : plainWords(sentence)) {
        const int count = phoneCounts().value(word, -1);
        // Moves past a pause before the word is opened, so the silence does not count as part of
        // it. With pau:0.2 dh:0.25 ax:0.3 and two phones for "the", the word runs from 0.2 to 0.3.
        while (next < phones.size() && phones[next].name == QStringLiteral("pau")) {
            cursor = phones[next++].end;
        }
        // The word is not in the dictionary (-1), or too few phones are left. The samples are
        // still returned, but spoken.words stays empty, because the local list is handed over only
        // at the very end.
        if (count <= 0 || next + std::size_t(count) > phones.size()) {
            return spoken;
        }
        SpokenWord spokenWord{word, cursor, 0};
        for (int k = 0; k < count; ++k) {
            // A pause inside a word means that the phone counts and flite's phones have drifted
            // apart, which would make all later times wrong.
            if (phones[next].name == QStringLiteral("pau")) {
                return spoken;
            }
            cursor = phones[next++].end;
        }
        spokenWord.end = cursor;
        words.push_back(spokenWord);
    }
    while (next < phones.size() && phones[next].name == QStringLiteral("pau")) {
        ++next;
    }
    // Phones left over after the last word also show a mismatch, so the times are kept only when
    // every phone was used.
    if (next == phones.size()) {
        spoken.words = std::move(words);
    }
    return spoken;
}

// Six sentences of a screen-recording narration.
inline const QStringList& narration()
{
    static const QStringList sentences{
        QStringLiteral("Open the settings and choose a new color for the background."),
        QStringLiteral("Click the record button to start a new screen recording."),
        QStringLiteral("The export takes a few minutes for a long video."),
        QStringLiteral("Drag the edge of the clip to trim the start of the recording."),
        QStringLiteral("You can add a zoom to show the details of the menu."),
        QStringLiteral("When you are done, save the project and share the link with your team."),
    };
    return sentences;
}

// The narration spoken once (with 0.3 s pauses), then repeated up to `seconds`, and the words said.
struct LongSpeech {
    std::vector<std::int16_t> pcm;
    QStringList words;
};

inline std::optional<LongSpeech> longSpeech(double seconds)
{
    LongSpeech once;
    for (const QString& sentence : narration()) {
        const std::optional<Spoken> spoken = speak(sentence);
        if (!spoken) {
            return std::nullopt;
        }
        once.pcm.insert(once.pcm.end(), spoken->pcm.begin(), spoken->pcm.end());
        // 16000 × 3 ÷ 10 = 4800 zero samples, added after each sentence, the last one included, so
        // repetitions are separated too.
        once.pcm.insert(once.pcm.end(), 16000 * 3 / 10, 0);
        once.words << plainWords(sentence);
    }
    LongSpeech all;
    // Appends whole repetitions only, so the audio may run past `seconds` but the word list always
    // matches it: a 20 s narration asked for 50 s gives three copies, 60 s. The pauses alone keep
    // `once` from being empty, so the loop ends.
    while (double(all.pcm.size()) < seconds * 16000) {
        all.pcm.insert(all.pcm.end(), once.pcm.begin(), once.pcm.end());
        all.words << once.words;
    }
    return all;
}

// Word-level edit distance ÷ the reference's length.
inline double wordErrorRate(const QStringList& reference, const QStringList& hypothesis)
{
    // One row of the edit distance table, reused for each reference word: row[j] is the cost of
    // turning the reference words so far into the first j hypothesis words. Before any reference
    // word that is j insertions.
    std::vector<std::size_t> row(std::size_t(hypothesis.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = j;
    }
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        // Holds the previous row's value for j - 1, which the inner loop has already overwritten
        // by the time it is needed.
        std::size_t diagonal = row[0];
        row[0] = std::size_t(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const std::size_t above = row[std::size_t(j)];
            // The cheapest of a missing word, an extra word, and a match or substitution.
            // Reference "a b c" against "a c" costs one missing word, a rate of 1/3.
            row[std::size_t(j)] = std::min({row[std::size_t(j)] + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // An empty reference gives 0 whatever was heard, which avoids dividing by zero. Extra words
    // can push the rate above 1: "a" against "a b c" gives 2.
    return reference.isEmpty() ? 0 : double(row.back()) / double(reference.size());
}

// A 16 kHz mono 16-bit WAV file of `pcm`.
inline bool writeWav(const QString& path, const std::vector<std::int16_t>& pcm)
{
    const auto dataBytes = static_cast<quint32>(pcm.size() * 2);
    QByteArray bytes;
    const auto put32 = [&bytes](quint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&bytes](quint16 v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes.append("RIFF");
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the format chunk
    // and 8 of the data chunk's header make 36, plus the samples.
    put32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    // The format chunk is 16 bytes long: PCM, one channel, 16000 samples a second, 16000 × 2 =
    // 32000 bytes a second, 2 bytes per sample frame, 16 bits per sample. The byte rate and frame
    // size have to change along with the rate or sample width.
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    bytes.append("data");
    put32(dataBytes);
    bytes.append(reinterpret_cast<const char*>(pcm.data()), qsizetype(dataBytes));
    QFile file(path);
    // Replaces an existing file. A short write counts as failure, just like a file that cannot be
    // opened.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace vorlen::speech_fixtures
