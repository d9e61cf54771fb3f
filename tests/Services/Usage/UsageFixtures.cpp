/*
 * Assembles the JSON text by hand, on one line and with fresh random upper-case ids, and writes it
 * in one go without passing through the store.
 */
#include "UsageFixtures.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace vorlen {

void writeUsageFileWithEvents(const QString& folder, int events)
{
    QDir().mkpath(folder);
    QByteArray bytes = "{\"deviceID\":\"" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() +
                       "\",\"sessions\":[],\"events\":[";
    for (int index = 0; index < events; ++index) {
        if (index > 0) {
            bytes += ',';
        }
        // Events share one time, so their order in the array and the number in kind tell old from
        // new.
        bytes += "{\"id\":\"" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1() +
                 "\",\"kind\":\"e" + QByteArray::number(index) +
                 "\",\"at\":1741079107250,\"version\":\"v\",\"props\":{}}";
    }
    bytes += "]}";
    QFile file(QDir(folder).filePath(QStringLiteral("usage.json")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

} // namespace vorlen
