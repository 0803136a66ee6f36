// The register's batches: the reasons rows are left out, paste and move.
#include "database/access/transactions/batch_transactions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include "database/access/transactions/attachments.h"
#include "database/access/transactions/batch_edits.h"
#include "database/engine/state_error.h"
#include "register_rows.h"

namespace pv {
namespace {

using Left = std::vector<std::pair<qint64, BatchLeft>>;

// The attachments folder of a test document, copying for real.
class FolderAttachments final : public AttachmentService {
 public:
  explicit FolderAttachments(QString folder) : folder_(std::move(folder)) { QDir().mkpath(folder_); }
  [[nodiscard]] QString directory() const override { return folder_; }
  QFuture<QString> copyIn(const QString& absolutePath) override {
    const QFileInfo source(absolutePath);
    QString name = source.fileName();
    for (int n = 1; QFileInfo::exists(QDir(folder_).filePath(name)); ++n) {
      name = source.completeBaseName() + QStringLiteral(" (%1).").arg(n) + source.suffix();
    }
    if (!QFile::copy(absolutePath, QDir(folder_).filePath(name))) throw StateError("copy failed");
    return QtFuture::makeReadyFuture(name);
  }

 private:
  QString folder_;
};

class Batches : public testing::RegisterRows {
 protected:
  qint64 liveTransactions() { return count(QStringLiteral("SELECT count(*) FROM transactions WHERE deleted_at IS NULL")); }

  void attach(qint64 transactionId, const QString& storedPath) {
    exec(QStringLiteral("INSERT INTO transaction_attachments (transaction_id, file_name, stored_path, mime_type, "
                        "uid, updated_at) VALUES (?, 'Bill', ?, 'application/pdf', ?, 1)"),
         {transactionId, storedPath, QStringLiteral("att-") + storedPath});
  }

  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir files;
  FolderAttachments attachments{QDir(files.path()).filePath(QStringLiteral("attachments"))};
};

TEST_F(Batches, EveryReasonIsGivenByTheBatchThatSetsIt) {
  struct Case {
    const char* batch;
    std::function<BatchOutcome(AppDatabase&)> run;
    qint64 id;
    BatchLeft reason;
  };
  const std::vector<Case> cases{
      {"delete", [](AppDatabase& d) { return deleteTransactions(d, {kCashEntry}).result(); }, kCashEntry,
       BatchLeft::tradeCashEntry},
      {"paste", [](AppDatabase& d) { return pasteTransactions(d, {kCashEntry}, 1, nullptr).result(); }, kCashEntry,
       BatchLeft::tradeCashEntry},
      {"move", [](AppDatabase& d) { return moveTransactions(d, {kCashEntry}, 2, 1).result(); }, kCashEntry,
       BatchLeft::tradeCashEntry},
      {"states",
       [](AppDatabase& d) { return setTransactionStates(d, {-kSplitLineToBank}, TransactionState::cleared, 2).result(); },
       -kSplitLineToBank, BatchLeft::otherAccountsSplitLine},
      {"paste", [](AppDatabase& d) { return pasteTransactions(d, {-kSplitLineToBank}, 2, nullptr).result(); },
       -kSplitLineToBank, BatchLeft::otherAccountsSplitLine},
      {"categories", [](AppDatabase& d) { return changeCategories(d, {kSplit}, QStringLiteral("Rent"), 1).result(); },
       kSplit, BatchLeft::splitTransaction},
      {"payees", [](AppDatabase& d) { return changePayees(d, {kTransfer}, QStringLiteral("Shop"), 1).result(); },
       kTransfer, BatchLeft::transferHasNoPayee},
      {"paste", [](AppDatabase& d) { return pasteTransactions(d, {kTransfer}, 4, nullptr).result(); }, kTransfer,
       BatchLeft::transferNotInThisAccount},
      {"paste", [](AppDatabase& d) { return pasteTransactions(d, {kSplit}, 2, nullptr).result(); }, kSplit,
       BatchLeft::splitTransfersToTarget},
      {"move", [](AppDatabase& d) { return moveTransactions(d, {kSplit}, 2, 1).result(); }, kSplit,
       BatchLeft::splitTransfersToTarget},
      {"move", [](AppDatabase& d) { return moveTransactions(d, {kTransfer}, 2, 1).result(); }, kTransfer,
       BatchLeft::transferToItsOtherEnd},
      {"move line", [](AppDatabase& d) { return moveTransactions(d, {-kSplitLineToBank}, 1, 2).result(); },
       -kSplitLineToBank, BatchLeft::transferToItsOtherEnd},
      {"move", [](AppDatabase& d) { return moveTransactions(d, {kPlain}, 1, 1).result(); }, kPlain,
       BatchLeft::alreadyThere},
      {"move line", [](AppDatabase& d) { return moveTransactions(d, {-kSplitLineToBank}, 2, 2).result(); },
       -kSplitLineToBank, BatchLeft::alreadyThere},
      {"move", [](AppDatabase& d) { return moveTransactions(d, {kFeed}, 1, 1).result(); }, kFeed,
       BatchLeft::bankFeedRow},
      {"move", [](AppDatabase& d) { return moveTransactions(d, {kPlain}, 3, 1).result(); }, kPlain,
       BatchLeft::otherPortfolio},
      {"move line", [](AppDatabase& d) { return moveTransactions(d, {-kSplitLineToBank}, 3, 2).result(); },
       -kSplitLineToBank, BatchLeft::otherPortfolio},
      {"paste", [](AppDatabase& d) { return pasteTransactions(d, {0}, 1, nullptr).result(); }, 0, BatchLeft::gone},
      {"move", [](AppDatabase& d) { return moveTransactions(d, {kDeleted}, 2, 1).result(); }, kDeleted,
       BatchLeft::gone},
      {"move line", [](AppDatabase& d) { return moveTransactions(d, {-999}, 2, 1).result(); }, -999, BatchLeft::gone},
      {"tags", [](AppDatabase& d) { return toggleTransactionTag(d, {kDeleted}, 1, true).result(); }, kDeleted,
       BatchLeft::gone},
  };
  for (const Case& c : cases) {
    const BatchOutcome outcome = c.run(*db);
    EXPECT_EQ(outcome.left, (Left{{c.id, c.reason}})) << c.batch << " " << textFormOf(c.reason).toStdString();
    EXPECT_TRUE(outcome.changed.empty() && outcome.unchanged.empty() && !outcome.undo) << c.batch;
  }
  EXPECT_EQ(liveTransactions(), 5) << "nothing was written";
  EXPECT_EQ(textFormOf(BatchLeft::splitTransfersToTarget), QStringLiteral("BatchLeft.splitTransfersToTarget"));
}

TEST_F(Batches, PasteCopiesRowsWithTheirLinesAndTagsOnce) {
  const BatchOutcome outcome = pasteTransactions(*db, {kPlain, kSplit, kPlain, kFeed}, 4, nullptr).result();
  EXPECT_EQ(outcome.changed, (std::vector<qint64>{kPlain, kSplit, kFeed}));
  ASSERT_EQ(outcome.created.size(), 3U);
  const qint64 plainCopy = outcome.created[0];
  EXPECT_EQ(text(QStringLiteral("SELECT account_id || '|' || amount || '|' || state || '|' || payee_id || '|' || "
                                "category_id || '|' || number || '|' || comment || '|' || ifnull(fitid, '-') || '|' || "
                                "ifnull(transfer_number, '-') FROM transactions WHERE id = ?"),
                 {plainCopy}),
            QStringLiteral("4|5|1|1|1|N1|lunch|-|-"))
      << "a reconciled row is pasted cleared";
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM transaction_tags WHERE transaction_id = ?"), {plainCopy}), 2);
  EXPECT_EQ(text(QStringLiteral("SELECT group_concat(ifnull(transfer_account_id, '-') || ':' || amount, ',') FROM "
                                "(SELECT * FROM transaction_splits WHERE transaction_id = ? ORDER BY id)"),
                 {outcome.created[1]}),
            QStringLiteral("-:20,2:10"));
  EXPECT_EQ(integer(QStringLiteral("SELECT state FROM transactions WHERE id = ?"), {outcome.created[2]}), 3)
      << "an imported row stays imported";
  EXPECT_NE(text(QStringLiteral("SELECT uid FROM transactions WHERE id = ?"), {plainCopy}), QStringLiteral("t10"));

  ASSERT_TRUE(outcome.undo);
  EXPECT_EQ(outcome.undo().result(), 0);
  EXPECT_EQ(liveTransactions(), 5);
  EXPECT_FALSE(pasteTransactions(*db, {}, 4, nullptr).result().undo) << "an empty selection has no undo";
}

TEST_F(Batches, PastedTransferRunsBetweenTheSameAccounts) {
  const BatchOutcome outcome = pasteTransactions(*db, {kTransfer}, 2, nullptr).result();
  ASSERT_EQ(outcome.created.size(), 1U);
  EXPECT_EQ(sides(outcome.created[0]), QStringLiteral("1|2|1|1")) << "both reconciled sides become cleared";
  EXPECT_EQ(text(QStringLiteral("SELECT transfer_amount || '|' || transfer_number FROM transactions WHERE id = ?"),
                 {outcome.created[0]}),
            QStringLiteral("10|T7"));
}

TEST_F(Batches, PasteCopiesOnlyAttachmentFilesThatLieInTheFolder) {
  writeFile(QDir(attachments.directory()).filePath(QStringLiteral("bill.pdf")), "bill");
  // A stored name from another computer that climbs out of the folder.
  writeFile(QDir(files.path()).filePath(QStringLiteral("secret")), "secret");
  attach(kPlain, QStringLiteral("bill.pdf"));
  attach(kPlain, QStringLiteral("missing.pdf"));
  attach(kPlain, QStringLiteral("../secret"));

  const BatchOutcome outcome = pasteTransactions(*db, {kPlain}, 1, &attachments).result();
  ASSERT_EQ(outcome.created.size(), 1U);
  EXPECT_EQ(text(QStringLiteral("SELECT group_concat(stored_path || ':' || file_name || ':' || mime_type) FROM "
                                "transaction_attachments WHERE transaction_id = ?"),
                 {outcome.created[0]}),
            QStringLiteral("bill (1).pdf:Bill:application/pdf"));
  EXPECT_TRUE(QFileInfo::exists(QDir(attachments.directory()).filePath(QStringLiteral("bill (1).pdf"))));
  EXPECT_EQ(QDir(attachments.directory()).entryList(QDir::Files).size(), 2);
}

TEST_F(Batches, FailedPasteLeavesNoRowsAndNoCopiedFiles) {
  writeFile(QDir(attachments.directory()).filePath(QStringLiteral("bill.pdf")), "bill");
  attach(kPlain, QStringLiteral("bill.pdf"));
  // A transfer across portfolios, which the row insert refuses.
  row(16, 1, 3, "1", 0, "transfer_account_id = 3, transfer_amount = '1'");
  const qint64 attachmentRows = count(QStringLiteral("SELECT count(*) FROM transaction_attachments"));

  EXPECT_THROW(pasteTransactions(*db, {kPlain, 16}, 1, &attachments).waitForFinished(), StateError);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM transactions")), 7);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM transaction_attachments")), attachmentRows);
  EXPECT_EQ(QDir(attachments.directory()).entryList(QDir::Files), QStringList{QStringLiteral("bill.pdf")});
}

TEST_F(Batches, MoveChangesTheSideTheRegisterShows) {
  const BatchOutcome fromBank = moveTransactions(*db, {kTransfer}, 4, 2).result();
  EXPECT_EQ(fromBank.changed, std::vector<qint64>{kTransfer});
  EXPECT_EQ(sides(kTransfer), QStringLiteral("1|4|2|2"));
  EXPECT_EQ(fromBank.undo().result(), 0);
  EXPECT_EQ(sides(kTransfer), QStringLiteral("1|2|2|2"));

  (void)moveTransactions(*db, {kTransfer}, 4, 1).result();
  EXPECT_EQ(sides(kTransfer), QStringLiteral("4|2|2|2"));
}

TEST_F(Batches, MoveRewritesASplitLineShownFromAnotherAccount) {
  const BatchOutcome outcome = moveTransactions(*db, {-kSplitLineToBank}, 4, 2).result();
  EXPECT_EQ(outcome.changed, std::vector<qint64>{-kSplitLineToBank});
  const QString lines = QStringLiteral(
      "SELECT group_concat(ifnull(transfer_account_id, '-') || ':' || comment, ',') FROM "
      "(SELECT * FROM transaction_splits WHERE transaction_id = 12 ORDER BY id)");
  EXPECT_EQ(text(lines), QStringLiteral("-:food,4:to bank"));
  EXPECT_EQ(outcome.undo().result(), 0);
  EXPECT_EQ(text(lines), QStringLiteral("-:food,2:to bank"));
}

TEST_F(Batches, MoveUndoPutsBackOnlyRowsStillWhereTheBatchLeftThem) {
  row(16, 1, 2, "3", 0);
  const BatchOutcome outcome = moveTransactions(*db, {kPlain, 16}, 2, 1).result();
  EXPECT_EQ(outcome.changed, (std::vector<qint64>{kPlain, 16}));
  (void)moveTransactions(*db, {16}, 4, 2).result();
  EXPECT_EQ(outcome.undo().result(), 1);
  EXPECT_EQ(sides(kPlain), QStringLiteral("1|-|2|-"));
  EXPECT_EQ(sides(16), QStringLiteral("4|-|0|-"));
}

}  // namespace
}  // namespace pv
