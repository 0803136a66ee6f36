#include "ledger/register/register_outcome_words.h"

#include <algorithm>
#include <set>

#include "app/text/app_localizations.h"

namespace pv {

QString leftReasonWords(BatchLeft reason) {
  switch (reason) {
    case BatchLeft::tradeCashEntry:
      return QStringLiteral("an investment's cash entry");
    case BatchLeft::otherAccountsSplitLine:
      return QStringLiteral("a split line shown from another account");
    case BatchLeft::splitTransaction:
      return QStringLiteral("a split transaction");
    case BatchLeft::transferHasNoPayee:
      return QStringLiteral("a transfer");
    case BatchLeft::transferNotInThisAccount:
      return QStringLiteral("a transfer between other accounts");
    case BatchLeft::splitTransfersToTarget:
      return QStringLiteral("a split with a line to the account it would go into");
    case BatchLeft::transferToItsOtherEnd:
      return QStringLiteral("a transfer to that account");
    case BatchLeft::alreadyThere:
      return QStringLiteral("a transaction that is already in that account");
    case BatchLeft::bankFeedRow:
      return QStringLiteral("a transaction a bank feed brought in");
    case BatchLeft::otherPortfolio:
      return QStringLiteral("a transfer to an account in another portfolio");
    case BatchLeft::gone:
      return QStringLiteral("a transaction that is gone");
  }
  return {};
}

QString leftReasons(const AppLocalizations& catalogue, std::span<const BatchLeft> reasons) {
  const std::set<BatchLeft> distinct(reasons.begin(), reasons.end());  // in the enum's order
  std::vector<QString> words;
  for (const BatchLeft reason : distinct) words.push_back(leftReasonWords(reason));
  switch (words.size()) {
    case 0:
      return {};
    case 1:
      return words[0];
    case 2:
      return catalogue.registerLeftJoin2(words[0], words[1]);
    case 3:
      return catalogue.registerLeftJoin3(words[0], words[1], words[2]);
    default:
      return catalogue.registerLeftJoin4(words[0], words[1], words[2], words[3]);
  }
}

namespace {

template <class All, class Some>
OutcomeWords family(const AppLocalizations& catalogue, All all, Some some) {
  const AppLocalizations* words = &catalogue;
  return {[words, all](int n) { return (words->*all)(n); },
          [words, some](int n, int m, const QString& reasons) { return (words->*some)(n, m, reasons); }};
}

}  // namespace

OutcomeWords movedWords(const AppLocalizations& catalogue) {
  return family(catalogue, &AppLocalizations::registerSelectionMoved, &AppLocalizations::registerSelectionMovedSome);
}
OutcomeWords changedWords(const AppLocalizations& catalogue) {
  return family(catalogue, &AppLocalizations::registerSelectionChanged,
                &AppLocalizations::registerSelectionChangedSome);
}
OutcomeWords pastedWords(const AppLocalizations& catalogue) {
  return family(catalogue, &AppLocalizations::registerSelectionPasted, &AppLocalizations::registerSelectionPastedSome);
}
OutcomeWords trashedWords(const AppLocalizations& catalogue) {
  return family(catalogue, &AppLocalizations::registerSelectionTrashed,
                &AppLocalizations::registerSelectionTrashedSome);
}

OutcomeReport reportOutcome(const BatchOutcome& outcome, std::span<const qint64> targets,
                            const AppLocalizations& catalogue, const OutcomeWords& words,
                            const std::optional<QString>& singleUndoLabel) {
  OutcomeReport report;
  std::vector<BatchLeft> reasons;
  for (const auto& entry : outcome.left) reasons.push_back(entry.second);
  const int changed = static_cast<int>(outcome.changed.size());
  const int left = static_cast<int>(outcome.left.size());
  const int unchanged = static_cast<int>(outcome.unchanged.size());
  if (targets.size() == 1) {
    const auto found = std::find_if(outcome.left.begin(), outcome.left.end(),
                                    [id = targets.front()](const auto& entry) { return entry.first == id; });
    if (found != outcome.left.end()) {
      switch (found->second) {
        case BatchLeft::otherAccountsSplitLine:
          report.foreignSplitTransfer = found->first;
          break;
        case BatchLeft::tradeCashEntry:
          report.failure = QStringLiteral(
              "This is the cash entry of an investment transaction. Delete the transaction on the Portfolio page "
              "instead.");
          break;
        case BatchLeft::gone:
          report.failure = QStringLiteral("Select a row first.");
          break;
        default: {
          const BatchLeft only[] = {found->second};
          report.failure = catalogue.registerSelectionNothingDone(1, leftReasons(catalogue, only));
        }
      }
      return report;
    }
    if (changed > 0 && singleUndoLabel) report.undoLabel = singleUndoLabel;
    return report;
  }
  const QString reasonWords = leftReasons(catalogue, reasons);
  if (changed == 0) {
    if (left == 0) return report;
    report.failure = unchanged == 0 ? catalogue.registerSelectionNothingDone(left, reasonWords)
                                    : catalogue.registerSelectionNothingDoneSome(left, unchanged, reasonWords);
    return report;
  }
  report.undoLabel = left == 0 ? words.all(changed) : words.some(changed, left, reasonWords);
  return report;
}

}  // namespace pv
