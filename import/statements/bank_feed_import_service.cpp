#include "import/statements/bank_feed_import_service.h"

#include <QHash>
#include <QSet>

#include <exception>
#include <utility>
#include <vector>

#include "core/enums.h"
#include "database/access/lists/learned_categories.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/normalized_description.h"
#include "database/tables/transaction_splits_table.h"
#include "import/statements/csv_parser.h"
#include "import/statements/dedup_engine.h"
#include "import/statements/ofx_parser.h"
#include "import/statements/qif_parser.h"
#include "import/statements/statement_values.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// The stored rows of the account, and the transfers booked on another
// account into it, in id order; of those, the receiving side's amount,
// number and state.
std::vector<ExistingTransaction> loadExisting(AppDatabase& db, TransactionContext& tx, qint64 accountId) {
  Statement select = tx.connection().prepare(
      R"(SELECT t."id", t."date", t."amount", t."type", t."number", t."fitid", p."name", t."state", t."account_id", )"
      R"(t."transfer_state", t."transfer_amount", t."transfer_number" )"
      R"(FROM "transactions" t LEFT JOIN "payees" p ON p."id" = t."payee_id" )"
      R"(WHERE t."deleted_at" IS NULL AND (t."account_id" = ?1 OR (t."type" = 3 AND t."transfer_account_id" = ?1)) )"
      R"(ORDER BY t."id")");
  select.bind(1, accountId);
  const ComputerClock& clock = db.computerClock();
  std::vector<ExistingTransaction> rows;
  while (select.step()) {
    const ResultRow row = select.row();
    const bool incoming = row.integer(8) != accountId;
    rows.push_back(ExistingTransaction{
        .id = row.integer(0),
        .date = CalendarDayConverter::fromSql(row.integer(1), clock),
        .amount = DecimalConverter::fromSql(row.utf8(incoming && !row.isNull(10) ? 10 : 2)),
        .type = static_cast<int>(row.integer(3)),
        .number = incoming ? (row.isNull(11) ? QString() : row.text(11)) : row.text(4),
        // The other account's FITID says nothing about this one's.
        .fitid = incoming || row.isNull(5) ? QString() : row.text(5),
        .payeeName = row.isNull(6) ? QString() : row.text(6),
        .state = static_cast<int>(incoming ? (row.isNull(9) ? 0 : row.integer(9)) : row.integer(7)),
        .incoming = incoming,
    });
  }
  return rows;
}

QString transferRefused(const QString& name, const char16_t* why) {
  return u"Transfer account \"%1\" %2 \u2014 transfer ignored."_s.arg(name, QStringView(why));
}

// The live accounts by name, the lowest id first. A transfer row stays
// within its portfolio: for one, an account of another portfolio is refused
// like a missing one. Split lines may name any.
class TransferAccounts {
 public:
  TransferAccounts(AppDatabase& db, TransactionContext& tx, qint64 accountId) {
    const std::optional<qint64> portfolio = portfolioIdOfAccount(db, tx, accountId);
    Statement select = tx.connection().prepare(
        R"(SELECT "id", "name", "portfolio_id" FROM "accounts" WHERE "deleted_at" IS NULL ORDER BY "id")");
    while (select.step()) {
      const ResultRow row = select.row();
      if (accounts_.contains(row.text(1))) continue;
      const bool apart = portfolio && !row.isNull(2) && row.integer(2) != *portfolio;
      accounts_.insert(row.text(1), Entry{row.integer(0), apart});
    }
  }

  // The account of that name; for a transfer row, only one of this portfolio.
  [[nodiscard]] std::optional<qint64> idOf(const QString& name, bool forRow) const {
    const auto found = accounts_.constFind(name);
    if (found == accounts_.cend() || (forRow && found->apart)) return std::nullopt;
    return found->id;
  }
  // Why a name gives no account.
  [[nodiscard]] QString refusal(const QString& name) const {
    return transferRefused(name, accounts_.contains(name) ? u"is in another portfolio" : u"not found");
  }

 private:
  struct Entry {
    qint64 id = 0;
    bool apart = false;  // in another portfolio
  };
  QHash<QString, Entry> accounts_;
};

// A transfer into the account is booked on the named account; without one
// there is nothing to book it on, and it is a deposit.
bool isUnbookableTransferIn(const TransactionInfo& info, const TransferAccounts& accounts) {
  return isIncomingTransfer(info) && !accounts.idOf(info.transferAccount, true);
}

TransactionInfo asDeposit(TransactionInfo info) {
  info.isTransfer = false;
  info.transferAccount.clear();
  return info;
}

struct PayeeEntry {
  qint64 id = 0;
  std::optional<qint64> defaultCategoryId;
};

// One runInfos call on the worker: the snapshot, the directories and the
// counters.
class ImportRun {
 public:
  ImportRun(AppDatabase& db, TransactionContext& tx, qint64 accountId, const BankFeedRunOptions& options)
      : db_(db), tx_(tx), accountId_(accountId), options_(options), accounts_(db, tx, accountId),
        engine_(loadExisting(db, tx, accountId)) {
    for (const ExistingTransaction& row : engine_.existing()) {
      if (row.incoming) incoming_.insert(row.id);
    }
    Statement payees = tx.connection().prepare(
        R"(SELECT "id", "name", "default_category_id" FROM "payees" WHERE "deleted_at" IS NULL AND "is_active" = 1 )"
        R"(ORDER BY "id")");
    while (payees.step()) {
      const ResultRow row = payees.row();
      directory_.insert(row.text(1).toLower(),
                        PayeeEntry{row.integer(0), row.isNull(2) ? std::nullopt : std::optional(row.integer(2))});
    }
    Statement categories = tx.connection().prepare(R"(SELECT "id", "name" FROM "categories" WHERE "deleted_at" IS NULL)");
    while (categories.step()) categoryNames_.insert(categories.row().integer(0), categories.row().text(1));
  }

  void import(const TransactionInfo& given) {
    TransactionInfo info = given;
    if (isUnbookableTransferIn(info, accounts_)) {
      if (!info.transferAccount.isEmpty()) pendingWarning_ = accounts_.refusal(info.transferAccount);
      info = asDeposit(std::move(info));
    }
    const DedupResult dedup = engine_.check(info);
    if (dedup.isDuplicate) {
      pendingWarning_.reset();
      ++report.duplicatesSkipped;
      if (dedup.upgradeId) {
        const TransactionStateSides sides = incoming_.contains(*dedup.upgradeId)
                                                ? TransactionStateSides{.source = false, .transfer = true}
                                                : TransactionStateSides{};
        setTransactionState(db_, tx_, *dedup.upgradeId, TransactionState::imported, sides);
        ++report.markedImported;
      }
      return;
    }
    if (pendingWarning_) report.warnings.append(*std::exchange(pendingWarning_, std::nullopt));

    const PayeeEntry* known = info.payee.isEmpty() ? nullptr : directoryEntry(info.payee);
    if (info.category.isEmpty() && known != nullptr && known->defaultCategoryId) {
      const auto name = categoryNames_.constFind(*known->defaultCategoryId);
      if (name != categoryNames_.cend()) info.category = *name;
    }
    const QString description = normalizeDescription(info.payee);
    bool learned = false;
    if (info.category.isEmpty()) {
      std::optional<qint64> categoryId;
      if (known != nullptr) categoryId = lookupLearnedCategoryForPayee(db_, tx_, known->id);
      if (!categoryId) categoryId = lookupLearnedCategoryForDescription(db_, tx_, description);
      if (categoryId) {
        const auto name = categoryNames_.constFind(*categoryId);
        if (name != categoryNames_.cend()) {
          info.category = *name;
          learned = true;
        }
      }
    }

    const TransactionToInsert row = infoToTransaction(info);
    const std::optional<qint64> payeeId = idByName(payeeIds_, row.payeeName, &getOrCreatePayee);
    const std::optional<qint64> categoryId = idByName(categoryIds_, row.categoryName, &getOrCreateCategory);
    std::optional<qint64> transferAccountId;
    if (row.type == 3 && !row.transferAccountName.isEmpty()) transferAccountId = transferAccount(row.transferAccountName, true);

    // Money in from another account is that account's transfer into this
    // one; the statement tells the receiving side's number and state.
    const bool bookedOnOther = transferAccountId && isIncomingTransfer(info);
    const TransactionState state = fromCode<TransactionState>(row.state == 0 ? 3 : row.state);
    NewTransaction insert{.accountId = bookedOnOther ? *transferAccountId : accountId_,
                          .date = row.date,
                          .type = fromCode<TransactionType>(row.type),
                          .amount = row.amount,
                          .payeeId = payeeId,
                          .categoryId = categoryId,
                          .number = bookedOnOther ? QString() : row.number,
                          .comment = row.comment,
                          .state = bookedOnOther ? TransactionState::uncleared : state,
                          .transferAccountId = bookedOnOther ? std::optional(accountId_) : transferAccountId,
                          .transferAmount = row.transferAmount};
    if (bookedOnOther) {
      if (!row.number.isEmpty()) insert.transferNumber = row.number;
      insert.transferState = state;
    }
    if (!info.fitId.isEmpty()) {
      if (options_.persistFitidAsPlaidId) {
        insert.plaidTransactionId = info.fitId;
      } else if (!bookedOnOther) {
        insert.fitid = info.fitId;
      }
    }
    std::optional<QString> uid;
    if (options_.uidByFitid && !info.fitId.isEmpty()) {
      const auto mapped = options_.uidByFitid->find(info.fitId);
      if (mapped != options_.uidByFitid->end()) uid = mapped->second;
    }
    const qint64 transactionId = addTransaction(db_, tx_, insert, uid);

    for (const SplitToInsert& split : row.splits) {
      const std::optional<qint64> splitCategory = idByName(categoryIds_, split.categoryName, &getOrCreateCategory);
      std::optional<qint64> splitTransfer;
      if (!split.transferAccountName.isEmpty()) splitTransfer = transferAccount(split.transferAccountName, false);
      db_.transactionSplits().insert(tx_.connection(), TransactionSplitsCompanion{.transactionId = transactionId,
                                                                                  .categoryId = splitCategory,
                                                                                  .transferAccountId = splitTransfer,
                                                                                  .amount = split.amount,
                                                                                  .comment = split.comment});
    }

    if (categoryId && !learned) {
      if (payeeId) learnCategoryForPayee(db_, tx_, *payeeId, *categoryId);
      learnCategoryForDescription(db_, tx_, description, *categoryId);
    }
    ++report.added;
  }

  BankFeedImportReport report;

 private:
  using GetOrCreate = qint64 (*)(AppDatabase&, TransactionContext&, const QString&);

  const PayeeEntry* directoryEntry(const QString& payee) const {
    const auto found = directory_.constFind(payee.toLower());
    return found == directory_.cend() ? nullptr : &*found;
  }

  // Names are trimmed by the data layer; the run keeps its answers.
  std::optional<qint64> idByName(QHash<QString, qint64>& ids, const QString& name, GetOrCreate getOrCreate) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const auto found = ids.constFind(trimmed);
    if (found != ids.cend()) return *found;
    const qint64 id = getOrCreate(db_, tx_, trimmed);
    ids.insert(trimmed, id);
    return id;
  }

  std::optional<qint64> transferAccount(const QString& name, bool forRow) {
    const std::optional<qint64> id = accounts_.idOf(name, forRow);
    if (!id) report.warnings.append(accounts_.refusal(name));
    return id;
  }

  AppDatabase& db_;
  TransactionContext& tx_;
  qint64 accountId_;
  const BankFeedRunOptions& options_;
  TransferAccounts accounts_;
  DedupEngine engine_;
  QSet<qint64> incoming_;
  QHash<QString, PayeeEntry> directory_;
  QHash<qint64, QString> categoryNames_;
  QHash<QString, qint64> payeeIds_;
  QHash<QString, qint64> categoryIds_;
  std::optional<QString> pendingWarning_;
};

QStringList skipped(const QStringList& warnings) {
  QStringList lines;
  lines.reserve(warnings.size());
  for (const QString& warning : warnings) lines.append(u"Skipped: "_s + warning);
  return lines;
}

QFuture<BankFeedImportReport> importInfos(AppDatabase& db, qint64 accountId, QList<TransactionInfo> infos,
                                          BankFeedRunOptions options, QStringList parserWarnings) {
  QStringList notes = skipped(parserWarnings);
  for (const QString& cut : cutToFormLimits(infos)) notes.append(u"Shortened: "_s + cut);
  return db.transaction<BankFeedImportReport>(
      [&db, accountId, infos = std::move(infos), options = std::move(options),
       notes = std::move(notes)](TransactionContext& tx) {
        ImportRun run(db, tx, accountId, options);
        for (const TransactionInfo& info : infos) run.import(info);
        run.report.warnings.append(notes);
        return std::move(run.report);
      });
}

}  // namespace

int statusToStateCode(const QString& status) {
  const QString upper = status.toUpper();
  if (upper == u"C"_s || upper == u"*"_s) return 1;
  if (upper == u"R"_s || upper == u"X"_s) return 2;
  if (upper == u"I"_s) return 3;
  return 0;
}

TransactionToInsert infoToTransaction(const TransactionInfo& info) {
  TransactionToInsert row{.date = info.date,
                          .type = statementTypeCode(info),
                          .amount = info.amount.abs(),
                          .state = statusToStateCode(info.status),
                          .payeeName = info.payee,
                          .categoryName = info.category,
                          .number = info.checkNumber,
                          .comment = info.memo,
                          .transferAccountName = info.transferAccount,
                          .transferAmount = info.isTransfer ? std::optional(info.amount.abs()) : std::nullopt,
                          .splits = {}};
  row.splits.reserve(info.splits.size());
  // A split keeps its sign against the transaction's: a withholding of a
  // deposit is stored negative, as the split editor keeps it.
  const bool outgoing = info.amount.isNegative();
  for (const SplitItemInfo& split : info.splits) {
    row.splits.append(SplitToInsert{.amount = outgoing ? -split.amount : split.amount,
                                    .categoryName = split.category,
                                    .comment = split.memo,
                                    .transferAccountName = split.transferAccount});
  }
  return row;
}

QList<TransactionInfo> parseStatement(const QString& text, BankFeedFormat format, QChar delimiter,
                                      const CsvColumnMap& map, QifOptions options, QStringList& warnings) {
  const auto collect = [&warnings](const QString& warning) { warnings.append(warning); };
  switch (format) {
    case BankFeedFormat::qif:
      return parseQif(
          text, [&warnings](int record, const QString& warning) { warnings.append(u"record %1: "_s.arg(record) + warning); },
          options);
    case BankFeedFormat::ofx:
      return parseOfx(text, collect).allTransactions();
    case BankFeedFormat::csv:
      return parseCsv(text, delimiter, map, collect, options);
    case BankFeedFormat::unknown:
      break;
  }
  return {};
}

QFuture<BankFeedPreviewResult> BankFeedImportService::preview(qint64 accountId, const QString& text, QChar delimiter,
                                                              const CsvColumnMap& map, BankFeedFormat format,
                                                              QifOptions options) {
  BankFeedPreviewResult result;
  QList<TransactionInfo> infos;
  try {
    infos = parseStatement(text, format, delimiter, map, options, result.warnings);
  } catch (const OfxFormatException&) {
    return QtFuture::makeExceptionalFuture<BankFeedPreviewResult>(std::current_exception());
  }
  result.shortened = cutToFormLimits(infos);
  AppDatabase& db = *db_;
  return db.transaction<BankFeedPreviewResult>(
      [&db, accountId, infos = std::move(infos), result = std::move(result)](TransactionContext& tx) mutable {
        const TransferAccounts accounts(db, tx, accountId);
        DedupEngine engine(loadExisting(db, tx, accountId));
        for (const TransactionInfo& info : infos) {
          const DedupResult dedup =
              engine.check(isUnbookableTransferIn(info, accounts) ? asDeposit(info) : info);
          if (dedup.isDuplicate) {
            result.duplicates.append(DuplicateMatch{info, *dedup.matchedId});
          } else {
            result.fresh.append(info);
          }
        }
        return std::move(result);
      });
}

QFuture<BankFeedImportReport> BankFeedImportService::run(qint64 accountId, const QString& text, QChar delimiter,
                                                         const CsvColumnMap& map, BankFeedFormat format,
                                                         QifOptions options) {
  QStringList warnings;
  QList<TransactionInfo> infos;
  try {
    infos = parseStatement(text, format, delimiter, map, options, warnings);
  } catch (const OfxFormatException&) {
    return QtFuture::makeExceptionalFuture<BankFeedImportReport>(std::current_exception());
  }
  return importInfos(*db_, accountId, std::move(infos), {}, std::move(warnings));
}

QFuture<BankFeedImportReport> BankFeedImportService::runInfos(qint64 accountId, QList<TransactionInfo> infos,
                                                              BankFeedRunOptions options) {
  return importInfos(*db_, accountId, std::move(infos), std::move(options), {});
}

}  // namespace pv
