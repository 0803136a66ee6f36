#include "database/migration/dates_correction.h"

#include <cxxabi.h>

#include <QPromise>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>

#include "core/future_watch.h"
#include "core/json_text.h"
#include "core/local_day.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/migration/currency_repairs.h"
#include "database/schema/day_columns.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/readings_store.h"
#include "database/tables/settings_table.h"

namespace pv {

namespace {

// Indices into kDayColumns.
constexpr std::size_t kTransactionsDate = 0;
constexpr std::size_t kExchangeRatesDate = 7;
constexpr std::size_t kInvestmentPricesDate = 8;
constexpr std::size_t kBudgetMonth = 10;

constexpr qint64 kTenOClock = 36000;
constexpr qint64 kElevenOClock = 39600;
constexpr qint64 kNoon = 43200;
constexpr qint64 kQuarterHour = 900;
constexpr qint64 kDay = 86400;

const QString kOpenedKey = settingKeys::kDatesOpened;
const QString kMarkerKey = settingKeys::kDatesCorrection;
const QString kTrustedKey = settingKeys::kDatesTrusted;
const QString kFeedMapKey = settingKeys::kBankFeedAccountMap;

// The values that take part: integers of years 1 to 9999 whose time of day
// is (`comparison` "=") or is not ("!=") the one bound to ?1.
QString dayFilter(const char* column, const char* comparison) {
  const QString c = QString::fromLatin1(column);
  return QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -62135596800 AND 253402300799 AND "
                        "((%1 % 86400) + 86400) % 86400 %2 ?1")
      .arg(c, QString::fromLatin1(comparison));
}

QString inList(std::size_t count) {
  QStringList marks;
  for (std::size_t i = 0; i < count; ++i) marks << QStringLiteral("?");
  return QStringLiteral("(") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
}

template <class Visit>
void forEachChunkOf(const std::vector<qint64>& ids, Visit&& visit) {
  for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(ids))) {
    visit(std::vector<qint64>(chunk.begin(), chunk.end()));
  }
}

void deleteIds(Connection& connection, const char* table, const std::vector<qint64>& ids) {
  forEachChunkOf(ids, [&](const std::vector<qint64>& chunk) {
    Statement remove =
        connection.prepare(QStringLiteral("DELETE FROM %1 WHERE id IN ").arg(QString::fromLatin1(table)) +
                           inList(chunk.size()));
    for (std::size_t i = 0; i < chunk.size(); ++i) remove.bind(static_cast<int>(i) + 1, SqlValue(chunk[i]));
    remove.run();
  });
}

qint64 countOf(Connection& connection, const QString& sql, std::optional<qint64> bound = std::nullopt) {
  Statement count = connection.prepare(sql);
  if (bound.has_value()) count.bind(1, SqlValue(*bound));
  return count.step() ? count.row().integer(0) : 0;
}

bool queryGivesRow(Connection& connection, const char* sql) {
  Statement probe = connection.prepare(std::string_view(sql));
  return probe.step();
}

// The demangled name of the exception in flight.
QString currentExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return QStringLiteral("unknown");
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                             std::free);
  return QString::fromUtf8(status == 0 && name ? name.get() : type->name());
}

// A JSON number truncated toward zero; none for other values and for
// numbers outside 64 bits.
std::optional<qint64> truncatedNumber(const OrderedJson& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t{INT64_MAX}) return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18) return std::nullopt;
    return static_cast<qint64>(number);
  }
  return std::nullopt;
}

OrderedJson parseStoredJson(const QString& text) { return parseOrderedJson(text.toStdString()); }

}  // namespace

// --- the marker ------------------------------------------------------------

QString elevenDecisionName(ElevenDecision decision) {
  switch (decision) {
    case ElevenDecision::east: return QStringLiteral("east");
    case ElevenDecision::west: return QStringLiteral("west");
    case ElevenDecision::undecided: break;
  }
  return QStringLiteral("undecided");
}

std::optional<DatesCorrectionMarker> DatesCorrectionMarker::parse(const std::optional<QString>& text) {
  if (!text.has_value() || text->isEmpty()) return std::nullopt;
  try {
    const OrderedJson json = parseStoredJson(*text);
    if (!json.is_object()) return std::nullopt;
    DatesCorrectionMarker marker;
    if (const auto eleven = json.find("eleven"); eleven != json.end() && eleven->is_string()) {
      const std::string name = eleven->get<std::string>();
      if (name == "east") marker.eleven = ElevenDecision::east;
      if (name == "west") marker.eleven = ElevenDecision::west;
    }
    // A count that is there but is no number spoils the whole marker.
    bool readable = true;
    const auto count = [&](const char* key) -> qint64 {
      const auto found = json.find(key);
      if (found == json.end()) return 0;
      const std::optional<qint64> number = truncatedNumber(*found);
      if (!number.has_value()) readable = false;
      return number.value_or(0);
    };
    marker.rows = count("rows");
    marker.notTold = count("notTold");
    marker.shownChanged = count("shownChanged");
    marker.dropped = count("dropped");
    marker.runs = count("runs");
    marker.nowKept = count("nowKept");
    if (!readable) return std::nullopt;
    if (const auto at = json.find("at"); at != json.end()) {
      marker.at = QString::fromStdString(at->is_string() ? at->get<std::string>() : dumpJson(*at));
    }
    if (const auto zone = json.find("zone"); zone != json.end()) marker.zone = zone->is_boolean() && zone->get<bool>();
    if (const auto trusted = json.find("trusted"); trusted != json.end() && trusted->is_array()) {
      for (const OrderedJson& element : *trusted) {
        if (const std::optional<qint64> number = truncatedNumber(element)) marker.trusted.push_back(*number);
      }
    }
    return marker;
  } catch (...) {
    return std::nullopt;
  }
}

OrderedJson DatesCorrectionMarker::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["v"] = 1;
  json["eleven"] = elevenDecisionName(eleven).toStdString();
  json["rows"] = rows;
  json["notTold"] = notTold;
  json["shownChanged"] = shownChanged;
  json["dropped"] = dropped;
  json["runs"] = runs;
  json["at"] = at.toStdString();
  json["zone"] = zone;
  json["trusted"] = trusted;
  json["nowKept"] = nowKept;
  return json;
}

// --- the settings read here ------------------------------------------------

bool documentNeverConnectedToSync(Connection& connection) {
  {
    Statement syncKey = connection.prepare("SELECT 1 AS x FROM settings WHERE \"key\" >= ?1 AND \"key\" < ?2 LIMIT 1");
    syncKey.bind(1, SqlValue(QString(settingKeys::kSyncFirst))).bind(2, SqlValue(QString(settingKeys::kSyncEnd)));
    if (syncKey.step()) return false;
  }
  return !queryGivesRow(connection, "SELECT 1 AS x FROM sync_pending_apply LIMIT 1") &&
         !queryGivesRow(connection, "SELECT 1 AS x FROM pending_changes LIMIT 1");
}

std::set<qint64> simpleFinAccountIds(AppDatabase& database, Connection& connection) {
  std::set<qint64> ids;
  try {
    const std::optional<QString> text = readSetting(connection, database.settings(), kFeedMapKey);
    if (!text.has_value() || text->isEmpty()) return ids;
    const OrderedJson json = parseStoredJson(*text);
    if (!json.is_object()) return ids;
    for (const auto& [key, value] : json.items()) {
      if (value.is_number_integer() && truncatedNumber(value).has_value()) ids.insert(*truncatedNumber(value));
    }
  } catch (...) {
    return {};
  }
  return ids;
}

std::set<qint64> parseTrustedTimes(const std::optional<QString>& text) {
  std::set<qint64> times;
  if (!text.has_value() || text->isEmpty()) return times;
  const OrderedJson json = parseStoredJson(*text);
  if (!json.is_array()) return times;
  for (const OrderedJson& element : json) {
    if (const std::optional<qint64> number = truncatedNumber(element)) times.insert(*number);
  }
  return times;
}

// --- the run ---------------------------------------------------------------

struct DatesCorrection::Candidate {
  std::size_t pair = 0;  // index into kDayColumns
  qint64 id = 0;
  qint64 stored = 0;
  DaySource source = DaySource::counted;
};

struct DatesCorrection::Change {
  std::size_t pair = 0;
  qint64 id = 0;
  qint64 stored = 0;
  qint64 rewritten = 0;
  bool uncertain = false;
};

DatesCorrection::DatesCorrection(AppDatabase& database, DatesBackupAction backup)
    : database_(database), backup_(std::move(backup)) {}

bool DatesCorrection::neverConnectedToSync(Connection& connection) { return documentNeverConnectedToSync(connection); }

qint64 DatesCorrection::corroborationThreshold(qint64 n) {
  const double expected = std::ceil(8.0 * static_cast<double>(n) / static_cast<double>(kDay));
  return std::max<qint64>(5, static_cast<qint64>(expected));
}

DatesCorrectionResult DatesCorrection::run(Connection& connection) {
  if (database_.isClosed()) return DatesCorrectionResult::closed;
  // Every check reads whole tables once.
  const ScanCacheScope scan(connection);
  const SettingsTable& settings = database_.settings();
  QString stage = QStringLiteral("count");
  try {
    const bool firstOpen = !readSetting(connection, settings, kOpenedKey).has_value();
    const auto writeOpenedOnFirstOpen = [&] {
      if (firstOpen) writeSetting(connection, settings, kOpenedKey, QStringLiteral("1"));
    };
    const bool settleAllowed = firstOpen && !readSetting(connection, settings, kMarkerKey).has_value() &&
                               documentNeverConnectedToSync(connection);
    bool otherForms = false;
    for (const DayColumn& pair : kDayColumns) {
      const QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE ").arg(QString::fromLatin1(pair.table)) +
                          dayFilter(pair.column, "!=");
      if (countOf(connection, sql, kTenOClock) > 0) {
        otherForms = true;
        break;  // only whether any pair needs correcting decides
      }
    }
    const bool toSettle = settleAllowed && !tenOClockToSettle(connection, true).empty();
    if (!otherForms && !toSettle) {
      writeOpenedOnFirstOpen();
      return DatesCorrectionResult::nothingToDo;
    }
    if (!backup_) {
      writeOpenedOnFirstOpen();
      return DatesCorrectionResult::noBackupMethod;
    }
    if (database_.isClosed()) return DatesCorrectionResult::closed;
    stage = QStringLiteral("backup");
    if (backup_()) {
      if (database_.isClosed()) return DatesCorrectionResult::closed;
      stage = QStringLiteral("correct");
      database_.transaction<void>([this](TransactionContext& tx) { correctInTransaction(tx); }).waitForFinished();
      failure_.reset();
      return DatesCorrectionResult::corrected;
    }
    writeOpenedOnFirstOpen();
    return DatesCorrectionResult::noBackup;
  } catch (...) {
    failure_ = stage + QStringLiteral(": ") + currentExceptionTypeName();
    try {
      if (!readSetting(connection, settings, kOpenedKey).has_value()) {
        writeSetting(connection, settings, kOpenedKey, QStringLiteral("1"));
      }
    } catch (...) {  // the run's own failure is the one reported
    }
    return DatesCorrectionResult::failed;
  }
}

std::vector<DatesCorrection::Candidate> DatesCorrection::tenOClockToSettle(Connection& connection,
                                                                             bool stopAtFirst) const {
  std::vector<Candidate> found;
  const ComputerClock& clock = database_.computerClock();
  const MeantDayOptions options{ElevenDecision::undecided, true, true};
  for (std::size_t pair = 0; pair < kDayColumns.size(); ++pair) {
    const DayColumn& day = kDayColumns[pair];
    Statement select = connection.prepare(QStringLiteral("SELECT id, %1 AS v FROM %2 WHERE ")
                                              .arg(QString::fromLatin1(day.column), QString::fromLatin1(day.table)) +
                                          dayFilter(day.column, "="));
    select.bind(1, SqlValue(kTenOClock));
    while (select.step()) {
      const ResultRow row = select.row();
      const qint64 stored = row.integer(1);
      if (meantDayOfStored(stored, clock, options).kind != StoredDayKind::tiedByThisComputer) continue;
      found.push_back(Candidate{pair, row.integer(0), stored, DaySource::counted});
      if (stopAtFirst) return found;
    }
  }
  return found;
}

std::vector<DatesCorrection::Candidate> DatesCorrection::collectCandidates(Connection& connection,
                                                                             const std::set<qint64>& feedAccounts) {
  std::vector<Candidate> candidates;
  for (std::size_t pair = 0; pair < kDayColumns.size(); ++pair) {
    const DayColumn& day = kDayColumns[pair];
    const bool transactions = pair == kTransactionsDate;
    Statement select = connection.prepare(
        transactions
            ? QStringLiteral(
                  "SELECT t.id AS id, t.date AS v, t.account_id AS acc, (t.fitid IS NOT NULL AND t.fitid != '' AND "
                  "(t.plaid_transaction_id IS NULL OR t.plaid_transaction_id = '')) AS bank, EXISTS (SELECT 1 FROM "
                  "trips p WHERE p.linked_transaction_id = t.id) AS trip FROM transactions t WHERE typeof(t.date) = "
                  "'integer' AND t.date BETWEEN -62135596800 AND 253402300799 AND ((t.date % 86400) + 86400) % 86400 "
                  "!= ?1")
            : QStringLiteral("SELECT id, %1 AS v FROM %2 WHERE ")
                      .arg(QString::fromLatin1(day.column), QString::fromLatin1(day.table)) +
                  dayFilter(day.column, "!="));
    select.bind(1, SqlValue(kTenOClock));
    while (select.step()) {
      const ResultRow row = select.row();
      Candidate candidate{pair, row.integer(0), row.integer(1), DaySource::counted};
      if (transactions) {
        if (row.integer(4) == 1) {
          candidate.source = DaySource::alwaysShown;
        } else if (row.integer(3) == 1) {
          candidate.source = feedAccounts.contains(row.integer(2)) ? DaySource::alwaysShown : DaySource::bankFile;
        }
      }
      candidates.push_back(candidate);
    }
  }
  return candidates;
}

std::vector<qint64> DatesCorrection::corroboratedTimes(const std::vector<Candidate>& candidates) {
  qint64 moments = 0;
  std::map<qint64, qint64> quarterHourCounts;
  for (const Candidate& candidate : candidates) {
    if (candidate.source != DaySource::counted) continue;
    const qint64 t = storedTimeOfDay(candidate.stored);
    if (t % kQuarterHour != 0) {
      ++moments;
    } else if (t != kTenOClock) {
      ++quarterHourCounts[t];
    }
  }
  const qint64 threshold = corroborationThreshold(moments);
  std::vector<qint64> corroborated;  // ascending: the map is ordered
  for (const auto& [t, count] : quarterHourCounts) {
    if (count >= threshold) corroborated.push_back(t);
  }
  return corroborated;
}

void DatesCorrection::correctInTransaction(TransactionContext& tx) {
  Connection& connection = tx.connection();
  const SettingsTable& settings = database_.settings();
  const ComputerClock& clock = database_.computerClock();

  // What earlier runs decided, and what this one may use.
  const std::optional<QString> markerText = readSetting(connection, settings, kMarkerKey);
  const std::optional<DatesCorrectionMarker> marker = DatesCorrectionMarker::parse(markerText);
  const bool firstRun = !markerText.has_value();
  const bool neverSynced = documentNeverConnectedToSync(connection);
  const bool zone = firstRun && neverSynced;
  const bool settle = zone && !readSetting(connection, settings, kOpenedKey).has_value();

  // The candidates, pair by pair; then the ten-o'clock ties to settle.
  std::vector<Candidate> candidates = collectCandidates(connection, simpleFinAccountIds(database_, connection));
  if (settle) {
    std::vector<Candidate> ties = tenOClockToSettle(connection, false);
    candidates.insert(candidates.end(), ties.begin(), ties.end());
  }

  // Quarter-hour times of day shared by too many values to be chance.
  const std::vector<qint64> corroborated = corroboratedTimes(candidates);
  std::set<qint64> trusted = parseTrustedTimes(readSetting(connection, settings, kTrustedKey));
  if (marker.has_value()) trusted.insert(marker->trusted.begin(), marker->trusted.end());
  trusted.insert(corroborated.begin(), corroborated.end());

  // How to read 11:00 UTC.
  ElevenDecision decision = marker.has_value() ? marker->eleven : ElevenDecision::undecided;
  if (firstRun) decision = trusted.contains(kNoon) ? ElevenDecision::east : ElevenDecision::undecided;

  // Read every candidate.
  std::vector<Change> changes;
  qint64 notTold = 0;
  qint64 nowKept = 0;
  qint64 shownChanged = 0;
  qint64 westTies = 0;
  qint64 eastTies = 0;
  const MeantDayOptions options{decision, zone, settle};
  for (const Candidate& candidate : candidates) {
    const qint64 t = storedTimeOfDay(candidate.stored);
    const QDate shown = clock.dayOf(candidate.stored);
    if (candidate.source == DaySource::alwaysShown && t != kTenOClock) {
      // The user saw these on this computer's calendar: that date stands.
      if (!shown.isValid()) continue;
      changes.push_back(Change{candidate.pair, candidate.id, candidate.stored, storedSecondsOfCalendarDay(shown), true});
      continue;
    }
    StoredDay reading = meantDayOfStored(candidate.stored, clock, options);
    if (t % kQuarterHour == 0 && t != kTenOClock && trusted.contains(t) && shown.isValid()) {
      const bool sameAsShown = (reading.kind == StoredDayKind::midnight ||
                                reading.kind == StoredDayKind::tiedByThisComputer) &&
                               reading.localMidnight() == shown;
      if (!sameAsShown) reading = StoredDay{shown.year(), shown.month(), shown.day(), StoredDayKind::moment};
    }
    const QDate meant = reading.localMidnight();
    if (!meant.isValid()) continue;
    const qint64 rewritten = storedSecondsOfCalendarDay(meant);
    if (rewritten == candidate.stored) continue;
    const bool uncertain = reading.kind == StoredDayKind::moment || reading.kind == StoredDayKind::notTold ||
                           reading.kind == StoredDayKind::tiedByThisComputer;
    if (reading.kind == StoredDayKind::notTold) ++notTold;
    if (reading.kind == StoredDayKind::moment && candidate.source == DaySource::counted &&
        candidate.pair == kTransactionsDate) {
      ++nowKept;
    }
    if (shown != meant) ++shownChanged;
    if (reading.kind == StoredDayKind::tiedByThisComputer && t == kElevenOClock) {
      const QDate utcDate = QDate(1970, 1, 1).addDays((candidate.stored - t) / kDay);
      ++(meant == utcDate ? westTies : eastTies);
    }
    changes.push_back(Change{candidate.pair, candidate.id, candidate.stored, rewritten, uncertain});
  }

  // Nothing to rewrite: the marker stays as it is.
  if (changes.empty()) {
    if (!readSetting(connection, settings, kOpenedKey).has_value()) {
      writeSetting(connection, settings, kOpenedKey, QStringLiteral("1"));
    }
    return;
  }

  // The rewrite: plain statements, so no stamp and no change notice.
  std::array<std::optional<Statement>, kDayColumns.size()> updates;
  std::array<bool, kDayColumns.size()> changedPairs{};
  for (const Change& change : changes) {
    std::optional<Statement>& update = updates[change.pair];
    if (!update.has_value()) {
      const DayColumn& day = kDayColumns[change.pair];
      update.emplace(connection.prepare(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE id = ?2")
                                            .arg(QString::fromLatin1(day.table), QString::fromLatin1(day.column))));
    }
    update->bind(1, SqlValue(change.rewritten)).bind(2, SqlValue(change.id));
    update->run();
    update->reset();
    changedPairs[change.pair] = true;
  }
  updates = {};

  // Old readings, for devices that may still send them back.
  if (!neverSynced) {
    std::vector<Change> uncertain;
    std::copy_if(changes.begin(), changes.end(), std::back_inserter(uncertain),
                 [](const Change& change) { return change.uncertain && change.rewritten != change.stored; });
    recordReadings(connection, uncertain);
  }

  // Duplicates the rewrite made.
  qint64 dropped = 0;
  if (changedPairs[kExchangeRatesDate]) {
    const QString liveRates = QStringLiteral("SELECT COUNT(*) AS n FROM exchange_rates WHERE deleted_at IS NULL");
    const qint64 before = countOf(connection, liveRates);
    QStringList notes;
    dedupeSameDateRates(database_, tx, manualRateRowIds(database_, connection), notes);
    dropped += before - countOf(connection, liveRates);
  }
  if (changedPairs[kInvestmentPricesDate]) dropped += dedupePrices(connection, changes);
  if (changedPairs[kBudgetMonth]) dropped += dedupeBudgetMonths(connection);

  // The cumulative account.
  DatesCorrectionMarker next = marker.value_or(DatesCorrectionMarker{});
  if (firstRun) {
    next.eleven = trusted.contains(kNoon)              ? ElevenDecision::east
                  : (westTies >= 1 && eastTies == 0) ? ElevenDecision::west
                  : (eastTies >= 1 && westTies == 0) ? ElevenDecision::east
                                                     : ElevenDecision::undecided;
    next.zone = zone;
    next.trusted = corroborated;
  }
  next.rows += static_cast<qint64>(changes.size());
  next.notTold += notTold;
  next.shownChanged += shownChanged;
  next.nowKept += nowKept;
  next.dropped += dropped;
  next.runs += 1;
  next.at = database_.clientDefaults().now().toUTC().toString(Qt::ISODateWithMs);
  writeSetting(connection, settings, kMarkerKey, QString::fromStdString(dumpJson(next.toJson())));
  writeSetting(connection, settings, kOpenedKey, QStringLiteral("1"));
}

void DatesCorrection::recordReadings(Connection& connection, const std::vector<Change>& changes) const {
  std::map<std::string_view, std::vector<const Change*>> byTable;
  for (const Change& change : changes) {
    const std::string_view table = kDayColumns[change.pair].table;
    if (isSyncableTable(table)) byTable[table].push_back(&change);
  }
  if (byTable.empty()) return;
  ReadingsStore store(connection, database_.settings());
  for (const auto& [table, tableChanges] : byTable) {
    std::vector<qint64> ids;
    for (const Change* change : tableChanges) ids.push_back(change->id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::map<qint64, QString> uids;
    const QString tableName = QString::fromLatin1(table.data(), static_cast<qsizetype>(table.size()));
    forEachChunkOf(ids, [&](const std::vector<qint64>& chunk) {
      Statement select = connection.prepare(QStringLiteral("SELECT id, uid FROM %1 WHERE id IN ").arg(tableName) +
                                            inList(chunk.size()) + QStringLiteral(" AND uid IS NOT NULL"));
      for (std::size_t i = 0; i < chunk.size(); ++i) select.bind(static_cast<int>(i) + 1, SqlValue(chunk[i]));
      while (select.step()) uids.emplace(select.row().integer(0), select.row().text(1));
    });
    for (const Change* change : tableChanges) {
      const auto uid = uids.find(change->id);
      if (uid == uids.end()) continue;
      // A full store refuses new readings; the rewrite goes ahead all the same.
      (void)store.put(tableName, uid->second, QString::fromLatin1(kDayColumns[change->pair].column),
                      Reading{change->stored, change->rewritten, 0});
    }
  }
  store.flush();
}

qint64 DatesCorrection::dedupePrices(Connection& connection, const std::vector<Change>& changes) const {
  std::map<qint64, qint64> prior;
  for (const Change& change : changes) {
    if (change.pair == kInvestmentPricesDate) prior.emplace(change.id, change.stored);
  }
  // (investment, day) -> (prior value, id) of its live rows.
  std::map<std::pair<qint64, qint64>, std::vector<std::pair<qint64, qint64>>> groups;
  Statement select = connection.prepare(
      "SELECT id, investment_id AS inv, date AS d FROM investment_prices WHERE deleted_at IS NULL ORDER BY id");
  while (select.step()) {
    const ResultRow row = select.row();
    if (row.type(2) != SqlType::integer) continue;  // not a day: never read
    const qint64 id = row.integer(0);
    const qint64 day = row.integer(2);
    const auto remembered = prior.find(id);
    groups[{row.integer(1), day}].emplace_back(remembered != prior.end() ? remembered->second : day, id);
  }
  std::vector<qint64> losers;
  for (auto& [key, rows] : groups) {
    if (rows.size() < 2) continue;
    // The survivor is the row whose day was stored latest, then the newest.
    std::sort(rows.begin(), rows.end());
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) losers.push_back(rows[i].second);
  }
  std::sort(losers.begin(), losers.end());
  deleteIds(connection, "investment_prices", losers);
  return static_cast<qint64>(losers.size());
}

qint64 DatesCorrection::dedupeBudgetMonths(Connection& connection) {
  std::map<std::pair<qint64, qint64>, std::vector<qint64>> groups;
  Statement select = connection.prepare(
      "SELECT id, category_id AS c, month AS m FROM budget_limit_history WHERE deleted_at IS NULL ORDER BY id");
  while (select.step()) {
    const ResultRow row = select.row();
    if (row.type(2) != SqlType::integer) continue;  // not a day: never read
    groups[{row.integer(1), row.integer(2)}].push_back(row.integer(0));
  }
  std::vector<qint64> losers;
  for (const auto& [key, ids] : groups) {
    if (ids.size() > 1) losers.insert(losers.end(), ids.begin(), ids.end() - 1);  // ids ascend: keep the last
  }
  std::sort(losers.begin(), losers.end());
  deleteIds(connection, "budget_limit_history", losers);
  return static_cast<qint64>(losers.size());
}

// --- at open ---------------------------------------------------------------

QFuture<DatesCorrectionResult> correctDatesAtOpen(AppDatabase& database) {
  return database.datesCorrection().share([&database]() -> QFuture<DatesCorrectionResult> {
    const auto closed = [&database] {
      database.datesCorrection().record(DatesCorrectionResult::closed, std::nullopt);
      return DatesCorrectionResult::closed;
    };
    if (database.isClosed()) return QtFuture::makeReadyFuture(closed());
    // A close before the task ran answers `closed`; the worker hands the
    // outcome over at the end of the task, so nothing continues its future.
    auto promise = std::make_shared<QPromise<DatesCorrectionResult>>();
    promise->start();
    (void)database.run<DatesCorrectionResult>(
        [&database](Connection& connection) {
          DatesCorrection correction(database, database.datesCorrection().backupAction());
          const DatesCorrectionResult result = correction.run(connection);
          database.datesCorrection().record(result, correction.failure());
          return result;
        },
        [promise, closed](const QFuture<DatesCorrectionResult>& done) {
          try {
            rethrowIfFailed(done);
            promise->addResult(done.result());
          } catch (const DatabaseClosedError&) {
            promise->addResult(closed());
          } catch (...) {
            promise->setException(std::current_exception());
          }
          promise->finish();
        });
    return promise->future();
  });
}

}  // namespace pv
