#include "import/legacy/repairs/split_sign_correction.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <unordered_map>

#include "core/legacy_amounts.h"
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/json_text.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/setting_keys.h"
#include "documents/doctor/doctor_service.h"
#include "import/legacy/legacy_json.h"
#include "import/legacy/legacy_mapping.h"
#include "import/legacy/repairs/repair_steps.h"

namespace pv {
namespace {

using Result = SplitCorrectionResult;
using Outcome = StepOutcome<SplitCorrectionResult>;

const QString kDone = QStringLiteral("done");

Decimal ruled(const Decimal& value) { return byTheImportRule(value); }

bool addsUp(const StoredSplit& stored) {
  Decimal sum;
  for (const StoredSplitLine& line : stored.lines) sum += line.amount;
  return ruled(sum) == ruled(stored.amount.abs());
}

bool linesMatch(const StoredSplit& stored, const KeptSplit& kept) {
  for (std::size_t i = 0; i < stored.lines.size(); ++i) {
    const StoredSplitLine& mine = stored.lines[i];
    const KeptSplitLine& theirs = kept.lines[i];
    const Decimal amount = ruled(mine.amount);
    if (amount != ruled(theirs.amount.abs()) && amount != ruled(theirs.amount)) return false;
    if (mine.category != theirs.category || mine.transferAccount != theirs.transferAccount ||
        mine.comment != theirs.comment) {
      return false;
    }
  }
  return true;
}

QString signPattern(const KeptSplit& kept) {
  QString pattern;
  for (const KeptSplitLine& line : kept.lines) pattern += line.amount.isNegative() ? QLatin1Char('-') : QLatin1Char('+');
  return pattern;
}

SplitVerdict left(const StoredSplit& stored, SplitLeftReason reason, bool found) {
  return SplitVerdict{stored.transactionId, SplitOutcome::left, reason, {}, true, found};
}

struct StoredRow {
  StoredSplit split;
  bool inTrash = false;
};

std::optional<QString> nameIn(const std::unordered_map<qint64, QString>& names, const ResultRow& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  const auto found = names.find(row.integer(column));
  if (found == names.end()) return std::nullopt;
  return found->second;
}

std::unordered_map<qint64, QString> namesOf(Connection& connection, std::string_view sql) {
  std::unordered_map<qint64, QString> names;
  Statement read = connection.prepare(sql);
  while (read.step()) names.emplace(read.row().integer(0), read.row().text(1));
  return names;
}

// Every split line with its transaction, grouped by transaction in
// ascending id; trashed categories, accounts and transactions included.
std::vector<StoredRow> readStored(Connection& connection, const ComputerClock& clock) {
  const auto categories = namesOf(connection, "SELECT id, name FROM categories");
  const auto accounts = namesOf(connection, "SELECT id, name FROM accounts");
  std::map<qint64, StoredRow> rows;
  Statement read = connection.prepare(
      "SELECT s.id, s.transaction_id, s.category_id, s.transfer_account_id, s.amount, s.comment, t.date, t.type, "
      "t.amount, t.comment, t.number, t.deleted_at FROM transaction_splits s JOIN transactions t ON t.id = "
      "s.transaction_id ORDER BY s.id");
  while (read.step()) {
    const ResultRow row = read.row();
    const qint64 transactionId = row.integer(1);
    auto [at, added] = rows.try_emplace(transactionId);
    StoredRow& stored = at->second;
    if (added) {
      stored.split.transactionId = transactionId;
      stored.split.date = CalendarDayConverter::fromSql(row.integer(6), clock);
      stored.split.type = static_cast<int>(row.integer(7));
      stored.split.amount = Decimal::parse(row.text(8)).value_or(Decimal());
      stored.split.comment = row.isNull(9) ? std::nullopt : std::optional<QString>(row.text(9));
      stored.split.number = row.isNull(10) ? std::nullopt : std::optional<QString>(row.text(10));
      stored.inTrash = !row.isNull(11);
    }
    stored.split.lines.push_back(StoredSplitLine{row.integer(0), Decimal::parse(row.text(4)).value_or(Decimal()),
                                                 nameIn(categories, row, 2), nameIn(accounts, row, 3),
                                                 row.isNull(5) ? QString() : row.text(5)});
  }
  std::vector<StoredRow> ordered;
  ordered.reserve(rows.size());
  for (auto& [id, row] : rows) ordered.push_back(std::move(row));
  return ordered;
}

struct Classified {
  SplitVerdict verdict;
  bool inTrash = false;
};

std::vector<Classified> classifyAll(const std::vector<StoredRow>& rows, const std::optional<KeptIndex>& index) {
  static const std::vector<KeptSplit> none;
  std::vector<Classified> all;
  all.reserve(rows.size());
  for (const StoredRow& row : rows) {
    if (!index) {
      all.push_back({classifySplit(row.split, none, true), row.inTrash});
      continue;
    }
    const StoredSplit& s = row.split;
    const auto found = index->find(splitHeaderKey(s.date, s.type, s.amount, s.comment, s.number));
    all.push_back({classifySplit(s, found == index->end() ? none : found->second), row.inTrash});
  }
  return all;
}

QString reportOf(const std::vector<Classified>& all, const QDateTime& now) {
  OrderedJson corrected = OrderedJson::array();
  OrderedJson leftOut = OrderedJson::array();
  qint64 alreadyRight = 0;
  qint64 leftInTrash = 0;
  for (const Classified& each : all) {
    const SplitVerdict& v = each.verdict;
    if (v.outcome == SplitOutcome::corrected) corrected.push_back(v.transactionId);
    if (v.outcome == SplitOutcome::alreadyRight) ++alreadyRight;
    if (v.outcome != SplitOutcome::left) continue;
    if (each.inTrash) {
      ++leftInTrash;
    } else {
      OrderedJson entry = OrderedJson::object();
      entry["id"] = v.transactionId;
      entry["reason"] = reasonName(*v.reason).toStdString();
      leftOut.push_back(std::move(entry));
    }
  }
  OrderedJson report = OrderedJson::object();
  report["v"] = 1;
  report["at"] = repairs::reportMoment(now).toStdString();
  report["corrected"] = std::move(corrected);
  report["alreadyRight"] = alreadyRight;
  report["left"] = std::move(leftOut);
  report["leftInTrash"] = leftInTrash;
  return QString::fromStdString(report.dump());
}

bool anyOutcome(const std::vector<Classified>& all, SplitOutcome outcome) {
  return std::any_of(all.begin(), all.end(), [outcome](const Classified& c) { return c.verdict.outcome == outcome; });
}

void markDone(AppDatabase& db) { db.setSetting(QString(settingKeys::kSplitSignCorrection), kDone).waitForFinished(); }

Outcome runBlocking(AppDatabase& db, const CorrectionBackup& backup, const QFuture<bool>& gate,
                    const LegacySplitSignCorrection::BeforeApply& beforeApply) {
  QString step = QStringLiteral("wait");
  try {
    if (!QFuture<bool>(gate).result()) return {Result::closed, std::nullopt};
    if (db.getSetting(QString(settingKeys::kSplitSignCorrection)).result() == kDone) {
      return {Result::nothingToDo, std::nullopt};
    }
    step = QStringLiteral("probe");
    if (db.getSetting(QString(settingKeys::kLegacyImportReaderVersion)).result().has_value()) {
      markDone(db);
      return {Result::nothingToDo, std::nullopt};
    }
    const bool anySplit =
        db.run<bool>([](Connection& c) { return c.prepare("SELECT 1 FROM transaction_splits LIMIT 1").step(); })
            .result();
    if (!anySplit) {
      markDone(db);
      return {Result::nothingToDo, std::nullopt};
    }
    const std::optional<QString> stash = db.getSetting(QString(settingKeys::kLegacyImportPayload)).result();
    if (!stash && !db.getSetting(QString(settingKeys::kLegacyImportReport)).result().has_value()) {
      markDone(db);
      return {Result::nothingToDo, std::nullopt};
    }
    if (stash && repairs::startsAfterBlanks(*stash, QLatin1Char('<'))) return {Result::notYet, std::nullopt};
    step = QStringLiteral("read");
    std::optional<KeptIndex> index;
    if (stash && repairs::startsAfterBlanks(*stash, QLatin1Char('{'))) {
      // The worker maps its own copy.
      index = QtConcurrent::run([copy = QString(stash->constData(), stash->size())] { return keptSplitsOf(copy); })
                  .result();
      if (!index) return {Result::unreadable, std::nullopt};
    }
    step = QStringLiteral("classify");
    const std::vector<Classified> first =
        classifyAll(db.run<std::vector<StoredRow>>([&db](Connection& c) { return readStored(c, db.computerClock()); })
                        .result(),
                    index);
    if (index) {
      const bool needed = std::any_of(first.begin(), first.end(), [](const Classified& c) { return c.verdict.needsExport; });
      const bool found =
          std::any_of(first.begin(), first.end(), [](const Classified& c) { return c.verdict.foundInExport; });
      if (needed && !found) return {Result::noMatch, std::nullopt};
    }
    const bool backedUp = anyOutcome(first, SplitOutcome::corrected);
    if (backedUp) {
      if (db.isClosed()) return {Result::closed, std::nullopt};
      step = QStringLiteral("backup");
      if (!backup || !backup().result()) return {Result::noBackup, std::nullopt};
    }
    if (beforeApply) beforeApply();
    step = QStringLiteral("apply");
    // Without a backup no line changes: lines that need a fix only now wait
    // for the next open, which backs up first.
    const std::optional<std::vector<Classified>> applied =
        db.transaction<std::optional<std::vector<Classified>>>(
              [&db, &index, backedUp](TransactionContext& tx) -> std::optional<std::vector<Classified>> {
            std::vector<Classified> again = classifyAll(readStored(tx.connection(), db.computerClock()), index);
            if (!backedUp && anyOutcome(again, SplitOutcome::corrected)) return std::nullopt;
            std::vector<SplitLineFix> fixes;
            for (const Classified& each : again) {
              fixes.insert(fixes.end(), each.verdict.fixes.begin(), each.verdict.fixes.end());
            }
            applySplitSignCorrection(db, std::move(fixes)).waitForFinished();
            db.setSetting(tx, QString(settingKeys::kSplitSignCorrectionReport), reportOf(again, db.clock().now()));
            db.setSetting(tx, QString(settingKeys::kSplitSignCorrection), kDone);
            return again;
          })
            .result();
    if (!applied) return {Result::notYet, std::nullopt};
    if (anyOutcome(*applied, SplitOutcome::corrected)) return {Result::corrected, std::nullopt};
    if (anyOutcome(*applied, SplitOutcome::left)) return {Result::onlyListed, std::nullopt};
    return {Result::nothingToDo, std::nullopt};
  } catch (...) {
    try {
      return {Result::failed, repairs::stepFailure(step)};
    } catch (...) {
      return {Result::failed, std::nullopt};
    }
  }
}

}  // namespace

QString reasonName(SplitLeftReason reason) {
  switch (reason) {
    case SplitLeftReason::noKeptExport: return QStringLiteral("noKeptExport");
    case SplitLeftReason::notInTheExport: return QStringLiteral("notInTheExport");
    case SplitLeftReason::lineCountDiffers: return QStringLiteral("lineCountDiffers");
    case SplitLeftReason::lineDiffers: return QStringLiteral("lineDiffers");
    case SplitLeftReason::ambiguous: return QStringLiteral("ambiguous");
    case SplitLeftReason::movesAnotherAccount: return QStringLiteral("movesAnotherAccount");
    case SplitLeftReason::doNotAddUp: return QStringLiteral("doNotAddUp");
  }
  return QStringLiteral("doNotAddUp");
}

QString splitHeaderKey(QDate date, int type, const Decimal& amount, const std::optional<QString>& comment,
                       const std::optional<QString>& number) {
  const QString null = QStringLiteral("null");
  return QStringLiteral("%1-%2-%3|%4|%5|%6|%7")
      .arg(date.year())
      .arg(date.month())
      .arg(date.day())
      .arg(type)
      .arg(ruled(amount.abs()).toString(), comment.value_or(null), number.value_or(null));
}

SplitVerdict classifySplit(const StoredSplit& stored, const std::vector<KeptSplit>& kept, bool exportMissing) {
  if (addsUp(stored)) return SplitVerdict{stored.transactionId, SplitOutcome::alreadyRight, std::nullopt, {}, false, false};
  const bool found = !kept.empty();
  if (!found) return left(stored, exportMissing ? SplitLeftReason::noKeptExport : SplitLeftReason::notInTheExport, false);
  std::vector<const KeptSplit*> candidates;
  for (const KeptSplit& each : kept) {
    if (each.lines.size() == stored.lines.size()) candidates.push_back(&each);
  }
  if (candidates.empty()) return left(stored, SplitLeftReason::lineCountDiffers, true);
  std::vector<const KeptSplit*> matches;
  for (const KeptSplit* each : candidates) {
    if (linesMatch(stored, *each)) matches.push_back(each);
  }
  if (matches.empty()) return left(stored, SplitLeftReason::lineDiffers, true);
  const QString pattern = signPattern(*matches.front());
  for (const KeptSplit* each : matches) {
    if (signPattern(*each) != pattern) return left(stored, SplitLeftReason::ambiguous, true);
  }
  const KeptSplit& match = *matches.front();
  std::vector<SplitLineFix> fixes;
  bool movesTransfer = false;
  Decimal sum;
  for (std::size_t i = 0; i < stored.lines.size(); ++i) {
    const StoredSplitLine& line = stored.lines[i];
    const Decimal corrected = match.lines[i].amount.isNegative() ? -line.amount.abs() : line.amount.abs();
    sum += corrected;
    if (corrected != line.amount) {
      fixes.push_back(SplitLineFix{line.splitId, line.amount, corrected});
      if (line.transferAccount.has_value()) movesTransfer = true;
    }
  }
  if (fixes.empty()) return SplitVerdict{stored.transactionId, SplitOutcome::alreadyRight, std::nullopt, {}, true, true};
  if (movesTransfer) return left(stored, SplitLeftReason::movesAnotherAccount, true);
  if (ruled(sum) != ruled(stored.amount.abs())) return left(stored, SplitLeftReason::doNotAddUp, true);
  return SplitVerdict{stored.transactionId, SplitOutcome::corrected, std::nullopt, std::move(fixes), true, true};
}

std::optional<KeptIndex> keptSplitsOf(const QString& stash) noexcept {
  try {
    const std::optional<LegacyDocument> document = readKeptExport(stash);
    if (!document) return std::nullopt;
    const ImportPlan plan = mapLegacyDocument(*document);
    std::unordered_map<qint64, QString> categories;
    for (const PlanCategory& category : plan.categories) categories.emplace(category.legacyId, category.name);
    std::unordered_map<qint64, QString> accounts;
    for (const PlanAccount& account : plan.accounts) accounts.emplace(account.legacyId, account.name);
    const auto nameOf = [](const std::unordered_map<qint64, QString>& names,
                           const std::optional<qint64>& id) -> std::optional<QString> {
      if (!id) return std::nullopt;
      const auto found = names.find(*id);
      return found == names.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    KeptIndex index;
    for (const PlanTransaction& transaction : plan.transactions) {
      if (transaction.splits.empty()) continue;
      KeptSplit kept;
      for (const PlanSplit& line : transaction.splits) {
        kept.lines.push_back(KeptSplitLine{line.amount, nameOf(categories, line.categoryLegacyId),
                                           nameOf(accounts, line.transferAccountLegacyId), line.comment});
      }
      index[splitHeaderKey(transaction.date, transaction.type, transaction.amount, transaction.comment,
                           transaction.number)]
          .push_back(std::move(kept));
    }
    return index;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<QString> splitReportAt(const std::optional<QString>& report) noexcept {
  try {
    return reportAt(report);
  } catch (...) {
    return std::nullopt;
  }
}

std::set<qint64> correctedSplitIds(const std::optional<QString>& report) noexcept {
  try {
    return unseenReportIds(report, std::nullopt, {"corrected"});
  } catch (...) {
    return {};
  }
}

std::set<qint64> unseenCorrectedSplitIds(const std::optional<QString>& report,
                                         const std::optional<QString>& seen) noexcept {
  try {
    return unseenReportIds(report, seen, {"corrected"});
  } catch (...) {
    return {};
  }
}

LegacySplitSignCorrection::LegacySplitSignCorrection(AppDatabase& db, CorrectionBackup backup, BeforeApply beforeApply)
    : db_(db), backup_(std::move(backup)), beforeApply_(std::move(beforeApply)) {}

QFuture<StepOutcome<SplitCorrectionResult>> LegacySplitSignCorrection::run() {
  QFuture<bool> gate;
  try {
    gate = db_.gates().waitForImportStashCleanup();
  } catch (...) {
    return QtFuture::makeReadyFuture(Outcome{Result::failed, repairs::stepFailure(QStringLiteral("wait"))});
  }
  return QtConcurrent::run(&repairs::repairsPool(),
                           [db = &db_, backup = backup_, gate, before = beforeApply_]() noexcept {
                             return runBlocking(*db, backup, gate, before);
                           });
}

}  // namespace pv
