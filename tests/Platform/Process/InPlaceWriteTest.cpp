// Every file the program writes goes through the checked writers (AtomicFile for a file written in one piece,
// TemporaryOutput for one streamed under a temporary name and renamed); nothing in src/ writes a final file in
// place. QSaveFile in particular is out: in Qt 6.4 its commit() can report success after a failed flush.

#include "BuiltFile.h"
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace vorlen {
namespace {

struct Finding {
    QString rule;
    int line = 0;
    QString text;
};

// The names `source` declares with one of `types` (`QFile file(path);`, `QFile file_;`).
std::set<QString> declaredNames(const QString& source, const QString& types)
{
    std::set<QString> names;
    const QRegularExpression declaration(QStringLiteral("\\b(?:%1)(?:\\s*&\\s*|\\s+)(\\w+)\\s*[({;=,)]").arg(types));
    for (auto match = declaration.globalMatch(source); match.hasNext();) {
        names.insert(match.next().captured(1));
    }
    return names;
}

// The places in `source` (the text of one .cpp or .h) that write a file other than through the checked writers.
std::vector<Finding> inPlaceWrites(const QString& source)
{
    const std::set<QString> files =
        declaredNames(source, QStringLiteral("QFile|QFileDevice|QTemporaryFile|std::unique_ptr<QFile>"));
    const std::set<QString> pictures = declaredNames(source, QStringLiteral("QImage|QPixmap"));
    static const QRegularExpression fileCall(QStringLiteral("\\b(\\w+)(?:\\.|->)(open|copy)\\(([^;]*)"));
    static const QRegularExpression writeMode(QStringLiteral("WriteOnly|ReadWrite|Append"));
    static const QRegularExpression saveCall(QStringLiteral("\\b(\\w+)(?:\\.|->)save\\(\\s*([^)\\s])"));
    static const std::vector<std::pair<QString, QRegularExpression>> plainRules{
        {QStringLiteral("QSaveFile"), QRegularExpression(QStringLiteral("\\bQSaveFile\\b"))},
        {QStringLiteral("C++ stream"), QRegularExpression(QStringLiteral("\\bstd::(?:o|)fstream\\b"))},
        {QStringLiteral("C stream"), QRegularExpression(QStringLiteral("\\b(?:fopen|freopen|fdopen)\\s*\\("))},
        {QStringLiteral("QFile::copy"), QRegularExpression(QStringLiteral("\\bQFile::copy\\s*\\("))},
        {QStringLiteral("descriptor"),
         QRegularExpression(QStringLiteral("\\b(?:open|openat|creat)\\s*\\([^;]*\\bO_(?:WRONLY|RDWR|CREAT)\\b"))},
        {QStringLiteral("FFmpeg output"), QRegularExpression(QStringLiteral("\\bavio_open2?\\s*\\("))},
        {QStringLiteral("image to a path"),
         QRegularExpression(QStringLiteral("\\bQImageWriter\\s+\\w+\\s*\\(\\s*[^&)\\s]"))},
    };

    // One cheap look first: most lines mention none of these.
    static const QRegularExpression hint(
        QStringLiteral("QSaveFile|fstream|fopen|fdopen|copy\\(|O_|avio_open|QImageWriter|open\\(|save\\("));

    std::vector<Finding> found;
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        if (line.trimmed().startsWith(QLatin1String("//")) || !line.contains(hint)) {
            continue;
        }
        const auto add = [&](const QString& rule) { found.push_back({rule, index + 1, line.trimmed()}); };
        for (const auto& [rule, pattern] : plainRules) {
            if (pattern.match(line).hasMatch()) {
                add(rule);
            }
        }
        for (auto match = fileCall.globalMatch(line); match.hasNext();) {
            const QRegularExpressionMatch call = match.next();
            if (!files.count(call.captured(1))) {
                continue;
            }
            if (call.captured(2) == QLatin1String("copy")) {
                add(QStringLiteral("QFile::copy"));
            } else if (call.captured(3).contains(writeMode)) {
                add(QStringLiteral("QFile opened for writing"));
            }
        }
        for (auto match = saveCall.globalMatch(line); match.hasNext();) {
            const QRegularExpressionMatch call = match.next();
            if (pictures.count(call.captured(1)) && call.captured(2) != QLatin1String("&")) {
                add(QStringLiteral("image to a path"));
            }
        }
    }
    return found;
}

// Files allowed to break a rule, each with the reason it is sound.
struct Allowance {
    const char* file; // relative to src/
    const char* rule;
    const char* why;
};

constexpr Allowance kAllowances[] = {
    {"Platform/Process/AtomicFile.cpp", "descriptor", "the checked writer itself"},
    {"Platform/Media/TemporaryOutput.cpp", "descriptor", "creates the temporary file that commit() renames"},
    {"Platform/Process/FileLock.cpp", "descriptor", "an empty lock file, never read for content"},
    {"Platform/Process/AppendOnlyFile.cpp", "descriptor",
     "a log that grows while a take runs, so a crash keeps it: each append synced, a failed one cut back"},
    {"Platform/Ipc/SingleInstance.cpp", "descriptor",
     "the running application's empty lock file, never read for content"},
    {"Platform/Process/FileDescriptor.cpp", "descriptor", "/dev/null for a child process"},
    {"Platform/Capture/CameraDevices.cpp", "descriptor", "a camera device, not a file"},
    {"Platform/Media/MovieWriter.cpp", "FFmpeg output",
     "streams to a TemporaryOutput, or in place for a recording that must survive a crash as fragments"},
    {"Platform/Media/AlphaMovieWriter.cpp", "FFmpeg output", "streams to a TemporaryOutput"},
    {"Platform/Media/GifWriter.cpp", "FFmpeg output", "streams to a TemporaryOutput"},
    {"Platform/Media/SegmentedAudioWriter.cpp", "FFmpeg output", "streams to a TemporaryOutput"},
    {"Platform/Media/CutMediaRepair.cpp", "FFmpeg output", "streams the repaired copy to a TemporaryOutput"},
    {"Platform/Media/CutMediaRepair.cpp", "descriptor",
     "copies a cut file's whole fragments to a TemporaryOutput, each write checked before commit()"},
    {"Export/Handoff/NLEMediaBuilder.cpp", "QFile opened for writing",
     "streams a WAV file to a TemporaryOutput, flush checked before commit()"},
    {"Render/Audio/SpeedAudio.cpp", "QFile opened for writing",
     "streams a cache file under a temporary name, flush checked, then placed by placeCacheFile()"},
    {"Platform/Files/DesktopTrash.cpp", "QFile opened for writing",
     "the trash's info file is made exclusively to reserve the name; removed when its write fails"},
    {"Services/Shield/FingerprintKey.cpp", "QFile opened for writing",
     "an empty private placeholder whose permissions the atomic write then keeps"},
    {"Core/Bundle/MediaImport.cpp", "QFile opened for writing",
     "an empty file claims a free name; the checked copy then replaces it"},
};

bool isAllowed(const QString& file, const QString& rule)
{
    for (const Allowance& allowance : kAllowances) {
        if (file == QLatin1String(allowance.file) && rule == QLatin1String(allowance.rule)) {
            return true;
        }
    }
    return false;
}

TEST(InPlaceWriteTest, NoSourceWritesAFileOutsideTheCheckedWriters)
{
    const QString root = builtFile(VORLEN_SOURCE_DIR);
    int scanned = 0;
    QStringList offences;
    for (QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++scanned;
        const QString relative = path.mid(root.size() + 1);
        for (const Finding& finding : inPlaceWrites(QString::fromUtf8(file.readAll()))) {
            if (!isAllowed(relative, finding.rule)) {
                offences
                    << QStringLiteral("%1:%2 (%3): %4").arg(relative).arg(finding.line).arg(finding.rule, finding.text);
            }
        }
    }
    EXPECT_GT(scanned, 100) << "the source tree was not found at " << root.toStdString();
    EXPECT_TRUE(offences.isEmpty()) << "write these through AtomicFile or TemporaryOutput:\n"
                                    << offences.join(QLatin1Char('\n')).toStdString();
}

struct SnippetCase {
    const char* name;
    const char* source;
    const char* rule; // nullptr: nothing to report
};

class InPlaceWriteSnippetTest : public testing::TestWithParam<SnippetCase> {};

// The scan catches each way of writing in place, and leaves alone what only looks like one.
TEST_P(InPlaceWriteSnippetTest, ReportsTheRule)
{
    const std::vector<Finding> found = inPlaceWrites(QString::fromUtf8(GetParam().source));
    if (!GetParam().rule) {
        EXPECT_TRUE(found.empty()) << found.front().rule.toStdString();
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().rule, QString::fromUtf8(GetParam().rule));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InPlaceWriteSnippetTest,
    testing::Values(
        SnippetCase{"saveFile", "QSaveFile file(path);", "QSaveFile"},
        SnippetCase{"qfileWrite", "QFile file(path);\nif (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))",
                    "QFile opened for writing"},
        SnippetCase{"memberFile", "QFile file_;\nfile_.open(QFile::ReadWrite);", "QFile opened for writing"},
        SnippetCase{"qfileRead", "QFile file(path);\nfile.open(QIODevice::ReadOnly);", nullptr},
        SnippetCase{"buffer", "QBuffer buffer;\nbuffer.open(QIODevice::WriteOnly);", nullptr},
        SnippetCase{"ofstream", "std::ofstream out(name);", "C++ stream"},
        SnippetCase{"fopen", "FILE* f = fopen(name, \"w\");", "C stream"},
        SnippetCase{"copy", "QFile::copy(from, to);", "QFile::copy"},
        SnippetCase{"copyMember", "QFile file(source);\nif (file.copy(target))", "QFile::copy"},
        SnippetCase{"imageCopy", "QImage image(size, format);\nconst QImage part = image.copy(rect);", nullptr},
        SnippetCase{"posixOpen", "int fd = ::open(name, O_WRONLY | O_TRUNC);", "descriptor"},
        SnippetCase{"posixRead", "int fd = ::open(name, O_RDONLY);", nullptr},
        SnippetCase{"avio", "avio_open(&pb, url, AVIO_FLAG_WRITE);", "FFmpeg output"},
        SnippetCase{"imageWriterPath", "QImageWriter writer(path, \"png\");", "image to a path"},
        SnippetCase{"imageWriterBuffer", "QImageWriter writer(&buffer, \"png\");", nullptr},
        SnippetCase{"imageSavePath", "QImage image(size, format);\nimage.save(path);", "image to a path"},
        SnippetCase{"imageSaveBuffer", "QImage image(size, format);\nimage.save(&buffer, \"PNG\");", nullptr},
        SnippetCase{"imageParameterSave", "void keep(const QImage& picture)\n{\n    picture.save(name);",
                    "image to a path"},
        SnippetCase{"painterSave", "QPainter painter(this);\npainter.save();", nullptr},
        SnippetCase{"comment", "// QSaveFile is not used here", nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
