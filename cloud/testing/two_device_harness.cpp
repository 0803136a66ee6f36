#include "cloud/testing/two_device_harness.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <utility>

#include "cloud/store/firestore_rest_client.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/testing/canonical_dump.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/enums.h"
#include "core/local_day.h"
#include "core/uid.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"
#include "database/schema/table.h"
#include "database/testing/quiet_services.h"
#include "database/values/transactions/split_draft.h"

namespace pv::testing {
namespace {

const QDateTime kDefaultStart = QDateTime::fromSecsSinceEpoch(1'711'880'130, QTimeZone::utc());
const QByteArray kDocumentKey(32, '\x5a');

void ensureApplication() {
  static int argc = 1;
  static char name[] = "pv_sync_harness";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

qint64 stampOf(Connection& connection, const QString& table, const QString& uid) {
  Statement read = connection.prepare(QStringLiteral("SELECT max(coalesce(updated_at, 0), coalesce(deleted_at, "
                                                     "0)) FROM \"%1\" WHERE uid = ?")
                                          .arg(table));
  read.bindAll(std::vector<SqlValue>{uid});
  return read.step() ? read.row().integer(0) : 0;
}

qint64 idIn(Connection& connection, const QString& table, const QString& uid) {
  Statement read = connection.prepare(QStringLiteral("SELECT id FROM \"%1\" WHERE uid = ?").arg(table));
  read.bindAll(std::vector<SqlValue>{uid});
  if (!read.step()) throw std::runtime_error(("no row " + uid + " in " + table).toStdString());
  return read.row().integer(0);
}

std::vector<SplitDraft> draftsOf(Connection& connection, const std::vector<HarnessLine>& lines) {
  std::vector<SplitDraft> drafts;
  for (const HarnessLine& line : lines) {
    SplitDraft draft;
    draft.amount = Decimal::parse(QStringView(line.amount)).value();
    draft.comment = line.comment;
    if (line.categoryUid) draft.categoryId = idIn(connection, QStringLiteral("categories"), *line.categoryUid);
    drafts.push_back(std::move(draft));
  }
  return drafts;
}

std::vector<qint64> tagIdsOf(Connection& connection, const std::vector<QString>& uids) {
  std::vector<qint64> ids;
  for (const QString& uid : uids) ids.push_back(idIn(connection, QStringLiteral("tags"), uid));
  return ids;
}

}  // namespace

// The document's clock for column defaults, fresh random uids (two devices
// must never mint the same one) and UTC days.
class SyncDevice::Tables final : public TableDatabase, public ClientDefaults {
 public:
  explicit Tables(FakeClock& clock) : clock_(clock), zone_(QTimeZone::utc()) {}
  [[nodiscard]] const ClientDefaults& clientDefaults() const override { return *this; }
  [[nodiscard]] const ComputerClock& computerClock() const override { return zone_; }
  [[nodiscard]] QDateTime now() const override { return clock_.now(); }
  [[nodiscard]] QString newUid() const override { return pv::newUid(); }

  NoBackups backups;
  NoScrub scrub;

 private:
  FakeClock& clock_;
  ZoneComputerClock zone_;
};

SyncDevice::SyncDevice(DeviceSetup setup) : setup_(std::move(setup)) {
  ensureApplication();
  if (setup_.folder.isEmpty()) throw std::runtime_error("a device needs a folder for its document");
  tables_ = std::make_unique<Tables>(*setup_.clock);
  const QString path = QDir(setup_.folder).filePath(QStringLiteral("doc.pvdb"));
  const bool made = !QFile::exists(path);
  QDir().mkpath(setup_.folder);
  db_ = AppDatabase::forEncryptedFile(
      path, kDocumentKey,
      DatabaseServices{*setup_.clock, tables_->backups, tables_->scrub, *tables_, tables_->computerClock()});
  if (made) {
    exec(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, "
                        "updated_at) VALUES (1, 'Main', ?, NULL)"),
         {QString::fromLatin1(kHarnessPortfolioUid)});
    await(db_->setSetting(QString(settingKeys::kSyncDocumentUid), setup_.documentUid));
  }
  netClock_ = std::make_shared<FakeClock>();
  const QString token = setup_.token;
  const QString deviceId = setup_.deviceId;
  transport_ = std::make_shared<PollingRestCloudTransport>(
      FirestoreRestClient(
          RestFirestoreAccess{QUrl(setup_.storeOrigin), QString::fromLatin1(kHarnessProject), true},
          [token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }, netClock_),
      [deviceId](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>(deviceId)); },
      PollingPolicy{PollingPolicy::kInterval, netClock_});
  makeService();
}

SyncDevice::~SyncDevice() {
  if (service_) await(service_->stop());
  service_.reset();
  transport_.reset();
  await(db_->close());
}

void SyncDevice::makeService() {
  service_ = std::make_unique<SyncService>(
      *db_, transport_, std::shared_ptr<const Clock>(std::shared_ptr<void>(), setup_.clock), setup_.userUid,
      setup_.documentUid, SecretBytes::copyOf(setup_.dek), setup_.dekVersion, loadSodium());
}

void SyncDevice::restartService(QByteArray dek, std::uint32_t dekVersion) {
  await(service_->stop());
  service_.reset();
  setup_.dek = std::move(dek);
  setup_.dekVersion = dekVersion;
  makeService();
}

qint64 SyncDevice::stamped(const QString& table, const QString& uid,
                           std::function<void(AppDatabase&, TransactionContext&, qint64)> write) {
  AppDatabase* const db = db_.get();
  return await(db->transaction<qint64>([db, table, uid, write = std::move(write)](TransactionContext& tx) {
    StampedRows rows;
    rows.uids = QStringList{uid};
    const qint64 stamp = db->editStampFor(tx, table, rows).toSecsSinceEpoch();
    write(*db, tx, stamp);
    tx.connection().noteWritten(table);
    return stampOf(tx.connection(), table, uid);
  }));
}

QString SyncDevice::createAccount(const QString& name) {
  const QString uid = newUid();
  stamped(QStringLiteral("accounts"), uid, [&](AppDatabase&, TransactionContext& tx, qint64 stamp) {
    Statement insert =
        tx.connection().prepare(QStringLiteral("INSERT INTO accounts (name, uid, updated_at, "
                                               "initial_balance) VALUES (?, ?, ?, '0')"));
    insert.bindAll(std::vector<SqlValue>{name, uid, stamp});
    insert.run();
  });
  return uid;
}

QString SyncDevice::createPayee(const QString& name) {
  const QString uid = newUid();
  stamped(QStringLiteral("payees"), uid, [&](AppDatabase&, TransactionContext& tx, qint64 stamp) {
    Statement insert =
        tx.connection().prepare(QStringLiteral("INSERT INTO payees (name, uid, updated_at) VALUES (?, ?, ?)"));
    insert.bindAll(std::vector<SqlValue>{name, uid, stamp});
    insert.run();
  });
  return uid;
}

QString SyncDevice::createCategory(const QString& name) {
  const QString uid = newUid();
  stamped(QStringLiteral("categories"), uid, [&](AppDatabase&, TransactionContext& tx, qint64 stamp) {
    Statement insert =
        tx.connection().prepare(QStringLiteral("INSERT INTO categories (name, uid, updated_at) VALUES (?, ?, ?)"));
    insert.bindAll(std::vector<SqlValue>{name, uid, stamp});
    insert.run();
  });
  return uid;
}

QString SyncDevice::createTag(const QString& name) {
  const QString uid = newUid();
  stamped(QStringLiteral("tags"), uid, [&](AppDatabase&, TransactionContext& tx, qint64 stamp) {
    Statement insert =
        tx.connection().prepare(QStringLiteral("INSERT INTO tags (name, uid, updated_at) VALUES (?, ?, ?)"));
    insert.bindAll(std::vector<SqlValue>{name, uid, stamp});
    insert.run();
  });
  return uid;
}

QString SyncDevice::createTransaction(const QString& accountUid, const QString& comment, const QString& amount,
                                      const std::vector<HarnessLine>& lines, const std::vector<QString>& tagUids) {
  const QString uid = newUid();
  AppDatabase* const db = db_.get();
  await(db->transaction<void>([db, uid, accountUid, comment, amount, lines, tagUids](TransactionContext& tx) {
    NewTransaction row;
    row.accountId = idIn(tx.connection(), QStringLiteral("accounts"), accountUid);
    row.date = QDate(2024, 3, 30);
    row.type = TransactionType::withdrawal;
    row.amount = Decimal::parse(QStringView(amount)).value();
    row.comment = comment;
    const qint64 id = addTransaction(*db, tx, row, uid);
    if (!lines.empty()) replaceSplits(*db, tx, id, draftsOf(tx.connection(), lines));
    if (!tagUids.empty()) replaceTransactionTags(*db, tx, id, tagIdsOf(tx.connection(), tagUids));
  }));
  return uid;
}

qint64 SyncDevice::set(const QString& table, const QString& uid, const QString& column, const SqlValue& value) {
  return stamped(table, uid, [&](AppDatabase&, TransactionContext& tx, qint64 stamp) {
    // Names come from the test's own code.
    Statement update = tx.connection().prepare(
        QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?, updated_at = ? WHERE uid = ?").arg(table, column));
    update.bindAll(std::vector<SqlValue>{value, stamp, uid});
    update.run();
  });
}

qint64 SyncDevice::setLines(const QString& transactionUid, const std::vector<HarnessLine>& lines) {
  AppDatabase* const db = db_.get();
  return await(db->transaction<qint64>([db, transactionUid, lines](TransactionContext& tx) {
    const QString table = QStringLiteral("transactions");
    replaceSplits(*db, tx, idIn(tx.connection(), table, transactionUid), draftsOf(tx.connection(), lines));
    return stampOf(tx.connection(), table, transactionUid);
  }));
}

qint64 SyncDevice::setTags(const QString& transactionUid, const std::vector<QString>& tagUids) {
  AppDatabase* const db = db_.get();
  return await(db->transaction<qint64>([db, transactionUid, tagUids](TransactionContext& tx) {
    const QString table = QStringLiteral("transactions");
    replaceTransactionTags(*db, tx, idIn(tx.connection(), table, transactionUid), tagIdsOf(tx.connection(), tagUids));
    return stampOf(tx.connection(), table, transactionUid);
  }));
}

qint64 SyncDevice::remove(const QString& table, const QString& uid) {
  if (table == QLatin1StringView("transactions")) {
    AppDatabase* const db = db_.get();
    return await(db->transaction<qint64>([db, table, uid](TransactionContext& tx) {
      deleteTransaction(*db, tx, idIn(tx.connection(), table, uid));
      return stampOf(tx.connection(), table, uid);
    }));
  }
  return stamped(table, uid, [&](AppDatabase&, TransactionContext& tx, qint64 stamp) {
    Statement update =
        tx.connection().prepare(QStringLiteral("UPDATE \"%1\" SET deleted_at = ? WHERE uid = ?").arg(table));
    update.bindAll(std::vector<SqlValue>{stamp, uid});
    update.run();
  });
}

qint64 SyncDevice::idOf(const QString& table, const QString& uid) {
  return await(db_->run<qint64>([table, uid](Connection& c) { return idIn(c, table, uid); }));
}

qint64 SyncDevice::push() { return await(service_->push()); }

PullCounts SyncDevice::pull() { return await(service_->pull()); }

std::string SyncDevice::dump() { return await(canonicalDump(*db_)); }

void SyncDevice::exec(const QString& sql, std::vector<SqlValue> arguments) {
  await(db_->run<void>([sql, arguments](Connection& c) {
    Statement statement = c.prepare(sql);
    statement.bindAll(arguments);
    statement.run();
  }));
}

std::optional<SqlValue> SyncDevice::value(const QString& sql, std::vector<SqlValue> arguments) {
  return await(db_->run<std::optional<SqlValue>>([sql, arguments](Connection& c) -> std::optional<SqlValue> {
    Statement statement = c.prepare(sql);
    statement.bindAll(arguments);
    if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
    return statement.row().value(0);
  }));
}

qint64 SyncDevice::count(const QString& sql, std::vector<SqlValue> arguments) {
  const std::optional<SqlValue> found = value(sql, std::move(arguments));
  const qint64* number = found ? std::get_if<qint64>(&*found) : nullptr;
  return number ? *number : 0;
}

std::vector<std::vector<SqlValue>> SyncDevice::rows(const QString& sql, std::vector<SqlValue> arguments) {
  return await(db_->run<std::vector<std::vector<SqlValue>>>([sql, arguments](Connection& c) {
    Statement statement = c.prepare(sql);
    statement.bindAll(arguments);
    std::vector<std::vector<SqlValue>> out;
    while (statement.step()) {
      std::vector<SqlValue> row;
      for (int i = 0; i < statement.columnCount(); ++i) row.push_back(statement.row().value(i));
      out.push_back(std::move(row));
    }
    return out;
  }));
}

qint64 SyncDevice::queueLength() { return count(QStringLiteral("SELECT COUNT(*) FROM pending_changes")); }

struct SyncWorld::Folders {
  std::vector<std::unique_ptr<QTemporaryDir>> held;
};

SyncWorld::SyncWorld(const QDateTime& start)
    : clock_(start.isValid() ? start : kDefaultStart), folders_(std::make_unique<Folders>()) {
  ensureApplication();
  serverFloor_ = clock_.now().toMSecsSinceEpoch() * 1000;
  // Every commit a time of its own, never below the world's clock.
  store_.setClock([this] {
    std::int64_t last = lastIssued_.load();
    std::int64_t next = 0;
    do {
      next = std::max(last + 1, serverFloor_.load());
    } while (!lastIssued_.compare_exchange_weak(last, next));
    return next;
  });
}

SyncWorld::~SyncWorld() {
  devices_.clear();
  store_.setClock({});
  store_.stop();
}

void SyncWorld::advance(std::chrono::milliseconds by) {
  clock_.advance(by);
  serverFloor_ = clock_.now().toMSecsSinceEpoch() * 1000;
}

DeviceSetup SyncWorld::setupFor(const QString& deviceId) {
  folders_->held.push_back(std::make_unique<QTemporaryDir>());
  if (!folders_->held.back()->isValid()) {
    throw std::runtime_error("no temporary folder: " + folders_->held.back()->errorString().toStdString());
  }
  DeviceSetup setup;
  setup.folder = folders_->held.back()->path();
  setup.storeOrigin = store_.origin();
  setup.token = QString::fromStdString(store_.tokenFor(kHarnessUser));
  setup.deviceId = deviceId;
  setup.clock = &clock_;
  return setup;
}

SyncDevice& SyncWorld::addDevice(const QString& deviceId) {
  devices_.push_back(std::make_unique<SyncDevice>(setupFor(deviceId)));
  return *devices_.back();
}

}  // namespace pv::testing
