#pragma once

#include "Base/Result.h"
#include "Services/Account/AuthError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace vorlen {

// Where the account backend lives and the publishable (public) client key that identifies the program to it.
// Both come from the preferences "account.projectURL" and "account.publishableKey", whose defaults are the values
// the build was configured with (empty unless the build names a backend: then accounts are off), or from the
// environment variables VORLEN_SUPABASE_URL and VORLEN_SUPABASE_KEY when both are set and not empty.
// Thread: a plain value; current() may be read from any thread.
struct AccountConfig {
    // Base URL of the backend; endpoint paths are appended to it.
    std::optional<QUrl> projectURL;
    // Sent unchanged as the `apikey` header of every request.
    QString publishableKey;

    // The values the build was configured with (the preferences' defaults).
    static AccountConfig builtIn();
    // This process's configuration, worked out on the first call from the environment and the preferences and
    // never changed afterwards.
    static const AccountConfig& current();
    // What current() works out from an environment and the two preference texts. A URL that does not parse, or
    // whose scheme is not https (plain http only to the loopback interface: tokens must not travel in the clear),
    // leaves projectURL absent; the latter writes one line to stderr, without the key. Texts are not trimmed.
    static AccountConfig resolve(const QHash<QString, QString>& environment, const QString& preferredURL,
                                 const QString& preferredKey);

    // A URL is present and the key is not empty.
    bool isConfigured() const;

    // The absolute URL of `path` (relative, such as "auth/v1/token" or "rest/v1/" followed by a table) under the
    // base URL, keeping the base's own path with exactly one slash between, characters a path may not hold
    // percent-encoded; `query` items in the given order, none and no "?" when empty. notConfigured when there is
    // no base URL or no valid URL results.
    Result<QUrl, AuthError> endpoint(const QString& path, const QList<std::pair<QString, QString>>& query = {}) const;

    bool operator==(const AccountConfig&) const = default;
};

} // namespace vorlen
