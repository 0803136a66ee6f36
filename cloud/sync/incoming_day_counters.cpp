#include "cloud/sync/incoming_day_counters.h"

#include <QString>

#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"

namespace pv {
namespace {

const QString kNowKeptKey = settingKeys::kDatesIngestedNow;
const QString kNotToldKey = settingKeys::kDatesIngestedNotTold;

qint64 counter(AppDatabase& db, TransactionContext& tx, const QString& key) {
  return readCounterSetting(tx.connection(), db.settings(), key);
}

void add(AppDatabase& db, TransactionContext& tx, const QString& key, qint64 count) {
  if (count <= 0) return;
  writeSetting(tx.connection(), db.settings(), key, QString::number(counter(db, tx, key) + count));
}

}  // namespace

qint64 incomingNowKept(AppDatabase& db, TransactionContext& tx) { return counter(db, tx, kNowKeptKey); }

qint64 incomingDatesNotTold(AppDatabase& db, TransactionContext& tx) { return counter(db, tx, kNotToldKey); }

void addIncomingNowKept(AppDatabase& db, TransactionContext& tx, qint64 count) { add(db, tx, kNowKeptKey, count); }

void addIncomingDatesNotTold(AppDatabase& db, TransactionContext& tx, qint64 count) {
  add(db, tx, kNotToldKey, count);
}

void subtractIncomingNowKept(AppDatabase& db, TransactionContext& tx, qint64 count) {
  if (count <= 0) return;
  const qint64 left = counter(db, tx, kNowKeptKey) - count;
  if (left <= 0) {
    deleteSetting(tx.connection(), db.settings(), kNowKeptKey);
  } else {
    writeSetting(tx.connection(), db.settings(), kNowKeptKey, QString::number(left));
  }
}

}  // namespace pv
