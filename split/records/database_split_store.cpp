#include "split/records/database_split_store.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/future_watch.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/split_records_table.h"
#include "split/records/split_json.h"
#include "split/records/split_moment_text.h"

namespace pv {

namespace {

Q_LOGGING_CATEGORY(lcSplitStore, "pv.split.store")

const QString kPerson = QStringLiteral("person");
const QString kExpense = QStringLiteral("expense");
const QString kSettlement = QStringLiteral("settlement");
const QString kGroupMeta = QStringLiteral("group_meta");

std::optional<SplitMoment> momentOf(const std::optional<StoredMoment>& stored) {
  if (!stored) return std::nullopt;
  return SplitMoment(stored->seconds() * 1'000'000);
}

void decodeRow(const SplitRecord& row, SplitRecordsContent& content) {
  if (row.kind != kPerson && row.kind != kExpense && row.kind != kSettlement && row.kind != kGroupMeta) return;
  const OrderedJson json = parseOrderedJson(row.payloadJson.toStdString());
  if (json.is_discarded() || !json.is_object()) throw SplitRecordError("payload_json", "must be a JSON object");
  if (row.kind == kPerson) {
    content.people.insert_or_assign(row.uid, SplitJson::personFromJson(row.uid, momentOf(row.deletedAt), json));
  } else if (row.kind == kExpense) {
    // Keyed by the row: the payload's own uid may differ.
    content.expenses.insert_or_assign(row.uid, SplitJson::expenseFromJson(json));
  } else if (row.kind == kSettlement) {
    content.settlements.push_back(SplitJson::settlementFromJson(json));
  } else if (const std::optional<SplitGroupLink> link = SplitJson::groupLinkFromJson(json)) {
    content.groupIds.insert_or_assign(link->expenseUid, link->groupId);
  }
}

// Memory as a failed write found it: the error passes on to the caller.
[[noreturn]] void failWrite(const QFuture<void>& ended) {
  if (const std::exception_ptr failure = failureOf(ended)) std::rethrow_exception(failure);
  throw Error("the split record write did not finish");
}

}  // namespace

SplitRecordsContent decodeSplitRecords(const std::vector<SplitRecord>& rows) {
  SplitRecordsContent content;
  for (const SplitRecord& row : rows) {
    // One undecodable row must not lock every other record away.
    try {
      decodeRow(row, content);
    } catch (const std::exception& error) {
      ++content.skippedRows;
      qCWarning(lcSplitStore).noquote() << QStringLiteral("skipped split record %1 (%2): %3")
                                               .arg(row.id)
                                               .arg(row.kind, QString::fromUtf8(error.what()));
    }
  }
  return content;
}

DatabaseSplitStore::DatabaseSplitStore(std::shared_ptr<AppDatabase> db, SplitRecordsContent content)
    : db_(std::move(db)), content_(std::move(content)) {}

DatabaseSplitStore::~DatabaseSplitStore() = default;

QFuture<std::shared_ptr<DatabaseSplitStore>> DatabaseSplitStore::load(std::shared_ptr<AppDatabase> db) {
  AppDatabase* const raw = db.get();
  QFuture<SplitRecordsContent> read = raw->run<SplitRecordsContent>([raw](Connection& connection) {
    const SplitRecordsTable& table = raw->splitRecords();
    Statement select = connection.prepare(QStringLiteral("SELECT * FROM split_records"));
    std::vector<SplitRecord> rows;
    int unmapped = 0;
    while (select.step()) {
      try {
        rows.push_back(table.map(select.row()));
      } catch (const std::exception& error) {
        ++unmapped;
        qCWarning(lcSplitStore).noquote() << QStringLiteral("skipped a split record row: ") +
                                                 QString::fromUtf8(error.what());
      }
    }
    SplitRecordsContent content = decodeSplitRecords(rows);
    content.skippedRows += unmapped;
    return content;
  });
  // Made on the UI thread, so that the last hold of the database never
  // goes on its own worker.
  return continueOn(read, [db = std::move(db)](const QFuture<SplitRecordsContent>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) std::rethrow_exception(failure);
    if (!holdsValue(ended)) throw Error("the split records could not be read");
    return std::make_shared<DatabaseSplitStore>(db, ended.result());
  });
}

std::vector<SplitPerson> DatabaseSplitStore::people() const {
  std::vector<SplitPerson> live;
  for (const auto& [uid, person] : content_.people) {
    if (!person.deletedAt) live.push_back(person);
  }
  std::stable_sort(live.begin(), live.end(), [](const SplitPerson& a, const SplitPerson& b) {
    return a.name.toLower() < b.name.toLower();
  });
  return live;
}

std::vector<SplitExpense> DatabaseSplitStore::expenses() const {
  std::vector<SplitExpense> live;
  for (const auto& [uid, expense] : content_.expenses) {
    if (!expense.deletedAt) live.push_back(expense);
  }
  // An undated expense counts as the first moment of year 0.
  constexpr qint64 kYearZero = -62'167'219'200'000'000;
  const auto when = [](const SplitExpense& expense) {
    return expense.occurredAt ? expense.occurredAt->micros() : kYearZero;
  };
  std::stable_sort(live.begin(), live.end(),
                   [&when](const SplitExpense& a, const SplitExpense& b) { return when(a) > when(b); });
  return live;
}

std::vector<Settlement> DatabaseSplitStore::settlements() const {
  std::vector<Settlement> live;
  for (const Settlement& settlement : content_.settlements) {
    if (!settlement.deletedAt) live.push_back(settlement);
  }
  return live;
}

QFuture<void> DatabaseSplitStore::saveExpense(const SplitExpense& expense) {
  std::optional<SplitExpense> before;
  if (const auto found = content_.expenses.find(expense.uid); found != content_.expenses.end()) before = found->second;
  content_.expenses.insert_or_assign(expense.uid, expense);
  return commit(kExpense, expense.uid, SplitJson::expenseToJson(expense), false, [this, uid = expense.uid, before] {
    if (before) {
      content_.expenses.insert_or_assign(uid, *before);
    } else {
      content_.expenses.erase(uid);
    }
  });
}

QFuture<SplitPerson> DatabaseSplitStore::addPerson(const QString& name) {
  SplitPerson person;
  person.uid = newUid();
  person.name = name.trimmed();
  content_.people.insert_or_assign(person.uid, person);
  QFuture<void> written = commit(kPerson, person.uid, SplitJson::personToJson(person), false,
                                 [this, uid = person.uid] { content_.people.erase(uid); });
  return thenOn(QCoreApplication::instance(), written, [person] { return person; });
}

QFuture<void> DatabaseSplitStore::addSettlement(const Settlement& settlement) {
  content_.settlements.push_back(settlement);
  return commit(kSettlement, settlement.uid, SplitJson::settlementToJson(settlement), false, [this, uid = settlement.uid] {
    // Operations are not serialised: the last entry of that uid is this one.
    const auto last = std::find_if(content_.settlements.rbegin(), content_.settlements.rend(),
                                   [&uid](const Settlement& entry) { return entry.uid == uid; });
    if (last != content_.settlements.rend()) content_.settlements.erase(std::next(last).base());
  });
}

QFuture<void> DatabaseSplitStore::deleteExpense(const QString& uid) {
  const auto found = content_.expenses.find(uid);
  if (found == content_.expenses.end()) return QtFuture::makeReadyFuture();
  const SplitExpense before = found->second;
  // Through the stored form, as another device would read it back.
  OrderedJson json = SplitJson::expenseToJson(before);
  json["deletedAt"] = splitMomentText(SplitMoment::now()).toStdString();
  const SplitExpense deleted = SplitJson::expenseFromJson(json);
  found->second = deleted;
  return commit(kExpense, uid, SplitJson::expenseToJson(deleted), true,
                [this, uid, before] { content_.expenses.insert_or_assign(uid, before); });
}

QFuture<QString> DatabaseSplitStore::shareGroupId(const QString& expenseUid) {
  if (const auto found = content_.groupIds.find(expenseUid); found != content_.groupIds.end() && !found->second.isEmpty()) {
    return QtFuture::makeReadyFuture(found->second);
  }
  const QString groupId = newUid();
  content_.groupIds.insert_or_assign(expenseUid, groupId);
  QFuture<void> written =
      commit(kGroupMeta, QStringLiteral("group_meta:") + expenseUid,
             SplitJson::groupLinkToJson({.groupId = groupId, .expenseUid = expenseUid}), false, [] {}, false);
  return thenOn(QCoreApplication::instance(), written, [groupId] { return groupId; });
}

QFuture<void> DatabaseSplitStore::commit(const QString& kind, const QString& uid, const OrderedJson& payload,
                                         bool deleting, std::function<void()> restore, bool notify) {
  AppDatabase* const db = db_.get();
  const QString text = QString::fromStdString(dumpJson(payload, -1, JsonBadUtf8::Replace));
  QFuture<void> written = db->transaction<void>([db, kind, uid, text, deleting](TransactionContext& tx) {
    const SplitRecordsTable& table = db->splitRecords();
    db->writeStamped(
        tx, table,
        [&](const QDateTime& stamp) {
          const StoredMoment moment(stamp);
          const std::optional<StoredMoment> deletedAt = deleting ? std::optional(moment) : std::nullopt;
          Statement select = tx.connection().prepare(QStringLiteral("SELECT id FROM split_records WHERE uid = ?"));
          select.bind(1, uid);
          if (!select.step()) {
            (void)table.insert(tx.connection(),
                               SplitRecordsCompanion::insert(uid, kind, text, {.updatedAt = std::optional(moment),
                                                                               .deletedAt = deletedAt}));
            return;
          }
          const qint64 id = select.row().integer(0);
          (void)table.update(tx.connection(),
                             {.payloadJson = text, .updatedAt = std::optional(moment), .deletedAt = deletedAt},
                             u"id = ?", {id});
        },
        StampedRows{.uids = {uid}});
  });
  std::weak_ptr<DatabaseSplitStore> self = weak_from_this();
  return continueOn(written, [self, restore = std::move(restore), notify](const QFuture<void>& ended) {
    const std::shared_ptr<DatabaseSplitStore> store = self.lock();
    if (!holdsValue(ended)) {
      if (store) restore();
      failWrite(ended);
    }
    if (store && notify) store->notifyListeners();
  });
}

}  // namespace pv
