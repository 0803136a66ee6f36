#include "keychain/libsecret_store.h"

#include <QByteArray>
#include <QThreadPool>

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <algorithm>
#include <string>

#include "core/pool_task.h"

namespace pv {
namespace {

// One schema for every item of the application; the service attribute keeps
// the stores of different services (and of tests) apart.
const SecretSchema* schema() {
  static const SecretSchema* const made =
      secret_schema_new("org.pennyvane.Loftdesk.Secret", SECRET_SCHEMA_NONE, "service",
                        SECRET_SCHEMA_ATTRIBUTE_STRING, "name", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return made;
}

// Owns a GError, and turns one into the store's failure: the operation, the
// item's name and the service's own words, which never hold the secret.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { g_clear_error(&error_); }
  GError** out() { return &error_; }
  void throwIfSet(const char* what, const QString& name) const {
    if (error_ == nullptr) return;
    std::string text = std::string("keychain: could not ") + what;
    if (!name.isEmpty()) text += " \"" + name.toStdString() + "\"";
    text += std::string(": ") + (error_->message != nullptr ? error_->message : "unknown failure");
    throw SecretStoreError(text);
  }

 private:
  GError* error_ = nullptr;
};

void wipe(QByteArray& bytes) {
  std::fill(bytes.begin(), bytes.end(), '\0');
}

}  // namespace

LibsecretStore::LibsecretStore(QString service) : service_(std::move(service)), pool_(std::make_unique<QThreadPool>()) {
  pool_->setMaxThreadCount(1);
  // The thread is kept while the store lives: libsecret's connection to the
  // bus then serves every call.
  pool_->setExpiryTimeout(-1);
}

LibsecretStore::~LibsecretStore() {
  pool_->waitForDone();
}

QFuture<std::optional<QString>> LibsecretStore::read(const QString& name) {
  return runOnPool<std::optional<QString>>(
      [service = service_.toUtf8(), name] {
        ErrorSlot error;
        const QByteArray item = name.toUtf8();
        gchar* found = secret_password_lookup_sync(schema(), nullptr, error.out(), "service", service.constData(),
                                                   "name", item.constData(), nullptr);
        error.throwIfSet("read", name);
        if (found == nullptr) return std::optional<QString>();
        QString secret = QString::fromUtf8(found);
        secret_password_free(found);  // wipes it
        return std::optional<QString>(std::move(secret));
      },
      pool_.get());
}

QFuture<void> LibsecretStore::write(const QString& name, const QString& secret) {
  return runOnPool<void>(
      [service = service_, name, secret] {
        ErrorSlot error;
        const QByteArray serviceText = service.toUtf8();
        const QByteArray item = name.toUtf8();
        const QByteArray label = (service + QStringLiteral(": ") + name).toUtf8();
        QByteArray bytes = secret.toUtf8();
        const gboolean stored =
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), bytes.constData(),
                                       nullptr, error.out(), "service", serviceText.constData(), "name",
                                       item.constData(), nullptr);
        wipe(bytes);
        error.throwIfSet("store", name);
        if (!stored) throw SecretStoreError("keychain: could not store \"" + name.toStdString() + "\"");
      },
      pool_.get());
}

QFuture<void> LibsecretStore::remove(const QString& name) {
  return runOnPool<void>(
      [service = service_.toUtf8(), name] {
        ErrorSlot error;
        const QByteArray item = name.toUtf8();
        // False without an error: there was no such item.
        (void)secret_password_clear_sync(schema(), nullptr, error.out(), "service", service.constData(), "name",
                                         item.constData(), nullptr);
        error.throwIfSet("delete", name);
      },
      pool_.get());
}

QFuture<QStringList> LibsecretStore::names(const QString& prefix) {
  return runOnPool<QStringList>(
      [service = service_.toUtf8(), prefix] {
        ErrorSlot error;
        GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, error.out(), "service",
                                                   service.constData(), nullptr);
        error.throwIfSet("list the items", {});
        QStringList out;
        for (GList* entry = found; entry != nullptr; entry = entry->next) {
          auto* const item = static_cast<SecretRetrievable*>(entry->data);
          GHashTable* const attributes = secret_retrievable_get_attributes(item);
          const auto* const name = static_cast<const char*>(g_hash_table_lookup(attributes, "name"));
          if (name != nullptr) {
            const QString text = QString::fromUtf8(name);
            if (text.startsWith(prefix)) out.push_back(text);
          }
          g_hash_table_unref(attributes);
        }
        g_list_free_full(found, g_object_unref);
        out.sort();
        out.removeDuplicates();
        return out;
      },
      pool_.get());
}

}  // namespace pv
