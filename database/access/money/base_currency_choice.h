// The document's base currency: the stored id ("document.defaultCurrencyId",
// the first currency while none was chosen) and the stamp of the choice
// ("document.defaultCurrencyChosenAt", Unix seconds). The choice travels as
// one fixed synchronised record whose stamp is that setting, queued under a
// fixed record uid. Each operation has a form over the caller's transaction
// and one that opens its own and returns a future.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;

namespace pv {

class AppDatabase;
class TransactionContext;

// The record type and record uid of the base currency choice.
inline constexpr const char* kBaseCurrencyRecordType = "BaseCurrency";
inline constexpr const char* kBaseCurrencyRecordUid = "d4ebf478d00bdeb1b7c349b8e680de8f";

// One listener of BaseCurrencyChanges; dropping it (on the thread that
// subscribed) stops the calls.
class BaseCurrencySubscription {
 public:
  struct Listener;
  BaseCurrencySubscription() = default;
  explicit BaseCurrencySubscription(std::shared_ptr<Listener> listener) noexcept : listener_(std::move(listener)) {}

 private:
  std::shared_ptr<Listener> listener_;
};

// The broadcast of base currency changes of one database. notify() may be
// called from any thread; each listener is called once per notice on the
// thread it subscribed from, through that thread's event loop.
class BaseCurrencyChanges {
 public:
  [[nodiscard]] BaseCurrencySubscription subscribe(std::function<void()> listener);
  void notify();

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<BaseCurrencySubscription::Listener>> listeners_;
};

// The broadcast of `db`, made on first request; it goes with the database.
[[nodiscard]] BaseCurrencyChanges& baseCurrencyChanges(AppDatabase& db);
// One notice on the broadcast, when it was ever requested.
void notifyBaseCurrencyChanged(AppDatabase& db);

// The stamp of the last explicit choice: the stored integer when it is at
// least 1, else none.
[[nodiscard]] std::optional<qint64> explicitBaseCurrencyStamp(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::optional<qint64>> explicitBaseCurrencyStamp(AppDatabase& db);

// The user's choice on this device: stamped now in whole seconds, one past
// the previous stamp when now is not later, and queued for synchronisation.
// Sends no notice; the caller updates its own state.
void chooseBaseCurrency(AppDatabase& db, TransactionContext& tx, qint64 currencyId);
QFuture<void> chooseBaseCurrency(AppDatabase& db, qint64 currencyId);

// A choice received from another device: both settings as passed, nothing
// queued (no echo), then a notice. A listener that reads the choice back
// reads it after the caller's transaction has ended.
void adoptBaseCurrency(AppDatabase& db, TransactionContext& tx, qint64 currencyId, qint64 stampSecs);
QFuture<void> adoptBaseCurrency(AppDatabase& db, qint64 currencyId, qint64 stampSecs);

// Queues the base currency record with that stamp, replacing an entry
// already queued for it.
void queueBaseCurrencyAt(AppDatabase& db, TransactionContext& tx, qint64 stampSecs);
QFuture<void> queueBaseCurrencyAt(AppDatabase& db, qint64 stampSecs);

// A currency row for a code received with a choice: the name is the code
// when it is blank after trimming. The new id.
qint64 addCurrencyRow(AppDatabase& db, TransactionContext& tx, const QString& code, int decimalPlaces,
                      const QString& name, const QString& symbol);
QFuture<qint64> addCurrencyRow(AppDatabase& db, QString code, int decimalPlaces, QString name, QString symbol);

}  // namespace pv
