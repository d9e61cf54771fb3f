#include "Export/Cloud/S3ServerFixture.h"

#include <QDir>
#include <QFileInfo>

namespace vorlen {

S3ServerFixture::S3ServerFixture()
{
    const QString script =
        QDir(QString::fromLocal8Bit(qgetenv("VORLEN_TEST_DATA"))).filePath(QStringLiteral("../s3/serve.cjs"));
    if (!QFileInfo::exists(QFileInfo(script).dir().filePath(QStringLiteral("node_modules/@20minutes/s3rver")))) {
        error_ = QStringLiteral("the S3 server of tests/s3 is not installed (run scripts/setup)");
        return;
    }
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral("node"), {script, folder_.path(), QStringLiteral("clips")});
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("node did not start: ") + process_.errorString();
        return;
    }
    while (!process_.canReadLine() && process_.waitForReadyRead(20000)) {
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    bool ok = false;
    const int port = line.toInt(&ok);
    if (!ok || port <= 0) {
        error_ = QStringLiteral("the S3 server did not start: ") + QString::fromUtf8(process_.readAllStandardError());
        return;
    }
    endpoint_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

S3ServerFixture::~S3ServerFixture()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

} // namespace vorlen
