#pragma once

class QNetworkAccessManager;

namespace vorlen {

// The program's one network manager for requests that outlive the window that started them (the account backend,
// the user's storage): made on first use and owned by the application object, so it goes when the application
// does. Callers hold a reference for their requests, never ownership.
// Thread: main thread only, after the application object exists.
QNetworkAccessManager& sharedNetwork();

} // namespace vorlen
