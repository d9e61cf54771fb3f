#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vorlen {

// An S3-compatible server on loopback (tests/s3, installed by scripts/setup) that checks Signature Version 4
// against the key pair S3RVER/S3RVER, serving a fresh folder with the bucket "clips". Stopped with the fixture.
class S3ServerFixture {
public:
    S3ServerFixture();
    ~S3ServerFixture();
    S3ServerFixture(const S3ServerFixture&) = delete;
    S3ServerFixture& operator=(const S3ServerFixture&) = delete;

    // Empty when the server did not start; then error() says why.
    QString endpoint() const { return endpoint_; }
    QString error() const { return error_; }

private:
    QTemporaryDir folder_;
    QProcess process_;
    QString endpoint_;
    QString error_;
};

} // namespace vorlen
