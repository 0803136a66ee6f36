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
#include "database/schema/converters.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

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

// The quick reads below take integers only as integers; anything else sends
// the row to the table's own mapping, which reads it or names its fault.
bool integerAt(const ResultRow& row, int i, qint64& out) {
  if (row.type(i) != SqlType::integer) return false;
  out = row.integer(i);
  return true;
}
bool optionalIntegerAt(const ResultRow& row, int i, std::optional<qint64>& out) {
  if (row.isNull(i)) return true;
  qint64 value = 0;
  if (!integerAt(row, i, value)) return false;
  out = value;
  return true;
}
bool decimalAt(const ResultRow& row, int i, Decimal& out) {
  if (row.isNull(i)) return false;
  std::optional<Decimal> value = Decimal::parse(row.utf8(i));
  if (!value) return false;
  out = *std::move(value);
  return true;
}
bool optionalDecimalAt(const ResultRow& row, int i, std::optional<Decimal>& out) {
  if (row.isNull(i)) return true;
  Decimal value;
  if (!decimalAt(row, i, value)) return false;
  out = std::move(value);
  return true;
}

template <class Row, class Table>
Row wholeRow(TransactionContext& tx, Table& table, std::string_view sql, qint64 id) {
  Statement select = tx.connection().prepare(sql);
  select.bind(1, id);
  if (!select.step()) return Row{};
  return table.map(select.row());
}

// Every live transaction with only the fields the balances read. Mapping
// every column of 100,000 rows costs several times the whole read.
std::vector<BalanceLine> balanceTransactions(AppDatabase& db, TransactionContext& tx) {
  std::vector<BalanceLine> rows;
  Statement count = tx.connection().prepare(R"(SELECT COUNT(*) FROM "transactions" WHERE "deleted_at" IS NULL)");
  if (count.step()) rows.reserve(static_cast<std::size_t>(std::max<qint64>(0, count.row().integer(0))));
  Statement select = tx.connection().prepare(
      R"(SELECT "id", "account_id", "date", "type", "state", "amount", "transfer_account_id", "transfer_amount", )"
      R"("transfer_state" FROM "transactions" WHERE "deleted_at" IS NULL)");
  while (select.step()) {
    const ResultRow row = select.row();
    BalanceLine line;
    qint64 day = 0;
    bool read = integerAt(row, 0, line.id) && integerAt(row, 1, line.accountId) && integerAt(row, 2, day);
    if (read) {
      line.date = CalendarDayConverter::fromSql(day, db.computerClock());
      read = line.date.isValid() && integerAt(row, 3, line.type) && integerAt(row, 4, line.state) &&
             decimalAt(row, 5, line.amount) && optionalIntegerAt(row, 6, line.transferAccountId) &&
             optionalDecimalAt(row, 7, line.transferAmount) && optionalIntegerAt(row, 8, line.transferState);
    }
    if (!read) {
      line = balanceLineOf(
          wholeRow<Transaction>(tx, db.transactions(), R"(SELECT * FROM "transactions" WHERE "id" = ?)", row.integer(0)));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

// Every split line of a live transaction with the fields the incoming
// transfers read.
std::vector<BalanceSplit> balanceSplits(AppDatabase& db, TransactionContext& tx) {
  Statement select = tx.connection().prepare(
      R"(SELECT s."id", s."transaction_id", s."transfer_account_id", s."amount" FROM "transaction_splits" s )"
      R"(JOIN "transactions" t ON t."id" = s."transaction_id" WHERE t."deleted_at" IS NULL)");
  std::vector<BalanceSplit> rows;
  while (select.step()) {
    const ResultRow row = select.row();
    BalanceSplit line;
    if (!(integerAt(row, 0, line.id) && integerAt(row, 1, line.transactionId) &&
          optionalIntegerAt(row, 2, line.transferAccountId) && decimalAt(row, 3, line.amount))) {
      line = balanceSplitOf(wholeRow<TransactionSplit>(
          tx, db.transactionSplits(), R"(SELECT * FROM "transaction_splits" WHERE "id" = ?)", row.integer(0)));
    }
    rows.push_back(std::move(line));
  }
  return rows;
}

}  // namespace

std::shared_ptr<AmountFunctionSource> loadAmountFunctionSource(AppDatabase& db, TransactionContext& tx,
                                                               qint64 portfolioId, const AmountFunctionClock& clock) {
  AmountFunctionData data;
  data.accounts = rowsOf<Account>(
      tx, R"(SELECT * FROM "accounts" WHERE "portfolio_id" = ? AND "deleted_at" IS NULL ORDER BY "sort_order", "name")", portfolioId,
      [&db](const ResultRow& row) { return db.accounts().map(row); });
  data.transactions = balanceTransactions(db, tx);
  data.splits = balanceSplits(db, tx);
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
