#include "Platform/Network/SharedNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace vorlen {

QNetworkAccessManager& sharedNetwork()
{
    // A QPointer: a test that makes a second application object after the first gets a new manager.
    static QPointer<QNetworkAccessManager> shared;
    if (shared.isNull()) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *shared;
}

} // namespace vorlen
