// Gathers the data of the amount formula functions from the document for
// one portfolio, and the default schedule amount loader of posting.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <functional>
#include <memory>

class QDateTime;

namespace pv {

class AmountFunctionSource;
class AppDatabase;
class ScheduleAmountSource;
class TransactionContext;
struct ScheduledTransaction;

// Gives "now"; an empty one stands for the document's clock.
using AmountFunctionClock = std::function<QDateTime()>;

// A source over the portfolio's live accounts (by sort order, then name) and
// schedules (by next date), every live transaction and its split lines (only
// the fields the balances read: id, account, day, type, states, amounts and
// transfer account; a row that does not read fails as the table's mapping
// does), and
// each account's currency style (code trimmed and upper-cased; an account
// without a currency, or whose currency row is gone, counts as "USD" with 2
// places). Its today is the local day of the clock's now at the load; date
// texts are read ISO or month first. Database errors pass on unchanged.
std::shared_ptr<AmountFunctionSource> loadAmountFunctionSource(AppDatabase& db, TransactionContext& tx,
                                                               qint64 portfolioId,
                                                               const AmountFunctionClock& clock = {});
QFuture<std::shared_ptr<AmountFunctionSource>> loadAmountFunctionSource(AppDatabase& db, qint64 portfolioId,
                                                                        AmountFunctionClock clock = {});

// The schedules context of a fresh source for the schedule's portfolio: a
// snapshot that later edits do not reach. It keeps its source alive.
std::shared_ptr<ScheduleAmountSource> loadScheduleAmountSource(AppDatabase& db, TransactionContext& tx,
                                                               const ScheduledTransaction& schedule,
                                                               const AmountFunctionClock& clock = {});
QFuture<std::shared_ptr<ScheduleAmountSource>> loadScheduleAmountSource(AppDatabase& db,
                                                                        const ScheduledTransaction& schedule,
                                                                        AmountFunctionClock clock = {});

}  // namespace pv
