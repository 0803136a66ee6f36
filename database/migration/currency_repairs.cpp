#include "database/migration/currency_repairs.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "database/access/money/manual_rate_keys.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/setting_keys.h"
#include "database/tables/accounts_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/investments_table.h"

Q_LOGGING_CATEGORY(lcCurrencyRepairs, "pv.database.currencyRepairs")

namespace pv {
namespace {

struct CurrencyRow {
  qint64 id = 0;
  QString code;
  QString name;
  QString symbol;
  qint64 decimalPlaces = 0;
};

struct LiveRate {
  qint64 id = 0;
  qint64 from = 0;
  qint64 to = 0;
  QDate day;
};

const QString kArrow = QStringLiteral("→");

StampedRows everyRowStamp() {
  StampedRows rows;
  rows.everyRow = true;
  return rows;
}

StampedRows idsStamp(const std::vector<qint64>& ids) {
  StampedRows rows;
  rows.ids = ids;
  return rows;
}

QString normalisedCode(const QString& code) { return code.trimmed().toUpper(); }

std::vector<CurrencyRow> currencyRows(Connection& connection) {
  Statement select =
      connection.prepare("SELECT id, code, name, symbol, decimal_places FROM currencies ORDER BY id");
  std::vector<CurrencyRow> rows;
  while (select.step()) {
    const ResultRow row = select.row();
    rows.push_back({row.integer(0), row.text(1), row.text(2), row.text(3), row.integer(4)});
  }
  return rows;
}

QString describeCurrency(const CurrencyRow& row) {
  return QLatin1Char('"') + row.name + QStringLiteral("\" ") + row.symbol + QLatin1Char(' ') +
         QString::number(row.decimalPlaces);
}

QString joined(const std::vector<qint64>& ids, const QString& separator) {
  QStringList texts;
  for (const qint64 id : ids) texts << QString::number(id);
  return texts.join(separator);
}

// IN lists stay at most 500 long.
template <class Write>
void forChunksOf(const std::vector<qint64>& ids, Write&& write) {
  for (const std::vector<qint64>& chunk : chunksOf(ids)) {
    QString where = QStringLiteral("id IN (");
    std::vector<SqlValue> arguments;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      where += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
      arguments.emplace_back(chunk[i]);
    }
    write(where + QLatin1Char(')'), arguments);
  }
}

void softDeleteRates(AppDatabase& database, TransactionContext& tx, const std::vector<qint64>& ids) {
  const ExchangeRatesTable& rates = database.exchangeRates();
  database.writeStamped(
      tx, rates,
      [&](const QDateTime& stamp) {
        forChunksOf(ids, [&](const QString& where, const std::vector<SqlValue>& arguments) {
          rates.update(tx.connection(), ExchangeRatesCompanion{.deletedAt = std::optional<QDateTime>(stamp)}, where,
                       arguments);
        });
      },
      idsStamp(ids));
}

// Accounts and investments carry their currency's code when they travel, so
// a change of their currency row or of its code sends them again.
void moveCurrencyHolders(AppDatabase& database, TransactionContext& tx, qint64 from, qint64 to) {
  Connection& connection = tx.connection();
  const std::vector<SqlValue> where{SqlValue(from)};
  database.writeStamped(
      tx, database.accounts(),
      [&](const QDateTime& stamp) {
        database.accounts().update(connection,
                                   AccountsCompanion{.currencyId = std::optional<qint64>(to),
                                                     .updatedAt = std::optional<QDateTime>(stamp)},
                                   u"currency_id = ?", where);
      },
      everyRowStamp());
  database.writeStamped(
      tx, database.investments(),
      [&](const QDateTime& stamp) {
        database.investments().update(connection,
                                      InvestmentsCompanion{.currencyId = std::optional<qint64>(to),
                                                           .updatedAt = std::optional<QDateTime>(stamp)},
                                      u"currency_id = ?", where);
      },
      everyRowStamp());
}

void restampCurrencyHolders(AppDatabase& database, TransactionContext& tx, qint64 currencyId) {
  Connection& connection = tx.connection();
  const std::vector<SqlValue> where{SqlValue(currencyId)};
  database.writeStamped(
      tx, database.accounts(),
      [&](const QDateTime& stamp) {
        database.accounts().update(connection, AccountsCompanion{.updatedAt = std::optional<QDateTime>(stamp)},
                                   u"currency_id = ?", where);
      },
      everyRowStamp());
  database.writeStamped(
      tx, database.investments(),
      [&](const QDateTime& stamp) {
        database.investments().update(connection, InvestmentsCompanion{.updatedAt = std::optional<QDateTime>(stamp)},
                                      u"currency_id = ?", where);
      },
      everyRowStamp());
}

std::vector<qint64> selfRates(Connection& connection) {
  Statement select = connection.prepare(
      "SELECT id FROM exchange_rates WHERE deleted_at IS NULL AND from_currency_id = to_currency_id ORDER BY id");
  std::vector<qint64> ids;
  while (select.step()) ids.push_back(select.row().integer(0));
  return ids;
}

struct MergePlan {
  std::vector<CurrencyRow> rows;
  std::vector<std::pair<qint64, qint64>> pairs;  // loser → survivor, losers ascending
  QStringList notes;
};

MergePlan planMerge(Connection& connection) {
  MergePlan plan;
  plan.rows = currencyRows(connection);
  std::map<QString, const CurrencyRow*> survivors;
  for (const CurrencyRow& row : plan.rows) {
    const QString key = normalisedCode(row.code);
    const auto [found, first] = survivors.emplace(key, &row);
    if (first) continue;
    const CurrencyRow& survivor = *found->second;
    plan.pairs.emplace_back(row.id, survivor.id);
    if (row.decimalPlaces != survivor.decimalPlaces || row.symbol != survivor.symbol || row.name != survivor.name) {
      plan.notes << key + QLatin1Char(' ') + QString::number(row.id) + kArrow + QString::number(survivor.id) +
                        QStringLiteral(" kept ") + describeCurrency(survivor) + QStringLiteral(" over ") +
                        describeCurrency(row);
    }
  }
  return plan;
}

int applyMerge(AppDatabase& database, TransactionContext& tx, MergePlan& plan) {
  Connection& connection = tx.connection();
  const std::set<qint64> manualIds = manualRateRowIds(database, connection);
  const ExchangeRatesTable& rates = database.exchangeRates();
  for (const auto& [loser, survivor] : plan.pairs) {
    moveCurrencyHolders(database, tx, loser, survivor);
    // Rates carry no currency code of their own: repointing them is no edit.
    const std::vector<SqlValue> where{SqlValue(loser)};
    rates.update(connection, ExchangeRatesCompanion{.fromCurrencyId = survivor}, u"from_currency_id = ?", where);
    rates.update(connection, ExchangeRatesCompanion{.toCurrencyId = survivor}, u"to_currency_id = ?", where);
  }

  const std::vector<qint64> toThemselves = selfRates(connection);
  if (!toThemselves.empty()) softDeleteRates(database, tx, toThemselves);

  const auto survivorOf = [&plan](qint64 id) -> std::optional<qint64> {
    for (const auto& [loser, survivor] : plan.pairs) {
      if (loser == id) return survivor;
    }
    return std::nullopt;
  };
  const QString defaultKey = settingKeys::kDefaultCurrencyId;
  if (const std::optional<QString> stored = database.getSetting(tx, defaultKey)) {
    bool ok = false;
    const qint64 id = stored->toLongLong(&ok);
    if (ok) {
      if (const std::optional<qint64> survivor = survivorOf(id)) {
        database.setSetting(tx, defaultKey, QString::number(*survivor));
      }
    }
  }

  std::map<qint64, qint64> currencyMap;
  for (const auto& [loser, survivor] : plan.pairs) currencyMap.emplace(loser, survivor);
  remapManualRateKeys(database, connection, currencyMap, plan.notes);
  dedupeSameDateRates(database, tx, manualIds, plan.notes);

  std::vector<qint64> survivors;
  for (const auto& pair : plan.pairs) {
    if (std::find(survivors.begin(), survivors.end(), pair.second) == survivors.end()) survivors.push_back(pair.second);
  }
  for (const qint64 id : survivors) {
    const auto row = std::find_if(plan.rows.begin(), plan.rows.end(), [id](const CurrencyRow& r) { return r.id == id; });
    const QString code = normalisedCode(row->code);
    if (code == row->code) continue;
    database.currencies().update(connection, CurrenciesCompanion{.code = code}, u"id = ?", {SqlValue(id)});
    restampCurrencyHolders(database, tx, id);
    plan.notes << QStringLiteral("code \"") + row->code + QStringLiteral("\" of row ") + QString::number(id) +
                      QStringLiteral(" made \"") + code + QLatin1Char('"');
  }

  int deleted = 0;
  for (const auto& pair : plan.pairs) {
    const qint64 loser = pair.first;
    if (currencyStillReferenced(connection, loser)) {
      plan.notes << QStringLiteral("row ") + QString::number(loser) + QStringLiteral(" still referenced: kept");
      continue;
    }
    const std::vector<SqlValue> where{SqlValue(loser)};
    database.currencies().deleteWhere(connection, u"id = ?", where);
    ++deleted;
  }
  return deleted;
}

std::vector<LiveRate> liveRates(const AppDatabase& database, Connection& connection) {
  Statement select = connection.prepare(
      "SELECT id, from_currency_id, to_currency_id, date FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id");
  std::vector<LiveRate> rates;
  while (select.step()) {
    const ResultRow row = select.row();
    rates.push_back({row.integer(0), row.integer(1), row.integer(2),
                     CalendarDayConverter::fromSql(row.integer(3), database.computerClock())});
  }
  return rates;
}

}  // namespace

int mergeDuplicateCurrencies(AppDatabase& database, Connection& connection) {
  MergePlan plan = planMerge(connection);
  if (plan.pairs.empty()) return 0;
  int deleted = 0;
  try {
    deleted = database.runInTransaction<int>(connection, [&](TransactionContext& tx) {
      // A savepoint keeps the merge all or nothing inside a caller's transaction too.
      connection.execute("SAVEPOINT currency_merge;");
      try {
        const int count = applyMerge(database, tx, plan);
        connection.execute("RELEASE currency_merge;");
        return count;
      } catch (...) {
        if (connection.inTransaction()) connection.execute("ROLLBACK TO currency_merge; RELEASE currency_merge;");
        throw;
      }
    });
  } catch (const std::exception& error) {
    qCWarning(lcCurrencyRepairs).noquote()
        << QStringLiteral("[Q-1363] merging duplicate currency rows failed, nothing changed: ") +
               QString::fromUtf8(error.what());
    return 0;
  }
  QStringList pairs;
  for (const auto& [loser, survivor] : plan.pairs) pairs << QString::number(loser) + kArrow + QString::number(survivor);
  QString line = QStringLiteral("[Q-1363] merged duplicate currency rows ") + pairs.join(QStringLiteral(", ")) +
                 QStringLiteral(" (") + QString::number(deleted) + QStringLiteral(" deleted)");
  if (!plan.notes.isEmpty()) line += QStringLiteral("; ") + plan.notes.join(QStringLiteral("; "));
  qCInfo(lcCurrencyRepairs).noquote() << line;
  return deleted;
}

QFuture<int> mergeDuplicateCurrencies(AppDatabase& database) {
  return database.run<int>([&database](Connection& connection) { return mergeDuplicateCurrencies(database, connection); });
}

void dedupeSameDateRates(AppDatabase& database, TransactionContext& tx, const std::set<qint64>& manualIds,
                         QStringList& notes) {
  const std::vector<LiveRate> rates = liveRates(database, tx.connection());
  // Groups in the order first met; a day is the same day whatever form stored it.
  std::vector<std::vector<const LiveRate*>> groups;
  std::map<std::tuple<qint64, qint64, qint64>, std::size_t> groupOf;
  for (const LiveRate& rate : rates) {
    const auto [found, added] = groupOf.emplace(std::tuple(rate.from, rate.to, rate.day.toJulianDay()), groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(&rate);
  }
  for (const std::vector<const LiveRate*>& group : groups) {
    if (group.size() < 2) continue;
    const LiveRate* survivor = group.back();
    for (const LiveRate* rate : group) {
      if (manualIds.contains(rate->id)) survivor = rate;
    }
    std::vector<qint64> losers;
    for (const LiveRate* rate : group) {
      if (rate != survivor) losers.push_back(rate->id);
    }
    softDeleteRates(database, tx, losers);
    notes << QStringLiteral("rate ") + QString::number(survivor->from) + kArrow + QString::number(survivor->to) +
                 QStringLiteral(" on ") + survivor->day.toString(Qt::ISODate) + QStringLiteral(": kept row ") +
                 QString::number(survivor->id) + QStringLiteral(", dropped ") + joined(losers, QStringLiteral(","));
  }
}

void repairGarbledCurrencyCodes(AppDatabase& database, Connection& connection) {
  // Anchored at the very end: "$" alone would also accept a code followed by a line break.
  static const QRegularExpression code(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2,5}")));
  static const QRegularExpression codeInName(QStringLiteral("\\(([A-Z]{2,4})\\)\\s*$"));
  for (const CurrencyRow& row : currencyRows(connection)) {
    if (code.match(row.code).hasMatch()) continue;
    const QRegularExpressionMatch match = codeInName.match(row.name.trimmed());
    if (!match.hasMatch()) continue;
    database.currencies().update(connection, CurrenciesCompanion{.code = match.captured(1)}, u"id = ?",
                                 {SqlValue(row.id)});
  }
}

QFuture<void> repairGarbledCurrencyCodes(AppDatabase& database) {
  return database.run<void>([&database](Connection& connection) { repairGarbledCurrencyCodes(database, connection); });
}

bool currencyStillReferenced(Connection& connection, qint64 currencyId) {
  Statement select = connection.prepare(
      "SELECT EXISTS (SELECT 1 FROM accounts WHERE currency_id = ?1) OR EXISTS (SELECT 1 FROM investments WHERE "
      "currency_id = ?1) OR EXISTS (SELECT 1 FROM exchange_rates WHERE from_currency_id = ?1 OR to_currency_id = ?1) "
      "AS used");
  select.bind(1, currencyId);
  return select.step() && select.row().integer(0) != 0;
}

}  // namespace pv
