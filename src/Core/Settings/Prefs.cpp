#include "Core/Settings/Prefs.h"

#include "Core/Settings/PrefsStore.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vorlen::Prefs {

namespace {

std::optional<bool> convert(const JSONValue& stored, const bool*)
{
    if (const auto flag = stored.boolValue()) {
        return flag;
    }
    if (const auto number = stored.doubleValue(); number && (*number == 0 || *number == 1)) {
        return *number == 1;
    }
    return std::nullopt;
}

std::optional<std::int64_t> convert(const JSONValue& stored, const std::int64_t*)
{
    return stored.intValue();
}

std::optional<double> convert(const JSONValue& stored, const double*)
{
    const auto number = stored.doubleValue();
    if (number && std::isfinite(*number)) {
        return number;
    }
    return std::nullopt;
}

std::optional<QString> convert(const JSONValue& stored, const QString*)
{
    return stored.stringValue();
}

std::optional<JSONValue> convert(const JSONValue& stored, const JSONValue*)
{
    if (stored.isNull()) {
        return std::nullopt;
    }
    return stored;
}

} // namespace

const Key<QString> accountProjectURL{QStringLiteral("account.projectURL"), QStringLiteral(VORLEN_ACCOUNT_URL)};
const Key<QString> accountPublishableKey{QStringLiteral("account.publishableKey"), QStringLiteral(VORLEN_ACCOUNT_KEY)};

template <class T> T value(const Key<T>& key)
{
    const std::optional<JSONValue> stored = PrefsStore::standard().object(key.key);
    if (!stored) {
        return key.defaultValue;
    }
    return convert(*stored, static_cast<const T*>(nullptr)).value_or(key.defaultValue);
}

template <class T> Result<void> set(const Key<T>& key, const std::type_identity_t<T>& value)
{
    return PrefsStore::standard().set(key.key, JSONValue(value));
}

template bool value(const Key<bool>&);
template std::int64_t value(const Key<std::int64_t>&);
template double value(const Key<double>&);
template QString value(const Key<QString>&);
template JSONValue value(const Key<JSONValue>&);

template Result<void> set(const Key<bool>&, const bool&);
template Result<void> set(const Key<std::int64_t>&, const std::int64_t&);
template Result<void> set(const Key<double>&, const double&);
template Result<void> set(const Key<QString>&, const QString&);
template Result<void> set(const Key<JSONValue>&, const JSONValue&);

Result<void> remove(const QString& key)
{
    return PrefsStore::standard().remove(key);
}

QString expand(const QString& path)
{
    QString expanded = path;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        expanded = QDir::homePath() + path.mid(1);
    }
    return QDir::cleanPath(QDir::current().absoluteFilePath(expanded));
}

std::optional<QRectF> lastAreaRect()
{
    std::vector<double> numbers;
    for (const QString& piece : value(lastCaptureArea).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const double number = piece.toDouble(&isNumber);
        if (isNumber) {
            numbers.push_back(number);
        }
    }
    if (numbers.size() != 4 || !(numbers[2] > 8) || !(numbers[3] > 8)) {
        return std::nullopt;
    }
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

Result<void> setLastAreaRect(const std::optional<QRectF>& rect)
{
    if (!rect) {
        return set(lastCaptureArea, QString());
    }
    QStringList parts;
    for (const double number : {rect->x(), rect->y(), rect->width(), rect->height()}) {
        // Out-of-range numbers would make the conversion undefined; no screen is that large.
        const double bounded = std::isfinite(number) ? std::clamp(std::trunc(number), -1e15, 1e15) : 0.0;
        parts.append(QString::number(static_cast<long long>(bounded)));
    }
    return set(lastCaptureArea, parts.join(QLatin1Char(',')));
}

QString projectsFolder()
{
    const QString folder = expand(value(outputFolder));
    QDir().mkpath(folder);
    return folder;
}

} // namespace vorlen::Prefs
