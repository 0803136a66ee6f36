#include "cloud/sync/apply_wire_row.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "cloud/sync/fixed_uid_records.h"
#include "cloud/sync/incoming_day_counters.h"
#include "cloud/sync/incoming_days.h"
#include "cloud/sync/natural_key_rekey.h"
#include "cloud/sync/parked_applies.h"
#include "cloud/sync/sync_fk_registry.h"
#include "cloud/sync/syncable_row_io.h"
#include "cloud/sync/transaction_children.h"
#include "core/calendar_day.h"
#include "core/json_integer.h"
#include "database/access/money/base_currency_choice.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/pending_relink.h"
#include "database/stamps/sync_cursor.h"
#include "database/stamps/sync_queue.h"

namespace pv {
namespace {

using internal::quotedIdentifier;

const QString kTransactions = QStringLiteral("transactions");
const QString kPortfolios = QStringLiteral("portfolios");
const QString kCurrencies = QStringLiteral("currencies");
constexpr qsizetype kMaxCurrencyCodeLength = 8;

// The member of a JSON map, or nullptr.
const OrderedJson* memberOf(const OrderedJson& map, const char* name) {
  if (!map.is_object()) return nullptr;
  const auto found = map.find(name);
  return found == map.end() ? nullptr : &*found;
}

std::optional<QString> textOf(const OrderedJson* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

struct LocalRow {
  std::map<QString, SqlValue> columns;

  [[nodiscard]] const SqlValue& at(const QString& name) const {
    static const SqlValue null = SqlNull{};
    const auto found = columns.find(name);
    return found == columns.end() ? null : found->second;
  }
  [[nodiscard]] std::optional<qint64> integerAt(const QString& name) const { return asInt(at(name)); }
  [[nodiscard]] std::optional<QString> textAt(const QString& name) const {
    const SqlValue& value = at(name);
    if (const auto* text = std::get_if<QString>(&value)) return *text;
    if (const auto* number = std::get_if<qint64>(&value)) return QString::number(*number);
    return std::nullopt;
  }
  [[nodiscard]] qint64 id() const { return integerAt(QStringLiteral("id")).value_or(0); }
  [[nodiscard]] std::optional<qint64> deletedAt() const { return integerAt(QStringLiteral("deleted_at")); }
  // updated_at, or deleted_at when that is later.
  [[nodiscard]] qint64 version() const {
    const qint64 updated = integerAt(QStringLiteral("updated_at")).value_or(0);
    const std::optional<qint64> deleted = deletedAt();
    return deleted && *deleted > updated ? *deleted : updated;
  }
};

std::optional<LocalRow> readLocalRow(Connection& connection, const QString& table, const QString& uid) {
  CachedStatement select = connection.prepareCached(QStringLiteral("SELECT * FROM ") + quotedIdentifier(table) +
                                                    QStringLiteral(" WHERE uid = ?"));
  select->bind(1, uid);
  if (!select->step()) return std::nullopt;
  const ResultRow row = select->row();
  LocalRow local;
  for (int i = 0; i < select->columnCount(); ++i) local.columns.emplace(select->columnName(i), row.value(i));
  return local;
}

QString textOfWireValue(const OrderedJson* value) {
  if (value == nullptr) return QStringLiteral("null");
  if (value->is_string()) return QString::fromStdString(value->get_ref<const std::string&>());
  return QString::fromStdString(dumpJson(*value, -1, JsonBadUtf8::Replace));
}

bool isWireFormat(const OrderedJson* value) {
  if (value == nullptr || !value->is_number()) return false;
  return value->is_number_float() ? value->get<double>() == 2.0 : jsonInteger(*value) == 2;
}

struct ParkRequest {
  ParkReason reason;
  std::optional<QString> detail;
};

class Application {
 public:
  Application(const ApplyContext& context, TransactionContext& tx, bool deleted, const QString& recordType,
              const QString& recordUid, const OrderedJson& row, qint64 stampMillis)
      : context_(context),
        db_(context.db),
        tx_(tx),
        connection_(tx.connection()),
        deleted_(deleted),
        recordType_(recordType),
        recordUid_(recordUid),
        row_(row),
        stampMillis_(stampMillis),
        incomingSecs_(stampMillis / 1000) {}

  ApplyOutcome run() {
    const ApplyOutcome outcome = core();
    const bool goneMarker = outcome.kind() == ApplyKind::noop && outcome.reason() == NoopReason::tombstoneOfNothing;
    if (outcome.kind() != ApplyKind::parked && !goneMarker) {
      (void)clearSettledRecord(connection_, recordUid_, stampMillis_);
    }
    if (outcome.kind() == ApplyKind::applied) {
      if (recordType_ == QLatin1String("ExchangeRate")) applyTypedMark();
      if (!deleted_) (void)relinkChildrenOf(db_, tx_, recordType_, recordUid_);
    }
    return outcome;
  }

 private:
  ApplyOutcome park(ParkReason reason, const std::optional<QString>& detail = std::nullopt) {
    return pv::park(tx_, recordType_, recordUid_, stampMillis_, row_, reason, detail, deleted_);
  }

  ApplyOutcome core() {
    if (const FixedUidRecord* fixed = fixedUidRecordOf(recordType_)) {
      if (deleted_ || recordUid_ != fixed->recordUid()) return ApplyOutcome::noop(NoopReason::fixedRecordIgnored);
      try {
        return fixed->apply(db_, tx_, context_.documentUid, row_, stampMillis_);
      } catch (const FixedRecordMalformed& malformed) {
        return park(ParkReason::malformed, QString::fromStdString(malformed.member()));
      }
    }
    const std::optional<std::string_view> table = syncableTableOfRecordType(recordType_.toStdString());
    if (!table) return park(ParkReason::unknownType, recordType_);
    table_ = QString::fromLatin1(table->data(), static_cast<qsizetype>(table->size()));

    local_ = readLocalRow(connection_, table_, recordUid_);
    if (!local_ && !deleted_ && rekeyRowOfSameNaturalKey(db_, tx_, table_, recordUid_, row_)) {
      local_ = readLocalRow(connection_, table_, recordUid_);
    }
    if (deleted_) return deletion();

    const OrderedJson* format = memberOf(row_, "$w");
    if (!isWireFormat(format)) return park(ParkReason::olderFormat, QStringLiteral("w=") + textOfWireValue(format));

    if (const std::optional<ApplyOutcome> parked = takeValues()) return *parked;
    if (recordType_ == QLatin1String("Transaction")) {
      if (const OrderedJson* children = memberOf(row_, "$children"); children != nullptr && !children->is_null()) {
        std::optional<WireChildren> parsed = parseWireChildren(*children);
        if (!parsed) return park(ParkReason::malformed, QStringLiteral("$children"));
        if (parsed->s || parsed->t) children_ = std::move(parsed);
      }
    }

    bool lacks = false;
    bool childrenLack = false;
    bool tieResend = false;
    if (local_) {
      lacks = holdsWhatTheRecordLacks();
      if (table_ == kTransactions) {
        childrenLack = holdsChildrenTheRecordLacks(tx_, local_->id(), local_->textAt(QStringLiteral("amount")),
                                                   incomingAmount(), children_);
      }
      const qint64 version = local_->version();
      if (incomingSecs_ < version) return lost();
      if (incomingSecs_ == version) {
        bool incomingWins = false;
        if (children_) {
          decisions_ = decideChildrenAtTie(tx_, local_->id(), local_->textAt(QStringLiteral("amount")),
                                           incomingAmount(), *children_);
          tieResend = decisions_->lines == ChildDecision::localWins || decisions_->tags == ChildDecision::localWins;
          incomingWins =
              decisions_->lines == ChildDecision::incomingWins || decisions_->tags == ChildDecision::incomingWins;
          if (tieResend && !incomingWins) return ApplyOutcome::noop(NoopReason::tieKeptLocal).withResend();
        }
        if (!incomingWins && hasUnpushedChange()) return ApplyOutcome::noop(NoopReason::tieKeptLocal);
      }
    }

    if (const std::optional<QString> failure = guarded(connection_, [this] { return write(); })) {
      return park(ParkReason::constraint, *failure);
    }
    if (parkRequest_) return park(parkRequest_->reason, parkRequest_->detail);
    const ApplyOutcome outcome = *outcome_;
    if (outcome.kind() == ApplyKind::applied) recordWrite();
    if (tieResend) return outcome.withResend();
    if (outcome.kind() == ApplyKind::applied && local_ &&
        (lacks || (childrenLack && childrenFitTheBucket(db_, tx_, recordUid_)))) {
      return outcome.withResend();
    }
    return outcome;
  }

  ApplyOutcome deletion() {
    if (!local_) {
      (void)markDeletionOfUnknownRecord(connection_, recordUid_, recordType_, stampMillis_);
      return ApplyOutcome::noop(NoopReason::tombstoneOfNothing);
    }
    const qint64 version = local_->version();
    if (incomingSecs_ < version) return lost();
    if (incomingSecs_ == version) {
      if (hasUnpushedChange()) return ApplyOutcome::noop(NoopReason::tieKeptLocal);
      if (local_->deletedAt() == incomingSecs_) return ApplyOutcome::noop(NoopReason::tombstoneAlreadyApplied);
    }
    CachedStatement update = connection_.prepareCached(QStringLiteral("UPDATE ") + quotedIdentifier(table_) +
                                                       QStringLiteral(" SET deleted_at = ?, updated_at = ? WHERE uid = ?"));
    update->bind(1, incomingSecs_).bind(2, incomingSecs_).bind(3, recordUid_);
    update->run();
    notifyTableWrite(db_, connection_, table_);
    return ApplyOutcome::applied(incomingSecs_);
  }

  // The record's plain values, its references and its well-known tag; a
  // parked outcome for a name that must not reach SQL.
  std::optional<ApplyOutcome> takeValues() {
    if (const OrderedJson* refs = memberOf(row_, "$refs"); refs != nullptr && refs->is_object()) refs_ = *refs;
    wellKnown_ = textOf(memberOf(row_, "$wellKnown"));
    const std::shared_ptr<const SyncFkRegistry> registry = syncFkRegistry(db_, connection_);
    if (const auto found = registry->find(table_); found != registry->end()) fkColumns_ = found->second;
    std::set<QString> fkNames;
    for (const FkColumn& fk : fkColumns_) fkNames.insert(fk.column);
    live_ = liveColumnsOf(db_, connection_, table_);

    values_ = OrderedJson::object();
    bool unsafe = false;
    for (const auto& [key, value] : row_.items()) {
      if (key.starts_with('$') || key == "id") continue;
      const QString name = QString::fromStdString(key);
      if (fkNames.contains(name)) continue;
      if (!isSafeIdentifier(name)) unsafe = true;
      // Columns of a newer schema are dropped.
      if (!unsafe && live_->contains(name)) values_[key] = value;
    }
    if (unsafe) return park(ParkReason::malformed);
    values_["uid"] = recordUid_.toStdString();
    return std::nullopt;
  }

  std::optional<QString> incomingAmount() const { return textOf(memberOf(values_, "amount")); }

  ApplyOutcome lost() const {
    return ApplyOutcome::noop(NoopReason::lwwLost).withResend(local_->deletedAt().has_value(), local_->version());
  }

  bool hasUnpushedChange() const {
    const qint64 version = local_->version();
    if (context_.hasEchoMark && context_.hasEchoMark(recordUid_, version)) return false;
    CachedStatement queued =
        connection_.prepareCached(std::string_view("SELECT 1 FROM pending_changes WHERE record_uid = ? LIMIT 1"));
    queued->bind(1, recordUid_);
    if (queued->step()) return true;
    return version > readSyncCursor(db_, tx_, table_);
  }

  bool holdsWhatTheRecordLacks() const {
    const std::shared_ptr<const ColumnDefaults> defaults = columnDefaultsOf(db_, connection_, table_);
    for (const QString& column : *live_) {
      if (column == QLatin1String("id") || column == QLatin1String("uid")) continue;
      if (values_.contains(column.toStdString())) continue;
      if (std::any_of(fkColumns_.begin(), fkColumns_.end(), [&](const FkColumn& fk) { return fk.column == column; })) {
        continue;
      }
      const auto fallback = defaults->find(column);
      if (fallback != defaults->end() && !sameSqlValue(local_->at(column), fallback->second)) return true;
    }
    return false;
  }

  // Fills outcome_, or parkRequest_ and gives false so that nothing stays.
  bool write() {
    OrderedJson working = values_;
    relinks_.clear();
    for (const FkColumn& fk : fkColumns_) {
      if (!live_->contains(fk.column)) continue;
      const std::string name = fk.column.toStdString();
      const OrderedJson* reference = memberOf(refs_, name.c_str());
      if (reference == nullptr || reference->is_null()) {
        if (!fk.notNull) {
          working[name] = nullptr;
        } else if (!local_) {
          return parkInstead(ParkReason::missingRequiredRef, table_ + u'.' + fk.column);
        }
        continue;
      }
      switch (fk.kind) {
        case FkKind::unsupported:
          throw StateError("unreachable: syncFkRegistry rejects these");
        case FkKind::currency: {
          // A code the currencies table cannot hold names no currency.
          const std::optional<QString> code = textOf(memberOf(*reference, "code"));
          if (!code || code->isEmpty() || code->size() > kMaxCurrencyCodeLength) {
            return parkInstead(ParkReason::malformed, table_ + u'.' + fk.column);
          }
          working[name] = localIdOfCurrency(*code, *reference);
          break;
        }
        case FkKind::uid: {
          const std::optional<QString> parentUid = textOf(reference);
          if (!parentUid) return parkInstead(ParkReason::malformed, table_ + u'.' + fk.column);
          if (const std::optional<qint64> parentId = localIdOfUid(connection_, fk.parentTable, *parentUid)) {
            working[name] = *parentId;
          } else if (!isGone(connection_, *parentUid)) {
            return parkInstead(ParkReason::missingParent, fk.parentTable + u':' + *parentUid);
          } else if (fk.notNull) {
            return parkInstead(ParkReason::parentGone, fk.parentTable + u':' + *parentUid);
          } else {
            working[name] = nullptr;
            relinks_.push_back({fk.column, *parentUid});
          }
          break;
        }
      }
    }

    source_ = table_ == kTransactions ? context_.days.sourceOfTransaction(working) : DaySource::counted;
    dayEntries_ = context_.days.normalise(table_, working, source_);

    std::optional<ResolvedChildren> resolved;
    const bool bothSame =
        decisions_ && decisions_->lines == ChildDecision::same && decisions_->tags == ChildDecision::same;
    if (children_ && !bothSame) {
      WireChildren taken;
      if (!decisions_ || decisions_->lines == ChildDecision::incomingWins) taken.s = children_->s;
      if (!decisions_ || decisions_->tags == ChildDecision::incomingWins) taken.t = children_->t;
      resolved = resolveChildren(tx_, taken);
      if (resolved->missing) return parkInstead(ParkReason::missingParent, *resolved->missing);
    }

    if (!local_) {
      if (takesOverMainPortfolio()) {
        runStatement(QStringLiteral("UPDATE portfolios SET ") + assignments(working) + QStringLiteral(" WHERE id = ?"),
                     working, SqlValue(qint64{1}));
      } else {
        QString names;
        for (const auto& [key, value] : working.items()) {
          if (!names.isEmpty()) names += QStringLiteral(", ");
          names += quotedIdentifier(QString::fromStdString(key));
        }
        runStatement(QStringLiteral("INSERT INTO ") + quotedIdentifier(table_) + QStringLiteral(" (") + names +
                         QStringLiteral(") VALUES (") + internal::placeholders(working.size()) + u')',
                     working, std::nullopt);
        if (resolved) writeChildren(db_, tx_, recordUid_, incomingSecs_, *resolved);
      }
      notifyTableWrite(db_, connection_, table_);
      outcome_ = ApplyOutcome::applied(writtenStamp(working));
      return true;
    }

    OrderedJson changed = working;
    changed.erase("uid");
    if (local_->version() == incomingSecs_ && (!children_ || bothSame) && holdsAlready(changed)) {
      outcome_ = ApplyOutcome::noop(NoopReason::identical);
      return true;
    }
    if (!changed.empty()) {
      runStatement(QStringLiteral("UPDATE ") + quotedIdentifier(table_) + QStringLiteral(" SET ") +
                       assignments(changed) + QStringLiteral(" WHERE uid = ?"),
                   changed, SqlValue(recordUid_));
      notifyTableWrite(db_, connection_, table_);
    }
    if (resolved) writeChildren(db_, tx_, recordUid_, incomingSecs_, *resolved);
    outcome_ = ApplyOutcome::applied(writtenStamp(working));
    return true;
  }

  bool parkInstead(ParkReason reason, std::optional<QString> detail) {
    parkRequest_ = ParkRequest{reason, std::move(detail)};
    return false;
  }

  bool holdsAlready(const OrderedJson& columns) const {
    for (const auto& [key, value] : columns.items()) {
      if (!sameSqlValue(local_->at(QString::fromStdString(key)), sqlValueOfJson(value))) return false;
    }
    return true;
  }

  bool takesOverMainPortfolio() {
    if (table_ != kPortfolios || wellKnown_ != QLatin1String("portfolio.main")) return false;
    CachedStatement select = connection_.prepareCached(std::string_view("SELECT uid FROM portfolios WHERE id = 1"));
    return select->step() && select->row().isNull(0);
  }

  // "\"a\" = ?, \"b\" = ?" over the names of `columns`, safe and live each.
  static QString assignments(const OrderedJson& columns) {
    QString text;
    for (const auto& [key, value] : columns.items()) {
      if (!text.isEmpty()) text += QStringLiteral(", ");
      text += quotedIdentifier(QString::fromStdString(key)) + QStringLiteral(" = ?");
    }
    return text;
  }

  void runStatement(const QString& sql, const OrderedJson& values, const std::optional<SqlValue>& last) {
    CachedStatement statement = connection_.prepareCached(sql);
    int index = 1;
    for (const auto& [key, value] : values.items()) statement->bind(index++, sqlValueOfJson(value));
    if (last) statement->bind(index, *last);
    statement->run();
  }

  qint64 writtenStamp(const OrderedJson& working) const {
    const OrderedJson* updated = memberOf(working, "updated_at");
    const OrderedJson* deleted = memberOf(working, "deleted_at");
    const qint64 stamp = (updated != nullptr ? asInt(*updated) : std::nullopt).value_or(incomingSecs_);
    const std::optional<qint64> deletedAt = deleted != nullptr ? asInt(*deleted) : std::nullopt;
    return deletedAt && *deletedAt > stamp ? *deletedAt : stamp;
  }

  // The lowest currency id of the code, or a new currency from the
  // reference's name, symbol and decimals.
  qint64 localIdOfCurrency(const QString& code, const OrderedJson& reference) {
    {
      CachedStatement select =
          connection_.prepareCached(std::string_view("SELECT id FROM currencies WHERE code = ? ORDER BY id LIMIT 1"));
      select->bind(1, code);
      if (select->step()) return select->row().integer(0);
    }
    const std::optional<QString> name = textOf(memberOf(reference, "name"));
    const std::optional<QString> symbol = textOf(memberOf(reference, "symbol"));
    const OrderedJson* decimals = memberOf(reference, "decimals");
    const std::optional<qint64> places = decimals != nullptr ? jsonInteger(*decimals) : std::nullopt;
    const int decimalPlaces = places && *places >= 0 && *places <= 1000 ? static_cast<int>(*places) : 2;
    const qint64 id = addCurrencyRow(db_, tx_, code, decimalPlaces, name && !name->isEmpty() ? *name : code,
                                     symbol.value_or(QString()));
    notifyTableWrite(db_, connection_, kCurrencies);
    return id;
  }

  // The day bookkeeping and the relinks of an applied write.
  void recordWrite() {
    std::set<QString> changed;
    qint64 notTold = 0;
    for (const NormalisedColumn& entry : dayEntries_) {
      const bool differs = !local_ || local_->integerAt(entry.column) != entry.seconds;
      if (!differs) continue;
      changed.insert(entry.column);
      if (entry.kind == StoredDayKind::notTold) ++notTold;
    }
    addIncomingDatesNotTold(db_, tx_, notTold);
    context_.days.wrote(table_, recordUid_, dayEntries_, changed, source_);
    recordPendingRelinks(connection_, table_, recordUid_, relinks_);
  }

  void applyTypedMark() {
    CachedStatement select = connection_.prepareCached(std::string_view(
        "SELECT from_currency_id AS f, to_currency_id AS t, date AS d, deleted_at AS da FROM exchange_rates WHERE "
        "uid = ?"));
    select->bind(1, recordUid_);
    if (!select->step()) return;
    const ResultRow rate = select->row();
    if (rate.type(0) != SqlType::integer || rate.type(1) != SqlType::integer || rate.type(2) != SqlType::integer) {
      return;
    }
    const qint64 from = rate.integer(0);
    const qint64 to = rate.integer(1);
    const QDate day = calendarDayOfStoredSeconds(rate.integer(2), db_.computerClock());
    const bool rateDeleted = !rate.isNull(3);
    select->reset();
    if (deleted_ || rateDeleted) {
      setRateTyped(db_, tx_, from, to, day, false);
    } else if (const OrderedJson* typed = memberOf(row_, "$typed"); typed != nullptr && typed->is_boolean()) {
      setRateTyped(db_, tx_, from, to, day, typed->get<bool>());
    }
  }

  const ApplyContext& context_;
  AppDatabase& db_;
  TransactionContext& tx_;
  Connection& connection_;
  const bool deleted_;
  const QString& recordType_;
  const QString& recordUid_;
  const OrderedJson& row_;
  const qint64 stampMillis_;
  const qint64 incomingSecs_;

  QString table_;
  std::optional<LocalRow> local_;
  OrderedJson values_;
  OrderedJson refs_;
  std::optional<QString> wellKnown_;
  std::vector<FkColumn> fkColumns_;
  std::shared_ptr<const std::set<QString>> live_;
  std::optional<WireChildren> children_;
  std::optional<ChildDecisions> decisions_;

  // What the write did.
  std::optional<ApplyOutcome> outcome_;
  std::optional<ParkRequest> parkRequest_;
  std::vector<PendingReference> relinks_;
  std::vector<NormalisedColumn> dayEntries_;
  DaySource source_ = DaySource::counted;
};

}  // namespace

ApplyOutcome applyWireRow(const ApplyContext& context, TransactionContext& tx, bool deleted, const QString& recordType,
                          const QString& recordUid, const OrderedJson& row, qint64 stampMillis) {
  return Application(context, tx, deleted, recordType, recordUid, row, stampMillis).run();
}

ParkedApplyOperation parkedApplyOperation(const ApplyContext& context) {
  return [&context](TransactionContext& tx, const QString& recordType, const QString& recordUid,
                    const OrderedJson& row, qint64 stampMillis, bool deleted) {
    return applyWireRow(context, tx, deleted, recordType, recordUid, row, stampMillis);
  };
}

}  // namespace pv
