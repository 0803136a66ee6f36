#include "import/feeds/bank_feed_connection.h"

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "import/feeds/bank_feed_provider.h"
#include "import/feeds/simplefin_provider.h"
#include "keychain/secret_store.h"
#include "keychain/secret_store_provider.h"

namespace pv {
namespace {

const QString kAccessUrlKey = settingKeys::kBankFeedAccessUrl;

// The document's keychain item name; fails without a document uid.
QFuture<QString> secretName(QObject* anchor, AppDatabase& db) {
  return thenOn(anchor, db.documentUid(), [](const std::optional<QString>& uid) {
    if (!uid.has_value() || uid->isEmpty()) throw Error("the document has no uid yet");
    return kBankFeedSecretPrefix + *uid;
  });
}

template <class T>
QFuture<T> refused(const char* why) {
  return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(Error(why)));
}

}  // namespace

BankFeedConnectionController::BankFeedConnectionController() : anchor_(std::make_unique<QObject>()) {}

BankFeedConnectionController::~BankFeedConnectionController() = default;

BankFeedConnection BankFeedConnectionController::build(Ref& ref) {
  db_ = ref.watch(databaseProvider);
  store_ = ref.watch(secretStoreProvider);
  provider_ = ref.watch(bankFeedProviderProvider);
  ++generation_;
  loaded_ = false;
  if (db_ != nullptr && store_ != nullptr) {
    load(generation_, db_);
  } else {
    loaded_ = true;
  }
  return {};
}

void BankFeedConnectionController::load(std::uint64_t generation, AppDatabase* db) {
  QObject* const anchor = anchor_.get();
  std::shared_ptr<SecretStore> store = store_;
  const auto done = [this, generation] {
    if (current(generation)) loaded_ = true;
  };
  whenFinished(anchor, secretName(anchor, *db), [=, this](const QFuture<QString>& named) {
    if (!current(generation)) return;
    if (!holdsValue(named)) return done();
    const QString name = named.result();
    whenFinished(anchor, store->read(name), [=, this](const QFuture<std::optional<QString>>& read) {
      if (!current(generation)) return;
      // A keychain that cannot be read leaves the feed not connected until
      // the next build; the plain setting is not read then, so that a stale
      // copy never stands in for the keychain's.
      if (!holdsValue(read)) return done();
      const std::optional<QString> kept = read.result();
      whenFinished(anchor, db->getSetting(kAccessUrlKey), [=, this](const QFuture<std::optional<QString>>& setting) {
        if (!current(generation)) return;
        const std::optional<QString> plain = holdsValue(setting) ? setting.result() : std::nullopt;
        if (kept.has_value() && !kept->isEmpty()) {
          setState({kept});
          done();
          // A move that stopped after the keychain write left the copy.
          if (plain == kept) (void)clearSettingSecurely(*db, kAccessUrlKey);
          return;
        }
        if (!plain.has_value() || plain->isEmpty()) return done();
        setState({plain});
        done();
        // The document keeps its copy until the keychain holds the URL.
        whenFinished(anchor, store->write(name, *plain), [=, this](const QFuture<void>& written) {
          if (!current(generation) || !holdsValue(written)) return;
          (void)clearSettingSecurely(*db, kAccessUrlKey);
        });
      });
    });
  });
}

QFuture<void> BankFeedConnectionController::connect(const QString& setupToken) {
  if (db_ == nullptr || store_ == nullptr || provider_ == nullptr) return refused<void>("no document is open");
  QObject* const anchor = anchor_.get();
  std::shared_ptr<SecretStore> store = store_;
  std::shared_ptr<const BankFeedProvider> provider = provider_;
  auto name = std::make_shared<QString>();
  // The uid comes first: a token is not spent on a document that cannot
  // keep the credential.
  QFuture<QString> claimed = thenOn(anchor, secretName(anchor, *db_), [provider, setupToken, name](const QString& item) {
    *name = item;
    return provider->claim(setupToken);
  });
  QFuture<QString> stored = thenOn(anchor, std::move(claimed), [anchor, store, name](const QString& accessUrl) {
    return thenOn(anchor, store->write(*name, accessUrl), [accessUrl] { return accessUrl; });
  });
  return thenOn(anchor, std::move(stored), [this, generation = generation_](const QString& accessUrl) {
    if (current(generation)) setState({accessUrl});
  });
}

QFuture<void> BankFeedConnectionController::disconnect() {
  if (db_ == nullptr || store_ == nullptr) return refused<void>("no document is open");
  QObject* const anchor = anchor_.get();
  AppDatabase* const db = db_;
  std::shared_ptr<SecretStore> store = store_;
  QFuture<void> removed = thenOn(anchor, secretName(anchor, *db), [store](const QString& item) { return store->remove(item); });
  QFuture<void> cleared = thenOn(anchor, std::move(removed), [anchor, db] {
    return thenOn(anchor, clearSettingSecurely(*db, kAccessUrlKey),
                  [db] { return db->clearSetting(settingKeys::kBankFeedAccountMap); });
  });
  return thenOn(anchor, std::move(cleared), [this, generation = generation_] {
    if (current(generation)) setState({});
  });
}

QFuture<void> clearSettingSecurely(AppDatabase& db, const QString& key) {
  return db.run<void>([&db, key](Connection& connection) {
    qint64 before = 0;
    {
      Statement mode = connection.prepare("PRAGMA secure_delete;");
      if (mode.step()) before = mode.row().integer(0);
    }
    connection.execute("PRAGMA secure_delete=ON;");
    struct Restore {
      Connection& connection;
      qint64 before;
      ~Restore() {
        try {
          connection.execute(before != 0 ? std::string_view("PRAGMA secure_delete=ON;")
                                         : std::string_view("PRAGMA secure_delete=OFF;"));
        } catch (...) {
        }
      }
    } restore{connection, before};
    deleteSetting(connection, db.settings(), key);
    // Outside every transaction here: the checkpoint copies the log into the
    // file and empties it. A reader elsewhere may hold part of it back.
    Statement checkpoint = connection.prepare("PRAGMA wal_checkpoint(TRUNCATE);");
    (void)checkpoint.step();
  });
}

const ControllerProvider<BankFeedConnectionController> bankFeedConnectionProvider(
    QStringLiteral("bankFeedConnectionProvider"), [] { return std::make_unique<BankFeedConnectionController>(); });

const ComputedProvider<std::shared_ptr<const BankFeedProvider>> bankFeedProviderProvider(
    QStringLiteral("bankFeedProviderProvider"), [](Ref&) -> std::shared_ptr<const BankFeedProvider> {
      return std::make_shared<SimpleFinProvider>(std::make_shared<SystemClock>());
    });

}  // namespace pv
