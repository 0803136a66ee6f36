#include "documents/doctor/document_audit.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

#include "documents/doctor/document_snapshot.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1711880130);
constexpr StoredMoment kTrashed(1700000000);

std::string idsText(const std::set<qint64>& ids) {
  std::string text;
  for (const qint64 id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

// One line per finding: code, severity, repair, then the message.
std::string describe(const AuditFinding& f) {
  static const char* const severities[] = {"corrupt", "inconsistent", "hygiene"};
  std::string repair = "-";
  if (f.repair) {
    if (const auto* del = std::get_if<DeleteRows>(&*f.repair)) repair = "delete " + idsText(del->ids);
    if (const auto* nul = std::get_if<NullifyColumn>(&*f.repair)) {
      repair = "null " + nul->column.toStdString() + " " + idsText(nul->ids);
    }
  }
  return f.code.toStdString() + " " + severities[static_cast<int>(f.severity)] + " " + repair + " | " +
         f.message.toStdString() + (f.formulaOffer ? " +offer" : "");
}

std::vector<std::string> audit(const DocumentSnapshot& snapshot, const NumberMarks& marks = {}) {
  std::vector<std::string> lines;
  for (const AuditFinding& f : auditDocument(snapshot, kNow, marks).findings) lines.push_back(describe(f));
  return lines;
}

// A withdrawal of 1.
Transaction auditTransaction(qint64 id, qint64 accountId = 1) {
  Transaction t;
  t.id = id;
  t.accountId = accountId;
  t.type = 2;
  t.amount = 1;
  return t;
}

TransactionSplit split(qint64 id, qint64 transactionId) {
  TransactionSplit s;
  s.id = id;
  s.transactionId = transactionId;
  s.amount = 1;
  return s;
}

TransactionAttachment attachment(qint64 id, std::optional<qint64> transactionId, const QString& storedPath,
                                 std::optional<StoredMoment> deletedAt = std::nullopt) {
  TransactionAttachment a;
  a.id = id;
  a.transactionId = transactionId;
  a.storedPath = storedPath;
  a.deletedAt = deletedAt;
  return a;
}

ScheduledTransaction auditSchedule(qint64 id, qint64 accountId, Decimal amount = 0, QString comment = {}) {
  ScheduledTransaction s;
  s.id = id;
  s.portfolioId = 1;
  s.accountId = accountId;
  s.amount = std::move(amount);
  s.comment = std::move(comment);
  s.nextDate = kNow.date();
  return s;
}

// Account 1 "Checking" in currency 1 ($), live transaction 10 and
// trashed transaction 11, category 1, payee 1, tag 1, schedule 1.
DocumentSnapshot document() {
  DocumentSnapshot s;
  Account checking;
  checking.id = 1;
  checking.name = u"Checking"_s;
  checking.currencyId = 1;
  s.accounts = {checking};
  Transaction trashed = auditTransaction(11);
  trashed.deletedAt = kTrashed;
  s.transactions = {auditTransaction(10), trashed};
  Category food;
  food.id = 1;
  s.categories = {food};
  Payee shop;
  shop.id = 1;
  s.payees = {shop};
  Tag trip;
  trip.id = 1;
  s.tags = {trip};
  Currency dollar;
  dollar.id = 1;
  dollar.code = u"USD"_s;
  dollar.symbol = u"$"_s;
  dollar.decimalPlaces = 2;
  s.currencies = {dollar};
  s.schedules = {auditSchedule(1, 1, 120, u"Rent"_s)};
  return s;
}

TEST(DocumentAudit, ASoundDocumentOrAnEmptyOneIsClean) {
  EXPECT_TRUE(auditDocument(DocumentSnapshot{}, kNow, {}).isClean());
  DocumentSnapshot sound = document();
  sound.splits = {split(1, 10), split(2, 11)};  // a trashed transaction still exists
  sound.transactionTags = {TransactionTag{.id = 1, .transactionId = 11, .tagId = 1}};
  sound.attachments = {attachment(1, 10, u"a.pdf"_s), attachment(2, std::nullopt, u"b.pdf"_s)};
  sound.attachmentFileNames = {u"a.pdf"_s, u"b.pdf"_s};
  sound.transactions[0].categoryId = 1;
  sound.transactions[0].payeeId = 1;
  Account savings = sound.accounts[0];
  savings.id = 2;
  sound.accounts.push_back(savings);
  Transaction transfer = auditTransaction(12);
  transfer.type = 3;
  transfer.transferAccountId = 2;
  sound.transactions.push_back(transfer);
  EXPECT_THAT(audit(sound), IsEmpty());
}

TEST(DocumentAudit, ReferentialChecksCountDistinctRowsAndOfferTheirRepairs) {
  struct DocumentAuditCase {
    const char* name;
    std::function<void(DocumentSnapshot&)> damage;
    std::vector<std::string> expected;
  };
  const DocumentAuditCase cases[] = {
      {"three orphan splits of one purged transaction",
       [](DocumentSnapshot& s) {
         s.splits = {split(1, 99), split(2, 99), split(3, 99), split(4, 11)};
       },
       {"orphan.splits corrupt delete 1,2,3 | 3 split line(s) reference a transaction that no longer exists."}},
      {"tag links to a gone tag or a gone transaction",
       [](DocumentSnapshot& s) {
         s.transactionTags = {TransactionTag{.id = 1, .transactionId = 10, .tagId = 5},
                              TransactionTag{.id = 2, .transactionId = 98, .tagId = 1},
                              TransactionTag{.id = 3, .transactionId = 10, .tagId = 1}};
       },
       {"orphan.tagLinks corrupt delete 1,2 | 2 tag assignment(s) reference a missing transaction or tag."}},
      {"attachment rows, stray and missing files",
       [](DocumentSnapshot& s) {
         s.attachments = {attachment(1, 99, u"gone.pdf"_s, kTrashed),  // trashed, transaction purged
                          attachment(2, 10, u"live.pdf"_s),           attachment(3, 10, u"shared.pdf"_s, kTrashed),
                          attachment(4, 10, u"shared.pdf"_s),         attachment(5, 10, u"trashed.pdf"_s, kTrashed),
                          attachment(6, 10, u"Missing.pdf"_s),        attachment(7, 10, u"notthere.pdf"_s, kTrashed)};
         s.attachmentFileNames = {u"live.pdf"_s, u"shared.pdf"_s, u"trashed.pdf"_s, u"missing.pdf"_s};
       },
       {"orphan.attachments.row corrupt delete 1 | 1 attachment(s) reference a transaction that no longer exists.",
        "orphan.attachments.strayFile hygiene - | 2 file(s) in the attachments folder are not referenced by any "
        "attachment \u2014 safe to delete, but left for a manual decision.",
        "orphan.attachments.missingFile inconsistent - | 1 attachment(s) point to a file that no longer exists in "
        "the document's attachments folder."}},
      {"categories gone from transactions, splits and schedules",
       [](DocumentSnapshot& s) {
         s.transactions[0].categoryId = 7;
         s.transactions[1].categoryId = 1;
         s.splits = {split(4, 10), split(5, 10)};
         s.transactions[0].amount = 2;
         s.splits[0].categoryId = 7;
         s.splits[1].categoryId = 1;
         s.schedules[0].categoryId = 8;
       },
       {"dangling.category.transactions corrupt null categoryId 10 | 1 transaction(s) reference a category that "
        "no longer exists.",
        "dangling.category.splits corrupt null categoryId 4 | 1 split line(s) reference a category that no longer "
        "exists.",
        "dangling.category.scheduled corrupt null categoryId 1 | 1 scheduled transaction(s) reference a category "
        "that no longer exists."}},
      {"payees gone from transactions and schedules",
       [](DocumentSnapshot& s) {
         s.transactions[0].payeeId = 3;
         s.transactions[1].payeeId = 3;
         s.schedules[0].payeeId = 3;
       },
       {"dangling.payee.transactions corrupt null payeeId 10,11 | 2 transaction(s) reference a payee that no "
        "longer exists.",
        "dangling.payee.scheduled corrupt null payeeId 1 | 1 scheduled transaction(s) reference a payee that no "
        "longer exists."}},
      {"accounts gone, a schedule missing both counted once",
       [](DocumentSnapshot& s) {
         s.transactions[0].accountId = 4;
         s.transactions[1].type = 3;
         s.transactions[1].transferAccountId = 4;
         s.splits = {split(1, 10)};
         s.splits[0].transferAccountId = 4;
         s.schedules[0].accountId = 4;
         s.schedules[0].transferAccountId = 5;
         s.schedules.push_back(auditSchedule(2, 1));
         s.schedules[1].transferAccountId = 5;
       },
       {"dangling.account.transactions corrupt - | 1 transaction(s) belong to an account that no longer exists.",
        "dangling.account.transferTransactions corrupt - | 1 transfer(s) point to a destination account that no "
        "longer exists.",
        "dangling.account.splits corrupt - | 1 split line(s) transfer into an account that no longer exists.",
        "dangling.account.scheduled corrupt - | 2 scheduled transaction(s) reference an account that no longer "
        "exists."}},
  };
  for (const DocumentAuditCase& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSnapshot s = document();
    c.damage(s);
    EXPECT_THAT(audit(s), ElementsAreArray(c.expected));
  }
}

TEST(DocumentAudit, ChecksRunInTheirFixedOrder) {
  DocumentSnapshot s = document();
  s.schedules[0].payeeId = 9;
  s.transactions[0].categoryId = 9;
  s.attachments = {attachment(1, 10, u"a.pdf"_s)};
  s.transactionTags = {TransactionTag{.id = 1, .transactionId = 10, .tagId = 9}};
  s.splits = {split(1, 99)};
  s.heldLines = {HeldLineSchedule{1, ScheduleLinesIssue::doNotTotal, {}}};
  s.unworkableFormulas = {UnworkableFormula{1, std::nullopt, std::nullopt}};
  std::vector<std::string> codes;
  for (const AuditFinding& f : auditDocument(s, kNow, {}).findings) codes.push_back(f.code.toStdString());
  EXPECT_THAT(codes, ElementsAre("orphan.splits", "orphan.tagLinks", "orphan.attachments.missingFile",
                                 "dangling.category.transactions", "dangling.payee.scheduled",
                                 "schedule.formula_unworkable", "schedule.lines_held"));
}

// One pass reads every table: a reference must be looked up in its own
// table (payee 2 and category 5 are gone although category 2 and payee 5
// exist), and the findings must not depend on how the ids are laid out or
// in which order the split lines come.
TEST(DocumentAudit, FindingsKeepToTheirTableWhateverTheIdsAndTheirOrder) {
  struct Layout {
    const char* name;
    std::vector<qint64> ids;  // of the four transactions, in row order
    bool linesInOrder;
  };
  const Layout layouts[] = {
      {"one by one from 1", {1, 2, 3, 4}, true},
      {"with gaps", {2, 5, 6, 9}, false},
      {"far apart", {10, 1'000'000, 5'000'000'000, 9'000'000'000'000}, true},
      {"out of order", {7, 3, 9, 1}, false},
      {"far apart and out of order", {900'000'000, 5, 70'000'000'000, 12}, false},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    DocumentSnapshot s = document();
    Category other;
    other.id = 2;
    s.categories.push_back(other);
    Payee gone;
    gone.id = 5;
    s.payees.push_back(gone);
    const std::vector<qint64>& id = layout.ids;
    s.transactions = {auditTransaction(id[0]), auditTransaction(id[1]), auditTransaction(id[2]),
                      auditTransaction(id[3])};
    s.transactions[0].categoryId = 1;
    s.transactions[0].payeeId = 1;
    s.transactions[1].payeeId = 2;
    s.transactions[2].categoryId = 5;
    s.transactions[3].type = 3;
    s.transactions[3].transferAccountId = 2;
    // Line 1 adds up, 2 and 3 do not, 4's transaction is gone, 5 lies on a transfer.
    s.splits = {split(1, id[0]), split(2, id[1]), split(3, id[1]), split(4, 77), split(5, id[3])};
    if (!layout.linesInOrder) s.splits = {s.splits[2], s.splits[4], s.splits[0], s.splits[3], s.splits[1]};
    const std::string t1 = std::to_string(id[1]);
    const std::string t2 = std::to_string(id[2]);
    EXPECT_THAT(
        audit(s),
        ElementsAre(
            "orphan.splits corrupt delete 4 | 1 split line(s) reference a transaction that no longer exists.",
            "dangling.category.transactions corrupt null categoryId " + t2 +
                " | 1 transaction(s) reference a category that no longer exists.",
            "dangling.payee.transactions corrupt null payeeId " + t1 +
                " | 1 transaction(s) reference a payee that no longer exists.",
            "dangling.account.transferTransactions corrupt - | 1 transfer(s) point to a destination account that no "
            "longer exists.",
            "split.sum inconsistent - | 1 transaction(s)' split lines don't add up to the transaction amount \u2014 "
            "never auto-adjusted, open each in the transaction dialog to fix.",
            "split.onTransfer corrupt delete 5 | 1 split line(s) belong to a transaction that is now a Transfer "
            "\u2014 they are invisible in the dialog and double-count in the destination account."));
  }
}

TEST(DocumentAudit, ScheduleLabelsNameAccountAmountAndComment) {
  struct DocumentAuditCase {
    const char* name;
    std::function<void(DocumentSnapshot&)> change;
    QString expected;
  };
  Currency franc;
  franc.id = 7;
  franc.symbol = u"CHF"_s;
  franc.decimalPlaces = 2;
  Currency yen;
  yen.id = 3;
  yen.symbol = u"¥"_s;
  yen.decimalPlaces = 0;
  const DocumentAuditCase cases[] = {
      {"account in dollars with a comment", [](DocumentSnapshot&) {}, u"Checking, $120.00, Rent"_s},
      {"comment trimmed", [](DocumentSnapshot& s) { s.schedules[0].comment = u"  Rent \t"_s; },
       u"Checking, $120.00, Rent"_s},
      {"comment of spaces only", [](DocumentSnapshot& s) { s.schedules[0].comment = u"   "_s; },
       u"Checking, $120.00"_s},
      {"account gone: empty name, the base currency's style",
       [](DocumentSnapshot& s) { s.schedules[0].accountId = 42; }, u", $120.00, Rent"_s},
      {"account without currency: the smallest currency id is the base",
       [&](DocumentSnapshot& s) {
         s.accounts[0].currencyId.reset();
         s.currencies = {franc, yen};
       },
       u"Checking, ¥120, Rent"_s},
      {"account without currency: the default currency is the base",
       [&](DocumentSnapshot& s) {
         s.accounts[0].currencyId.reset();
         s.currencies = {franc, yen};
         s.defaultCurrencyId = 7;
       },
       u"Checking, CHF 120.00, Rent"_s},
      {"no currencies at all", [](DocumentSnapshot& s) { s.currencies.clear(); }, u"Checking, $120.00, Rent"_s},
  };
  for (const DocumentAuditCase& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSnapshot s = document();
    c.change(s);
    EXPECT_EQ(auditScheduleLabel(s, s.schedules[0], {}), c.expected);
  }
  DocumentSnapshot s = document();
  s.schedules[0].amount = Decimal::fromUnscaled(123450, 2);
  EXPECT_EQ(auditScheduleLabel(s, s.schedules[0], NumberMarks{u","_s, u"."_s}), u"Checking, $1.234,50, Rent"_s);
}

TEST(DocumentAudit, HeldLinesAreReportedForSchedulesStillThere) {
  DocumentSnapshot s = document();
  s.heldLines = {HeldLineSchedule{1, ScheduleLinesIssue::formula, {u"=A*2"_s, u"=B"_s}},
                 HeldLineSchedule{1, ScheduleLinesIssue::formula, {}},
                 HeldLineSchedule{2, ScheduleLinesIssue::doNotTotal, {}},  // its schedule is gone
                 HeldLineSchedule{1, ScheduleLinesIssue::missingReference, {u"=A"_s}}};
  const std::string general =
      "schedule.lines_held inconsistent - | \u201CChecking, $120.00, Rent\u201D has split lines that can't be posted "
      "as they are (for example, they don't add up to its amount, or a category, account or tag they name isn't in "
      "this document), so it stays due.";
  EXPECT_THAT(audit(s), ElementsAre("schedule.lines_held inconsistent - | \u201CChecking, $120.00, Rent\u201D has a "
                                    "split line with the formula =A*2, =B, which Loftdesk doesn't calculate. It "
                                    "stays due and isn't posted automatically.",
                                    general, general));
}

TEST(DocumentAudit, UnworkableFormulasNameTheScheduleAndTheReason) {
  struct DocumentAuditCase {
    std::optional<AmountExpressionFault> fault;
    std::optional<QString> detail;
    const char* reason;
  };
  const DocumentAuditCase cases[] = {
      {AmountExpressionFault::unknownAccount, u"Savings"_s, "no account is named \u201CSavings\u201D"},
      {AmountExpressionFault::ambiguousAccountName, u"Card"_s, "two accounts are named \u201CCard\u201D"},
      {AmountExpressionFault::otherCurrency, u"Euro"_s, "\u201CEuro\u201D is in another currency"},
      {AmountExpressionFault::badDate, std::nullopt, "\u201C\u201D is not a date"},
      {AmountExpressionFault::notCalculable, u"x"_s, "something it needs is missing or wrong"},
      {AmountExpressionFault::ambiguous, std::nullopt, "something it needs is missing or wrong"},
      {std::nullopt, std::nullopt, "something it needs is missing or wrong"},
  };
  for (const DocumentAuditCase& c : cases) {
    SCOPED_TRACE(c.reason);
    DocumentSnapshot s = document();
    s.unworkableFormulas = {UnworkableFormula{1, c.fault, c.detail}};
    EXPECT_THAT(audit(s), ElementsAre("schedule.formula_unworkable inconsistent - | \u201CRent\u201D takes its "
                                      "amount from a formula that cannot be worked out (" +
                                      std::string(c.reason) +
                                      "). It is not posted automatically until the formula can be worked out."));
  }

  // Without a comment the account names the schedule; a gone schedule is skipped.
  DocumentSnapshot s = document();
  s.schedules[0].comment = u"  "_s;
  s.schedules.push_back(auditSchedule(2, 42));
  s.unworkableFormulas = {UnworkableFormula{1, std::nullopt, std::nullopt},
                          UnworkableFormula{2, std::nullopt, std::nullopt},
                          UnworkableFormula{3, std::nullopt, std::nullopt}};
  std::vector<QString> messages;
  for (const AuditFinding& f : auditDocument(s, kNow, {}).findings) {
    if (f.code == "schedule.formula_unworkable"_L1) messages.push_back(f.message.left(12));
  }
  EXPECT_THAT(messages, ElementsAre(u"\u201CChecking\u201D t"_s, u"\u201C\u201D takes its"_s));
}

}  // namespace
}  // namespace pv
