#include "database/access/money/base_currency_choice.h"

#include <QObject>

#include <atomic>
#include <utility>

#include "core/clock.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/tables/currencies_table.h"

namespace pv {

struct BaseCurrencySubscription::Listener {
  explicit Listener(std::function<void()> call) : receiver(new QObject), onChange(std::move(call)) {}
  // The last owner may be a notice on another thread; the receiver belongs
  // to the subscriber's thread, so it goes there.
  ~Listener() { receiver->deleteLater(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  QObject* receiver;
  std::function<void()> onChange;
};

BaseCurrencySubscription BaseCurrencyChanges::subscribe(std::function<void()> listener) {
  auto made = std::make_shared<BaseCurrencySubscription::Listener>(std::move(listener));
  const std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [](const auto& entry) { return entry.expired(); });
  listeners_.push_back(made);
  return BaseCurrencySubscription(std::move(made));
}

void BaseCurrencyChanges::notify() {
  std::vector<std::shared_ptr<BaseCurrencySubscription::Listener>> alive;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& entry : listeners_) {
      if (auto listener = entry.lock()) alive.push_back(std::move(listener));
    }
  }
  for (const auto& listener : alive) {
    QMetaObject::invokeMethod(
        listener->receiver,
        [weak = std::weak_ptr(listener)] {
          if (const auto still = weak.lock(); still && still->onChange) still->onChange();
        },
        Qt::QueuedConnection);
  }
}

BaseCurrencyChanges& baseCurrencyChanges(AppDatabase& db) {
  AppDatabase::BaseCurrencyChangesSlot& slot = db.baseCurrencyChangesSlot();
  const std::lock_guard lock(slot.mutex);
  if (!slot.changes) slot.changes = std::make_shared<BaseCurrencyChanges>();
  return *slot.changes;
}

void notifyBaseCurrencyChanged(AppDatabase& db) {
  AppDatabase::BaseCurrencyChangesSlot& slot = db.baseCurrencyChangesSlot();
  std::shared_ptr<BaseCurrencyChanges> changes;
  {
    const std::lock_guard lock(slot.mutex);
    changes = slot.changes;
  }
  if (changes) changes->notify();
}

std::optional<qint64> explicitBaseCurrencyStamp(AppDatabase& db, TransactionContext& tx) {
  const std::optional<QString> stored = db.getSetting(tx, QString(settingKeys::kDefaultCurrencyChosenAt));
  if (!stored.has_value()) return std::nullopt;
  bool isInteger = false;
  const qint64 stamp = stored->toLongLong(&isInteger);
  if (!isInteger || stamp < 1) return std::nullopt;
  return stamp;
}

QFuture<std::optional<qint64>> explicitBaseCurrencyStamp(AppDatabase& db) {
  return db.transaction<std::optional<qint64>>(
      [&db](TransactionContext& tx) { return explicitBaseCurrencyStamp(db, tx); });
}

void chooseBaseCurrency(AppDatabase& db, TransactionContext& tx, qint64 currencyId) {
  tx.transaction([&](TransactionContext& inner) {
    const qint64 previous = explicitBaseCurrencyStamp(db, inner).value_or(0);
    qint64 stamp = db.clock().now().toSecsSinceEpoch();
    if (stamp <= previous) stamp = previous + 1;
    db.setSetting(inner, QString(settingKeys::kDefaultCurrencyId), QString::number(currencyId));
    db.setSetting(inner, QString(settingKeys::kDefaultCurrencyChosenAt), QString::number(stamp));
    queueBaseCurrencyAt(db, inner, stamp);
  });
}

QFuture<void> chooseBaseCurrency(AppDatabase& db, qint64 currencyId) {
  return db.transaction<void>([&db, currencyId](TransactionContext& tx) { chooseBaseCurrency(db, tx, currencyId); });
}

void adoptBaseCurrency(AppDatabase& db, TransactionContext& tx, qint64 currencyId, qint64 stampSecs) {
  tx.transaction([&](TransactionContext& inner) {
    db.setSetting(inner, QString(settingKeys::kDefaultCurrencyId), QString::number(currencyId));
    db.setSetting(inner, QString(settingKeys::kDefaultCurrencyChosenAt), QString::number(stampSecs));
  });
  // Delivered through the listeners' event loops, and any read they post
  // waits on the worker behind this transaction.
  notifyBaseCurrencyChanged(db);
}

QFuture<void> adoptBaseCurrency(AppDatabase& db, qint64 currencyId, qint64 stampSecs) {
  return db.transaction<void>(
      [&db, currencyId, stampSecs](TransactionContext& tx) { adoptBaseCurrency(db, tx, currencyId, stampSecs); });
}

void queueBaseCurrencyAt(AppDatabase& /*db*/, TransactionContext& tx, qint64 stampSecs) {
  Statement queue = tx.connection().prepare(
      "INSERT OR REPLACE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES (?, ?, ?, 0)");
  queue.bind(1, SqlValue(QString::fromLatin1(kBaseCurrencyRecordUid)))
      .bind(2, SqlValue(QString::fromLatin1(kBaseCurrencyRecordType)))
      .bind(3, SqlValue(stampSecs));
  queue.run();
}

QFuture<void> queueBaseCurrencyAt(AppDatabase& db, qint64 stampSecs) {
  return db.transaction<void>([&db, stampSecs](TransactionContext& tx) { queueBaseCurrencyAt(db, tx, stampSecs); });
}

qint64 addCurrencyRow(AppDatabase& db, TransactionContext& tx, const QString& code, int decimalPlaces,
                      const QString& name, const QString& symbol) {
  const QString shown = name.trimmed().isEmpty() ? code : name;
  return db.currencies().insert(
      tx.connection(),
      CurrenciesCompanion::insert(code, shown,
                                  CurrenciesCompanion{.symbol = symbol, .decimalPlaces = qint64{decimalPlaces}}));
}

QFuture<qint64> addCurrencyRow(AppDatabase& db, QString code, int decimalPlaces, QString name, QString symbol) {
  return db.transaction<qint64>([&db, code = std::move(code), decimalPlaces, name = std::move(name),
                                 symbol = std::move(symbol)](TransactionContext& tx) {
    return addCurrencyRow(db, tx, code, decimalPlaces, name, symbol);
  });
}

}  // namespace pv
