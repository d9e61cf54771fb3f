// GLib before any Qt header: Qt's `signals` keyword macro would break GLib's struct members of that name.
#include <libsecret/secret.h>

#include "Platform/Secrets/LibsecretStore.h"

namespace vorlen {
namespace {

const SecretSchema* libsecretSchema()
{
    static const SecretSchema schema = {"app.vorlen.Password",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SecretSchemaAttributeType(0)},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct LibsecretErrorDeleter {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using LibsecretErrorPtr = std::unique_ptr<GError, LibsecretErrorDeleter>;

struct LibsecretValueDeleter {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
using LibsecretValuePtr = std::unique_ptr<SecretValue, LibsecretValueDeleter>;

} // namespace

std::unique_ptr<LibsecretStore> LibsecretStore::connect()
{
    // A lookup of an item that never exists: it fails when no bus or no Secret Service answers, and prompts for
    // nothing.
    GError* rawError = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(libsecretSchema(), nullptr, &rawError, "service",
                                                            "app.vorlen.probe", "account", "probe", nullptr);
    const LibsecretErrorPtr error(rawError);
    const LibsecretValuePtr owned(value);
    if (error) {
        return nullptr;
    }
    return std::unique_ptr<LibsecretStore>(new LibsecretStore());
}

SecretStore::Lookup LibsecretStore::lookup(const QString& service, const QString& account)
{
    const std::scoped_lock lock(mutex_);
    GError* rawError = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const LibsecretValuePtr value(secret_password_lookup_binary_sync(libsecretSchema(), nullptr, &rawError, "service",
                                                                     serviceText.constData(), "account",
                                                                     accountText.constData(), nullptr));
    const LibsecretErrorPtr error(rawError);
    if (error) {
        return {Outcome::failed, {}};
    }
    if (!value) {
        return {Outcome::notFound, {}};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {Outcome::done, QByteArray(bytes, qsizetype(length))};
}

SecretStore::Outcome LibsecretStore::store(const QString& service, const QString& account, const QString& label,
                                           const QByteArray& bytes)
{
    const std::scoped_lock lock(mutex_);
    GError* rawError = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const QByteArray labelText = label.toUtf8();
    const LibsecretValuePtr value(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    const gboolean stored = secret_password_store_binary_sync(
        libsecretSchema(), SECRET_COLLECTION_DEFAULT, labelText.constData(), value.get(), nullptr, &rawError, "service",
        serviceText.constData(), "account", accountText.constData(), nullptr);
    const LibsecretErrorPtr error(rawError);
    return stored && !error ? Outcome::done : Outcome::failed;
}

SecretStore::Outcome LibsecretStore::remove(const QString& service, const QString& account)
{
    const std::scoped_lock lock(mutex_);
    GError* rawError = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    const gboolean removed =
        secret_password_clear_sync(libsecretSchema(), nullptr, &rawError, "service", serviceText.constData(), "account",
                                   accountText.constData(), nullptr);
    const LibsecretErrorPtr error(rawError);
    if (error) {
        return Outcome::failed;
    }
    if (removed) {
        return Outcome::done;
    }
    // libsecret 0.20 deletes only unlocked items and says nothing of a locked one, which stays.
    return holdsItemLocked(service, account) ? Outcome::failed : Outcome::notFound;
}

bool LibsecretStore::holdsItemLocked(const QString& service, const QString& account)
{
    GError* rawError = nullptr;
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GList* items = secret_password_search_sync(libsecretSchema(), SECRET_SEARCH_ALL, nullptr, &rawError, "service",
                                               serviceText.constData(), "account", accountText.constData(), nullptr);
    const LibsecretErrorPtr error(rawError);
    const bool isFound = items != nullptr;
    g_list_free_full(items, g_object_unref);
    // A search that fails cannot rule the item out.
    return isFound || error;
}

} // namespace vorlen
