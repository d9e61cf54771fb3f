#include "BuiltFile.h"
#include "Platform/Secrets/PrivateKeyring.h"
#include "Platform/Secrets/VorlenKeychain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vorlen {
namespace {

const QString kSnapshotAIKey = QStringLiteral("sk-snapshot-0123456789");
const QString kSnapshotS3Secret = QStringLiteral("s3-secret-of-a-person-1234");

// Run by the test below on its private keyring: the person's two secrets, as the settings would have stored them.
TEST(SnapshotKeyringHelper, DISABLED_StoreSecrets)
{
    ASSERT_TRUE(VorlenKeychain::isPersistent()) << "no Secret Service answered";
    ASSERT_TRUE(VorlenKeychain::set(kSnapshotAIKey, VorlenKeychain::aiService, QStringLiteral("apiKey")));
    ASSERT_TRUE(VorlenKeychain::set(kSnapshotS3Secret, VorlenKeychain::s3Service, QStringLiteral("secretAccessKey")));
}

// Reads them back: shows that the bus watch sees a program that does ask the keyring.
TEST(SnapshotKeyringHelper, DISABLED_ReadSecrets)
{
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::aiService, QStringLiteral("apiKey")), kSnapshotAIKey);
    EXPECT_EQ(VorlenKeychain::string(VorlenKeychain::s3Service, QStringLiteral("secretAccessKey")), kSnapshotS3Secret);
}

// The lines of a bus log from the first that holds `marker` on; the lines before it when `before` is true.
QStringList snapshotLogPart(const QString& log, const QString& marker, bool before)
{
    const QStringList lines = log.split(QLatin1Char('\n'));
    qsizetype at = 0;
    while (at < lines.size() && !lines.at(at).contains(marker)) {
        ++at;
    }
    return before ? lines.mid(0, at) : lines.mid(at);
}

qsizetype secretServiceLines(const QStringList& lines)
{
    return std::count_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QLatin1String("org.freedesktop.secret"), Qt::CaseInsensitive);
    });
}

// A snapshot run beside an unlocked keyring that holds the language-model key and the storage secret: the bus
// shows that it never asks the keyring, and its pictures are those of a machine without any keyring.
TEST(SnapshotKeyringTest, ASnapshotRunNeverAsksTheKeyringAndDrawsTheSameEverywhere)
{
    if (const std::optional<QString> missing = test::PrivateKeyring::missingTools()) {
        GTEST_SKIP() << missing->toStdString();
    }
    const QString scenes = QStringLiteral("settings.captions.textmodel,settings.storage");
    test::PrivateKeyring keyring;
    const QString log = QDir(keyring.folder()).filePath(QStringLiteral("bus.log"));
    const QString withKeyring = QDir(keyring.folder()).filePath(QStringLiteral("keyring"));
    // The watch starts once the secrets are in; the markers are calls of their own that the log shows.
    const QString script =
        QStringLiteral("helper SnapshotKeyringHelper.DISABLED_StoreSecrets || exit 4\n"
                       "dbus-monitor --session >\"$1\" 2>&1 & monitor=$!\n"
                       "mark() { i=0; until grep -q \"$1\" \"$2\"; do i=$((i+1)); [ $i -gt 600 ] && exit 6; "
                       "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                       "org.freedesktop.DBus.NameHasOwner \"$1\" >/dev/null; sleep 0.05; done; }\n"
                       "mark vorlen.watch.started \"$1\"\n"
                       "\"$2\" --snapshot \"$3\" \"$4\" || exit 5\n"
                       "mark vorlen.snapshot.done \"$1\"\n"
                       "helper SnapshotKeyringHelper.DISABLED_ReadSecrets || exit 7\n"
                       "mark vorlen.helper.done \"$1\"\n"
                       "kill $monitor\n");
    const test::PrivateKeyring::Run run = keyring.run(script, {log, builtFile(VORLEN_BINARY), scenes, withKeyring});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();

    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString watched = QString::fromUtf8(file.readAll());
    const QStringList duringSnapshot =
        snapshotLogPart(snapshotLogPart(watched, QStringLiteral("vorlen.watch.started"), false).join(QLatin1Char('\n')),
                        QStringLiteral("vorlen.snapshot.done"), true);
    EXPECT_EQ(secretServiceLines(duringSnapshot), 0) << duringSnapshot.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(secretServiceLines(snapshotLogPart(watched, QStringLiteral("vorlen.snapshot.done"), false)), 0)
        << "the watch saw no keyring call at all";

    // The same scenes where no bus answers.
    QTemporaryDir plain;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + plain.filePath(QStringLiteral("no-bus")));
    environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(builtFile(VORLEN_BINARY), {QStringLiteral("--snapshot"), scenes, plain.path()});
    ASSERT_TRUE(process.waitForFinished(300000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    for (const QString& name : scenes.split(QLatin1Char(','))) {
        const QImage drawn(QDir(withKeyring).filePath(name + QStringLiteral(".png")));
        const QImage elsewhere(QDir(plain.path()).filePath(name + QStringLiteral(".png")));
        ASSERT_FALSE(drawn.isNull()) << name.toStdString();
        EXPECT_TRUE(drawn == elsewhere) << name.toStdString() << " differs from a machine without a keyring";
    }
}

} // namespace
} // namespace vorlen
