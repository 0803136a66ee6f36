#include "database/access/formulas/amount_function_load.h"

#include <QDateTime>

#include <algorithm>
#include <utility>

#include "core/clock.h"
#include "core/date_format.h"
#include "core/local_day.h"
#include "database/access/formulas/amount_function_data.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedule_amount_context.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {
namespace {

// Currency digits beyond this are not a money style any more.
constexpr qint64 kMaxDigits = 8;

template <class Row, class Map>
std::vector<Row> rowsOf(TransactionContext& tx, std::string_view sql, std::optional<qint64> portfolioId, Map map) {
  Statement select = tx.connection().prepare(sql);
  if (portfolioId.has_value()) select.bind(1, *portfolioId);
  std::vector<Row> rows;
  while (select.step()) rows.push_back(map(select.row()));
  return rows;
}

}  // namespace

std::shared_ptr<AmountFunctionSource> loadAmountFunctionSource(AppDatabase& db, TransactionContext& tx,
                                                               qint64 portfolioId, const AmountFunctionClock& clock) {
  AmountFunctionData data;
  data.accounts = rowsOf<Account>(
      tx, R"(SELECT * FROM "accounts" WHERE "portfolio_id" = ? AND "deleted_at" IS NULL ORDER BY "sort_order", "name")", portfolioId,
      [&db](const ResultRow& row) { return db.accounts().map(row); });
  data.transactions =
      rowsOf<Transaction>(tx, R"(SELECT * FROM "transactions" WHERE "deleted_at" IS NULL)", std::nullopt,
                          [&db](const ResultRow& row) { return db.transactions().map(row); });
  data.splits = rowsOf<TransactionSplit>(
      tx,
      R"(SELECT s.* FROM "transaction_splits" s JOIN "transactions" t ON t."id" = s."transaction_id" )"
      R"(WHERE t."deleted_at" IS NULL)",
      std::nullopt, [&db](const ResultRow& row) { return db.transactionSplits().map(row); });
  data.schedules = rowsOf<ScheduledTransaction>(
      tx, R"(SELECT * FROM "scheduled_transactions" WHERE "portfolio_id" = ? AND "deleted_at" IS NULL )"
      R"(ORDER BY "next_date", "id")", portfolioId,
      [&db](const ResultRow& row) { return db.scheduledTransactions().map(row); });
  Statement currencies = tx.connection().prepare(
      R"(SELECT a."id", c."code", c."decimal_places" FROM "accounts" a )"
      R"(LEFT JOIN "currencies" c ON c."id" = a."currency_id" WHERE a."portfolio_id" = ?)");
  currencies.bind(1, portfolioId);
  while (currencies.step()) {
    const ResultRow row = currencies.row();
    AccountCurrencyStyle style{.code = QStringLiteral("USD"), .decimalPlaces = 2};
    if (!row.isNull(1)) {
      style = {.code = row.text(1).trimmed().toUpper(),
               .decimalPlaces = static_cast<int>(std::clamp<qint64>(row.integer(2), 0, kMaxDigits))};
    }
    data.currencies.emplace(row.integer(0), std::move(style));
  }
  const QDate today = localDay(clock ? clock() : db.clock().now(), db.computerClock());
  data.today = [today] { return today; };
  const LoftdeskDateFormat monthFirst(DateOrder::monthFirst);
  data.userDates = [monthFirst](const QString& text) { return monthFirst.tryParse(text); };
  return AmountFunctionSource::make(std::move(data));
}

QFuture<std::shared_ptr<AmountFunctionSource>> loadAmountFunctionSource(AppDatabase& db, qint64 portfolioId,
                                                                        AmountFunctionClock clock) {
  return db.transaction<std::shared_ptr<AmountFunctionSource>>(
      [&db, portfolioId, clock = std::move(clock)](TransactionContext& tx) {
        return loadAmountFunctionSource(db, tx, portfolioId, clock);
      });
}

std::shared_ptr<ScheduleAmountSource> loadScheduleAmountSource(AppDatabase& db, TransactionContext& tx,
                                                               const ScheduledTransaction& schedule,
                                                               const AmountFunctionClock& clock) {
  std::shared_ptr<AmountFunctionSource> source = loadAmountFunctionSource(db, tx, schedule.portfolioId, clock);
  ScheduleAmountContext* context = &source->schedulesContext();
  return std::shared_ptr<ScheduleAmountSource>(std::move(source), context);
}

QFuture<std::shared_ptr<ScheduleAmountSource>> loadScheduleAmountSource(AppDatabase& db,
                                                                        const ScheduledTransaction& schedule,
                                                                        AmountFunctionClock clock) {
  return db.transaction<std::shared_ptr<ScheduleAmountSource>>(
      [&db, schedule, clock = std::move(clock)](TransactionContext& tx) {
        return loadScheduleAmountSource(db, tx, schedule, clock);
      });
}

}  // namespace pv
