// The one writer of statement and feed transactions into a ledger account:
// previews and imports a statement text, and imports transactions from any
// source, leaving out those the account already holds. Widget-free. Texts
// are parsed on the calling thread; the futures finish on the document's
// database worker thread.
#pragma once

#include <QChar>
#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

#include "core/decimal.h"
#include "import/statements/csv_column_map.h"
#include "import/statements/transaction_info.h"

namespace pv {

class AppDatabase;

struct DuplicateMatch {
  TransactionInfo info;
  qint64 existingId = 0;

  friend bool operator==(const DuplicateMatch&, const DuplicateMatch&) = default;
};

struct BankFeedPreviewResult {
  QList<TransactionInfo> fresh;  // what an import would add, in statement order
  QList<DuplicateMatch> duplicates;
  QStringList warnings;   // the parser's, without "Skipped: "
  QStringList shortened;  // the transactions whose texts were cut to the form's limits

  friend bool operator==(const BankFeedPreviewResult&, const BankFeedPreviewResult&) = default;
};

struct BankFeedImportReport {
  int added = 0;
  int duplicatesSkipped = 0;
  int markedImported = 0;  // stored rows set to imported
  QStringList warnings;

  friend bool operator==(const BankFeedImportReport&, const BankFeedImportReport&) = default;
};

struct SplitToInsert {
  Decimal amount;  // in the transaction's direction; negative against it
  QString categoryName;
  QString comment;
  QString transferAccountName;

  friend bool operator==(const SplitToInsert&, const SplitToInsert&) = default;
};

// The row-to-be of one statement transaction.
struct TransactionToInsert {
  QDate date;
  int type = 1;  // 1 deposit, 2 withdrawal, 3 transfer
  Decimal amount;  // in the transaction's direction; negative against it
  int state = 0;   // 0 uncleared, 1 cleared, 2 reconciled, 3 imported
  QString payeeName;
  QString categoryName;
  QString number;
  QString comment;
  QString transferAccountName;
  std::optional<Decimal> transferAmount;  // transfers only
  QList<SplitToInsert> splits;

  friend bool operator==(const TransactionToInsert&, const TransactionToInsert&) = default;
};

// After upper-casing, untrimmed: "C" and "*" cleared (1), "R" and "X"
// reconciled (2), "I" imported (3), anything else uncleared (0).
[[nodiscard]] int statusToStateCode(const QString& status);
// Magnitudes throughout; the type by statementTypeCode.
[[nodiscard]] TransactionToInsert infoToTransaction(const TransactionInfo& info);

// Warnings that name their row or record: CSV texts carry "row N: " and
// OFX texts their place already, QIF ones get "record N: ". Throws
// OfxFormatException for an OFX text that cannot be read at all; unknown
// gives nothing.
[[nodiscard]] QList<TransactionInfo> parseStatement(const QString& text, BankFeedFormat format, QChar delimiter,
                                                    const CsvColumnMap& map, QifOptions options,
                                                    QStringList& warnings);

struct BankFeedRunOptions {
  // FITIDs go to plaid_transaction_id instead of fitid.
  bool persistFitidAsPlaidId = false;
  // Row uids for FITIDs; a FITID not in the map gets a fresh uid.
  std::optional<std::map<QString, QString>> uidByFitid{};
};

class BankFeedImportService {
 public:
  explicit BankFeedImportService(AppDatabase& db) : db_(&db) {}

  // Writes nothing.
  [[nodiscard]] QFuture<BankFeedPreviewResult> preview(qint64 accountId, const QString& text, QChar delimiter,
                                                       const CsvColumnMap& map, BankFeedFormat format,
                                                       QifOptions options);
  // runInfos of the parsed transactions; the parser's warnings follow the
  // import's own, each after "Skipped: ". A text that cannot be read at all
  // fails the future with OfxFormatException before the document is read.
  [[nodiscard]] QFuture<BankFeedImportReport> run(qint64 accountId, const QString& text, QChar delimiter,
                                                  const CsvColumnMap& map, BankFeedFormat format, QifOptions options);
  // One task in one transaction: every row and state mark lands, or, on a
  // failure, none and the future fails. A transfer into the account (a
  // positive amount) is booked on the named account, with this one as its
  // transfer account; without the named account it becomes a deposit. A
  // transfer row names no account of another portfolio: such a name is
  // warned about like a missing one.
  [[nodiscard]] QFuture<BankFeedImportReport> runInfos(qint64 accountId, QList<TransactionInfo> infos,
                                                       BankFeedRunOptions options = {});

 private:
  AppDatabase* db_;
};

}  // namespace pv
