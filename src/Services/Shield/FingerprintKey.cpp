#include "Services/Shield/FingerprintKey.h"

#include "Platform/Process/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <array>

namespace vorlen {

namespace FingerprintKey {

namespace {

constexpr qsizetype kKeyBytes = 32;

QByteArray randomKey()
{
    std::array<quint32, kKeyBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), kKeyBytes);
}

QByteArray readKey(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = input.read(kKeyBytes + 1);
    return bytes.size() == kKeyBytes ? bytes : QByteArray();
}

QByteArray loadOrMake()
{
    const QString file = path();
    if (QByteArray existing = readKey(file); !existing.isEmpty()) {
        return existing;
    }
    if (!AtomicFile::makeFolder(QFileInfo(file).absolutePath()).has_value()) {
        return randomKey();
    }
    {
        // Made empty and private first: the atomic write keeps the permissions of the file it replaces.
        QFile placeholder(file);
        if (placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            placeholder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    const QByteArray made = randomKey();
    if (readKey(file).isEmpty() && !AtomicFile::write(file, made).has_value()) {
        return made;
    }
    // Another process may have written its key first; the one on disk wins.
    const QByteArray stored = readKey(file);
    return stored.isEmpty() ? made : stored;
}

} // namespace

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Vorlen/shield.key");
}

QByteArray key()
{
    static const QByteArray loaded = loadOrMake();
    return loaded;
}

} // namespace FingerprintKey

} // namespace vorlen
