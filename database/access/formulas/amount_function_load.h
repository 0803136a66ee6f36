// Gathers the data of the amount formula functions from the document for
// one portfolio, and the default schedule amount loader of posting.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <memory>

namespace pv {

class AmountFunctionSource;
class AppDatabase;
class ScheduleAmountSource;
class TransactionContext;
struct ScheduledTransaction;

// A source over the portfolio's live accounts and schedules, every live
// transaction and its split lines, the accounts' currencies (an account
// without one counts as "USD" with 2 places) and the day now on the
// document's clock. ISO dates only.
std::shared_ptr<AmountFunctionSource> loadAmountFunctionSource(AppDatabase& db, TransactionContext& tx,
                                                               qint64 portfolioId);
QFuture<std::shared_ptr<AmountFunctionSource>> loadAmountFunctionSource(AppDatabase& db, qint64 portfolioId);

// The schedules context of a fresh source for the schedule's portfolio; it
// keeps its source alive.
std::shared_ptr<ScheduleAmountSource> loadScheduleAmountSource(AppDatabase& db, TransactionContext& tx,
                                                               const ScheduledTransaction& schedule);

}  // namespace pv
