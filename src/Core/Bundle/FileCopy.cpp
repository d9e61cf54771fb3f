#include "Core/Bundle/FileCopy.h"

#include "Platform/Media/TemporaryOutput.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace vorlen {
namespace {

Error sourceError(const QString& source, Error::Code code, const QString& reason)
{
    return Error::make(code,
                       QStringLiteral("The file %1 could not be copied: %2.")
                           .arg(quotedForMessage(QFileInfo(source).fileName()), reason),
                       source);
}

Error copyError(const QString& source, const QString& destination, const QString& reason, QString detail)
{
    const QString folder = quotedForMessage(QFileInfo(destination).absolutePath());
    const QString name = quotedForMessage(QFileInfo(source).fileName());
    const QString message =
        reason.isEmpty() ? QStringLiteral("The file %1 could not be copied into %2.").arg(name, folder)
                         : QStringLiteral("The file %1 could not be copied into %2: %3.").arg(name, folder, reason);
    return Error::make(Error::Code::io, message, std::move(detail));
}

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

Result<void> checkCopySource(const QString& source)
{
    const QFileInfo info(source);
    if (!info.exists()) {
        return sourceError(source, Error::Code::notFound, QStringLiteral("it does not exist"));
    }
    if (info.isDir()) {
        return sourceError(source, Error::Code::io, QStringLiteral("it is a folder"));
    }
    // A pipe or device would block the copy, possibly for ever.
    if (!info.isFile()) {
        return sourceError(source, Error::Code::io, QStringLiteral("it is not a regular file"));
    }
    if (!info.isReadable()) {
        return sourceError(source, Error::Code::io, QStringLiteral("you do not have permission to read it"));
    }
    return {};
}

namespace {

enum class Placing { replacing, asNew };

Result<void> copyFile(const QString& source, const QString& destination, Placing placing)
{
    Result<void> readable = checkCopySource(source);
    if (!readable) {
        return readable;
    }
    Result<TemporaryOutput> output = TemporaryOutput::create(destination);
    if (!output) {
        return copyError(source, destination, QString(), output.error().message);
    }
    std::error_code code;
    std::filesystem::copy_file(nativePath(source), nativePath(output->path()),
                               std::filesystem::copy_options::overwrite_existing, code);
    if (code) {
        output->discard();
        return copyError(source, destination,
                         code == std::errc::no_space_on_device ? QStringLiteral("the disk is full") : QString(),
                         QString::fromLocal8Bit(code.message().c_str()));
    }
    Result<void> committed = placing == Placing::asNew ? output->commitAsNew() : output->commit();
    if (!committed) {
        if (committed.error().code == Error::Code::alreadyExists) {
            return committed;
        }
        return copyError(source, destination, QString(),
                         committed.error().message + QLatin1Char(' ') + committed.error().detail);
    }
    return {};
}

} // namespace

Result<void> copyFileThroughTemporary(const QString& source, const QString& destination)
{
    return copyFile(source, destination, Placing::replacing);
}

Result<void> copyFileAsNew(const QString& source, const QString& destination)
{
    return copyFile(source, destination, Placing::asNew);
}

} // namespace vorlen
