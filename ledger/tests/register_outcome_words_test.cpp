#include <gtest/gtest.h>

#include <QLocale>

#include <memory>
#include <vector>

#include "app/text/app_localizations.h"
#include "ledger/register/register_outcome_words.h"

namespace pv {
namespace {

const AppLocalizations& english() {
  static const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(QLocale(QLocale::English));
  return *catalogue;
}

TEST(RegisterOutcomeWords, ReasonsAreNamedOnceInTheirOrderAndAtMostFour) {
  struct RegisterOutcomeWordsCase {
    std::vector<BatchLeft> reasons;
    const char* words;
  };
  const RegisterOutcomeWordsCase cases[] = {
      {{}, ""},
      {{BatchLeft::gone, BatchLeft::gone}, "a transaction that is gone"},
      {{BatchLeft::otherPortfolio, BatchLeft::bankFeedRow},
       "a transaction a bank feed brought in or a transfer to an account in another portfolio"},
      {{BatchLeft::gone, BatchLeft::splitTransaction, BatchLeft::tradeCashEntry},
       "an investment's cash entry, a split transaction or a transaction that is gone"},
      {{BatchLeft::gone, BatchLeft::alreadyThere, BatchLeft::transferHasNoPayee, BatchLeft::tradeCashEntry,
        BatchLeft::otherAccountsSplitLine},
       "an investment's cash entry, a split line shown from another account, a transfer or a transaction that is "
       "already in that account"},
  };
  for (const RegisterOutcomeWordsCase& c : cases) {
    EXPECT_EQ(leftReasons(english(), c.reasons), QString::fromUtf8(c.words));
  }
}

BatchOutcome outcome(std::vector<qint64> changed, std::vector<qint64> unchanged,
                     std::vector<std::pair<qint64, BatchLeft>> left) {
  BatchOutcome made;
  made.changed = std::move(changed);
  made.unchanged = std::move(unchanged);
  made.left = std::move(left);
  return made;
}

TEST(RegisterOutcomeWords, AnOutcomeBecomesANoticeAnUndoLabelOrNothing) {
  const AppLocalizations& catalogue = english();
  const OutcomeWords moved = movedWords(catalogue);
  const OutcomeWords changed = changedWords(catalogue);
  const OutcomeWords trashed = trashedWords(catalogue);
  struct RegisterOutcomeWordsCase {
    const char* name;
    BatchOutcome outcome;
    std::vector<qint64> targets;
    const OutcomeWords* words;
    std::optional<QString> single;
    OutcomeReport report;
  };
  const QString trashLabel = QStringLiteral("Transaction moved to trash");
  const RegisterOutcomeWordsCase cases[] = {
      {"one cash entry", outcome({}, {}, {{4, BatchLeft::tradeCashEntry}}), {4}, &trashed, trashLabel,
       {.failure = QStringLiteral("This is the cash entry of an investment transaction. Delete the transaction on "
                                  "the Portfolio page instead.")}},
      {"one gone", outcome({}, {}, {{4, BatchLeft::gone}}), {4}, &changed, std::nullopt,
       {.failure = QStringLiteral("Select a row first.")}},
      {"one foreign split line", outcome({}, {}, {{-4, BatchLeft::otherAccountsSplitLine}}), {-4}, &changed,
       std::nullopt, {.foreignSplitTransfer = -4}},
      {"one bank feed row", outcome({}, {}, {{4, BatchLeft::bankFeedRow}}), {4}, &moved, std::nullopt,
       {.failure = catalogue.registerSelectionNothingDone(1, QStringLiteral("a transaction a bank feed brought in"))}},
      {"one deleted", outcome({4}, {}, {}), {4}, &trashed, trashLabel, {.undoLabel = trashLabel}},
      {"one tag toggled", outcome({4}, {}, {}), {4}, &changed, std::nullopt, {}},
      {"four already cleared", outcome({}, {1, 2, 3, 4}, {}), {1, 2, 3, 4}, &changed, std::nullopt, {}},
      {"two unchanged, one gone", outcome({}, {1, 2}, {{3, BatchLeft::gone}}), {1, 2, 3}, &changed, std::nullopt,
       {.failure = catalogue.registerSelectionNothingDoneSome(1, 2, QStringLiteral("a transaction that is gone"))}},
      {"nothing done", outcome({}, {}, {{1, BatchLeft::gone}, {2, BatchLeft::splitTransaction}}), {1, 2}, &changed,
       std::nullopt,
       {.failure = catalogue.registerSelectionNothingDone(
            2, QStringLiteral("a split transaction or a transaction that is gone"))}},
      {"five moved, three left", outcome({1, 2}, {}, {{3, BatchLeft::bankFeedRow}, {4, BatchLeft::otherPortfolio},
                                                      {5, BatchLeft::bankFeedRow}}),
       {1, 2, 3, 4, 5}, &moved, std::nullopt,
       {.undoLabel = QStringLiteral("2 transactions moved; 3 were left where they are: a transaction a bank feed "
                                    "brought in or a transfer to an account in another portfolio.")}},
      {"three trashed", outcome({1, 2, 3}, {}, {}), {1, 2, 3}, &trashed, std::nullopt,
       {.undoLabel = QStringLiteral("3 transactions moved to trash")}},
  };
  for (const RegisterOutcomeWordsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const OutcomeReport report = reportOutcome(c.outcome, c.targets, catalogue, *c.words, c.single);
    EXPECT_EQ(report.failure, c.report.failure);
    EXPECT_EQ(report.undoLabel, c.report.undoLabel);
    EXPECT_EQ(report.foreignSplitTransfer, c.report.foreignSplitTransfer);
  }
}

}  // namespace
}  // namespace pv
