#include "cloud/sync/incoming_days.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "cloud/sync/apply_outcome.h"
#include "cloud/sync/incoming_day_counters.h"
#include "core/json_integer.h"
#include "core/local_day.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/migration/dates_correction.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/readings_store.h"

namespace pv {
namespace {

constexpr qint64 kQuarterHour = 900;
constexpr qint64 kNoon = 43200;
const QString kTransactions = QStringLiteral("transactions");
const QString kTrustedKey = settingKeys::kDatesTrusted;

QString keyOf(const QString& table, const QString& uid, const QString& column) {
  return ReadingsStore::keyOf(table, uid, column);
}

bool onQuarterHour(qint64 timeOfDay) { return timeOfDay % kQuarterHour == 0; }

// An integer stored day of years 1 to 9999.
std::optional<qint64> storedDayValue(const OrderedJson& row, const char* column) {
  const auto found = row.find(column);
  if (found == row.end()) return std::nullopt;
  const std::optional<qint64> value = jsonInteger(*found);
  if (!value || *value < kFirstStoredDaySecond || *value > kLastStoredDaySecond) return std::nullopt;
  return value;
}

bool isValid(const StoredDay& day) { return QDate(day.year, day.month, day.day).isValid(); }

qint64 secondsOf(const StoredDay& day) { return storedSecondsOfCalendarDay(day.year, day.month, day.day); }

StoredDay momentDay(QDate local) { return {local.year(), local.month(), local.day(), StoredDayKind::moment}; }

// The constant day column of `table` named `column`: the only names SQL is
// built from, whatever a stored reading's key holds.
const DayColumn* syncedDayColumn(const QString& table, const QString& column) {
  const std::string tableName = table.toStdString();
  if (!isSyncableTable(tableName)) return nullptr;
  for (const DayColumn& day : dayColumnsOf(tableName)) {
    if (column == QLatin1StringView(day.column)) return &day;
  }
  return nullptr;
}

// UPDATE table SET column = ?1 WHERE uid = ?2 AND column = ?3; whether a
// row changed.
bool rewriteDay(Connection& connection, const DayColumn& day, const QString& uid, qint64 value, qint64 was) {
  const QString column = internal::quotedIdentifier(QString::fromLatin1(day.column));
  CachedStatement update = connection.prepareCached(
      QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE uid = ?2 AND %2 = ?3")
          .arg(internal::quotedIdentifier(QString::fromLatin1(day.table)), column));
  update->bind(1, SqlValue(value)).bind(2, SqlValue(uid)).bind(3, SqlValue(was));
  update->run();
  return connection.changes() > 0;
}

}  // namespace

struct IncomingDays::Classified {
  StoredDay day;
  bool provisional = false;
};

IncomingDays::IncomingDays(const ComputerClock& clock, ElevenDecision eleven, std::set<qint64> trusted,
                           std::set<qint64> feedAccounts, std::unique_ptr<ReadingsStore> readings,
                           IncomingTally tally)
    : clock_(clock),
      eleven_(eleven),
      trusted_(std::move(trusted)),
      feedAccounts_(std::move(feedAccounts)),
      readings_(std::move(readings)),
      tally_(std::move(tally)) {}

IncomingDays::~IncomingDays() = default;
IncomingDays::IncomingDays(IncomingDays&&) noexcept = default;

IncomingDays IncomingDays::load(AppDatabase& db, TransactionContext& tx) { return load(db, tx, db.computerClock()); }

IncomingDays IncomingDays::load(AppDatabase& db, TransactionContext& tx, const ComputerClock& clock) {
  Connection& connection = tx.connection();
  const std::optional<DatesCorrectionMarker> marker =
      DatesCorrectionMarker::parse(readSetting(connection, db.settings(), QString(settingKeys::kDatesCorrection)));
  std::set<qint64> trusted = parseTrustedTimes(readSetting(connection, db.settings(), kTrustedKey));
  if (marker) trusted.insert(marker->trusted.begin(), marker->trusted.end());
  const ElevenDecision eleven = elevenFor(marker ? marker->eleven : ElevenDecision::undecided, trusted);
  return IncomingDays(clock, eleven, std::move(trusted), simpleFinAccountIds(db, connection),
                      std::make_unique<ReadingsStore>(connection, db.settings()), IncomingTally::load(db, tx));
}

ElevenDecision IncomingDays::elevenFor(ElevenDecision decision, const std::set<qint64>& trusted) {
  return decision == ElevenDecision::undecided && trusted.contains(kNoon) ? ElevenDecision::east : decision;
}

std::vector<QString> IncomingDays::columnsOf(const QString& table) {
  std::vector<QString> columns;
  for (const DayColumn& day : dayColumnsOf(table.toStdString())) columns.push_back(QString::fromLatin1(day.column));
  return columns;
}

DaySource IncomingDays::sourceOfTransaction(const OrderedJson& row) const {
  const auto fitid = row.find("fitid");
  if (fitid == row.end() || !fitid->is_string() || fitid->get_ref<const std::string&>().empty()) {
    return DaySource::counted;
  }
  // A feed's id beside the bank file's: the aggregator wrote it.
  const auto plaid = row.find("plaid_transaction_id");
  if (plaid != row.end() && !plaid->is_null() && !(plaid->is_string() && plaid->get_ref<const std::string&>().empty())) {
    return DaySource::counted;
  }
  if (const auto account = row.find("account_id"); account != row.end()) {
    if (const std::optional<qint64> id = jsonInteger(*account); id && feedAccounts_.contains(*id)) {
      return DaySource::alwaysShown;
    }
  }
  return DaySource::bankFile;
}

IncomingDays::Classified IncomingDays::classify(qint64 seconds) const {
  const StoredDay day = meantDayOfStored(seconds, clock_, MeantDayOptions{eleven_});
  const qint64 t = storedTimeOfDay(seconds);
  if (onQuarterHour(t) && t != kCanonicalTimeOfDay && !trusted_.contains(t)) {
    const QDate local = clock_.dayOf(seconds);
    if (local.isValid()) {
      if (day.kind == StoredDayKind::midnight && day.localMidnight() == local) return {day, false};
      return {momentDay(local), true};
    }
  }
  return {day, false};
}

StoredDay IncomingDays::dayOf(qint64 seconds) const { return classify(seconds).day; }

std::vector<NormalisedColumn> IncomingDays::normalise(const QString& table, OrderedJson& row,
                                                      DaySource source) const {
  std::vector<NormalisedColumn> normalised;
  for (const DayColumn& day : dayColumnsOf(table.toStdString())) {
    const std::optional<qint64> raw = storedDayValue(row, day.column);
    if (!raw || storedTimeOfDay(*raw) == kCanonicalTimeOfDay) continue;
    Classified decided;
    if (source == DaySource::alwaysShown) {
      const QDate local = clock_.dayOf(*raw);
      if (!local.isValid()) continue;
      decided = {momentDay(local), false};
    } else {
      decided = classify(*raw);
    }
    if (!isValid(decided.day)) continue;
    const qint64 seconds = secondsOf(decided.day);
    row[day.column] = seconds;
    normalised.push_back({QString::fromLatin1(day.column), decided.day.kind, decided.provisional, *raw, seconds});
  }
  return normalised;
}

void IncomingDays::wrote(const QString& table, const QString& uid, const std::vector<NormalisedColumn>& columns,
                         const std::set<QString>& changed, DaySource source) {
  std::map<QString, std::optional<Reading>> old;
  for (const QString& column : columnsOf(table)) {
    pending_.erase(keyOf(table, uid, column));
    old[column] = readings_ ? readings_->get(table, uid, column) : std::nullopt;
  }
  const bool transactions = table == kTransactions;
  if (transactions) tripCandidates_.erase(uid);
  for (const auto& [column, reading] : old) {
    const QString& name = column;  // a binding no lambda may capture
    const bool written = std::any_of(columns.begin(), columns.end(),
                                     [&](const NormalisedColumn& normalised) { return normalised.column == name; });
    if (reading && !written) readings_->remove(table, uid, column);
  }
  const bool counted = source == DaySource::counted;
  for (const NormalisedColumn& normalised : columns) {
    const std::optional<Reading>& before = old[normalised.column];
    const bool sameRaw = before && before->raw == normalised.raw;
    const QString key = keyOf(table, uid, normalised.column);
    if (counted) {
      const qint64 t = storedTimeOfDay(normalised.raw);
      if (!onQuarterHour(t)) {
        if (!sameRaw) tally_.addOffGrid();
      } else if (!trusted_.contains(t)) {
        (void)tally_.witness(t, key);
      }
    }
    const bool isChanged = changed.contains(normalised.column);
    const bool nowKept = !normalised.provisional && transactions && counted &&
                         normalised.kind == StoredDayKind::moment && isChanged;
    if (normalised.provisional) {
      pending_[key] = Pending{normalised.column, counted, isChanged, normalised.seconds, normalised.raw, table, uid};
    } else if (nowKept) {
      ++nowKeptPending_;
    }
    if (transactions && source != DaySource::alwaysShown) {
      tripCandidates_[uid].push_back({normalised.column, counted, nowKept, normalised.raw, normalised.seconds});
    }
    if (!readings_) continue;
    if (normalised.provisional || normalised.kind == StoredDayKind::moment ||
        normalised.kind == StoredDayKind::notTold || normalised.kind == StoredDayKind::tiedByThisComputer) {
      qint64 flags = normalised.provisional ? Reading::provisionalFlag : 0;
      if (sameRaw && before->written == normalised.seconds) flags |= before->flags & Reading::nowKeptFlag;
      // A full store refuses the reading; the day stays written all the same.
      (void)readings_->put(table, uid, normalised.column, Reading{normalised.raw, normalised.seconds, flags});
    } else if (before) {
      readings_->remove(table, uid, normalised.column);
    }
  }
}

void IncomingDays::clearPullState() {
  pending_.clear();
  nowKeptPending_ = 0;
  tripCandidates_.clear();
}

void IncomingDays::finish(AppDatabase& db, TransactionContext& tx) {
  try {
    finishPull(db, tx);
  } catch (...) {
    clearPullState();
    throw;
  }
  clearPullState();
}

// The values settled in one finish, and the second reading of their days
// with the newly trusted marks.
struct IncomingDays::Settling {
  explicit Settling(Connection& into) : connection(into) {}

  Connection& connection;
  const IncomingDays* reader = nullptr;  // with the newly trusted marks
  std::set<QString> changedTables;
  qint64 notTold = 0;
  qint64 settledNowKept = 0;

  void settle(const QString& table, const QString& uid, const QString& column, qint64 raw, qint64 written,
              bool countedNowKept) {
    const DayColumn* day = syncedDayColumn(table, column);
    if (day == nullptr) return;
    const StoredDay meant = reader->dayOf(raw);
    if (!isValid(meant)) return;
    const qint64 seconds = secondsOf(meant);
    if (seconds != written) {
      // A local edit since: the column no longer holds the provisional day.
      if (!rewriteDay(connection, *day, uid, seconds, written)) return;
      changedTables.insert(table);
    }
    if (meant.kind == StoredDayKind::notTold) ++notTold;
    if (countedNowKept) ++settledNowKept;
  }
};

void IncomingDays::finishPull(AppDatabase& db, TransactionContext& tx) {
  Connection& connection = tx.connection();
  settleTripPosted(db, tx);
  const qint64 threshold = DatesCorrection::corroborationThreshold(tally_.offGrid());
  std::set<qint64> newlyTrusted;
  for (const auto& [mark, witnesses] : tally_.marks()) {
    if (!trusted_.contains(mark) && static_cast<qint64>(witnesses.size()) >= threshold) newlyTrusted.insert(mark);
  }
  Settling settling{connection};
  if (!newlyTrusted.empty()) {
    std::set<qint64> stored = parseTrustedTimes(readSetting(connection, db.settings(), kTrustedKey));
    stored.insert(newlyTrusted.begin(), newlyTrusted.end());
    writeSetting(connection, db.settings(), kTrustedKey,
                 QString::fromStdString(dumpJson(OrderedJson(std::vector<qint64>(stored.begin(), stored.end())))));
    trusted_.insert(newlyTrusted.begin(), newlyTrusted.end());
    const IncomingDays reader(clock_, elevenFor(eleven_, trusted_), trusted_);
    settling.reader = &reader;
    std::set<QString> settledKeys;
    if (readings_) {
      for (const StoredReading& found : readings_->provisionalOfTimes(newlyTrusted)) {
        settledKeys.insert(keyOf(found.table, found.uid, found.column));
        settling.settle(found.table, found.uid, found.column, found.reading.raw, found.reading.written,
                        found.reading.nowKept());
        readings_->remove(found.table, found.uid, found.column);
      }
    }
    for (const auto& [key, day] : pending_) {
      if (!newlyTrusted.contains(storedTimeOfDay(day.raw)) || settledKeys.contains(key)) continue;
      settling.settle(day.table, day.uid, day.column, day.raw, day.provisional, false);
    }
    for (const qint64 mark : newlyTrusted) tally_.forget(mark);
    for (const QString& table : settling.changedTables) notifyTableWrite(db, connection, table);
  }
  addIncomingDatesNotTold(db, tx, settling.notTold);
  qint64 nowKept = 0;
  for (const auto& [key, day] : pending_) {
    if (day.table != kTransactions || !day.counted || !day.isNew || newlyTrusted.contains(storedTimeOfDay(day.raw))) {
      continue;
    }
    if (readings_) {
      (void)readings_->put(day.table, day.uid, day.column,
                           Reading{day.raw, day.provisional, Reading::provisionalFlag | Reading::nowKeptFlag});
    }
    ++nowKept;
  }
  addIncomingNowKept(db, tx, nowKept + nowKeptPending_);
  subtractIncomingNowKept(db, tx, settling.settledNowKept);
  tally_.save(db, tx);
  if (readings_) readings_->flush();
}

void IncomingDays::settleTripPosted(AppDatabase& db, TransactionContext& tx) {
  if (tripCandidates_.empty()) return;
  Connection& connection = tx.connection();
  {
    Statement anyTrip = connection.prepare(u"SELECT 1 AS x FROM trips LIMIT 1");
    if (!anyTrip.step()) return;
  }
  std::vector<SqlValue> uids;
  for (const auto& [uid, candidates] : tripCandidates_) uids.emplace_back(uid);
  std::vector<QString> posted;
  for (const std::span<const SqlValue> chunk : internal::inListChunks(std::span<const SqlValue>(uids))) {
    Statement select = connection.prepare(QStringLiteral("SELECT t.uid AS uid FROM transactions t WHERE t.uid IN (") +
                                          internal::placeholders(chunk.size()) +
                                          QStringLiteral(") AND EXISTS (SELECT 1 FROM trips p WHERE "
                                                         "p.linked_transaction_id = t.id)"));
    select.bindAll(chunk);
    while (select.step()) posted.push_back(select.row().text(0));
  }
  for (const QString& uid : posted) {
    const auto found = tripCandidates_.find(uid);
    if (found == tripCandidates_.end()) continue;
    for (const TripCandidate& candidate : found->second) {
      const QString key = keyOf(kTransactions, uid, candidate.column);
      if (candidate.counted) {
        const qint64 t = storedTimeOfDay(candidate.raw);
        if (onQuarterHour(t)) {
          tally_.unwitness(t, key);
        } else {
          tally_.removeOffGrid();
        }
      }
      if (candidate.nowKept) nowKeptPending_ = std::max<qint64>(0, nowKeptPending_ - 1);
      pending_.erase(key);
      const DayColumn* day = syncedDayColumn(kTransactions, candidate.column);
      const QDate local = clock_.dayOf(candidate.raw);
      if (day == nullptr || !local.isValid()) continue;
      const qint64 value = storedSecondsOfCalendarDay(local);
      if (readings_) (void)readings_->put(kTransactions, uid, candidate.column, Reading{candidate.raw, value, 0});
      if (value != candidate.written) (void)rewriteDay(connection, *day, uid, value, candidate.written);
    }
  }
  if (!posted.empty()) notifyTableWrite(db, connection, kTransactions);
}

void IncomingDays::sendDaysAsTheyArrived(AppDatabase& db, TransactionContext& tx, const QString& table,
                                         const QString& uid, OrderedJson& row) {
  std::unique_ptr<ReadingsStore> readings;
  for (const DayColumn& day : dayColumnsOf(table.toStdString())) {
    const auto value = row.find(day.column);
    if (value == row.end()) continue;
    const std::optional<qint64> current = jsonInteger(*value);
    if (!current) continue;
    if (!readings) readings = std::make_unique<ReadingsStore>(tx.connection(), db.settings());
    const QString column = QString::fromLatin1(day.column);
    const std::optional<Reading> reading = readings->get(table, uid, column);
    if (!reading) continue;
    if (reading->written == *current) {
      *value = reading->raw;
    } else {
      readings->remove(table, uid, column);
    }
  }
  if (readings) readings->flush();
}

}  // namespace pv
