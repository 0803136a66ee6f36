// What a payee tidy would change, as a list: one row per group that merges
// payees or renames one, most members first, each opening to the names it
// takes in. The tidy dialog shows it in its preview, and the import screen
// after a legacy import. UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

#include <cstddef>

#include <map>
#include <span>
#include <vector>

#include "core/money.h"
#include "ledger/payees/payee_tidy_plan.h"

namespace pv {

class AppLocalizations;

inline constexpr int kTidyGroupLimit = 100;    // rows the dialog and the import screen list
inline constexpr std::size_t kTidyMemberLines = 8;  // names listed under an open row
inline constexpr std::size_t kLargeMergeFrom = 21;  // members from which a merge is flagged

// The groups listed: those with more than one member or a new name, by
// number of members, most first; groups of one size keep the plan's order.
[[nodiscard]] std::vector<PayeeTidyGroup> previewGroups(const PayeeTidyPlan& plan);

// `n` with its thousands grouped: what groupedInt gives.
[[nodiscard]] QString groupedNumber(qint64 n, const NumberMarks& marks);

// The lines under an open row of `total` members whose names begin with
// `names`: the first eight names, then "…and n more" for the rest.
[[nodiscard]] QStringList tidyMemberLines(std::span<const QString> names, std::size_t total,
                                          const AppLocalizations& texts);

// A group member's name, or "#" and its id when the names lack it.
[[nodiscard]] QString tidyMemberName(qint64 payeeId, const std::map<qint64, QString>& payeeNames);

// A group's subtitle; `large` tells whether it carries the large-merge flag.
struct TidyGroupLine {
  QString text;
  bool large = false;
};
[[nodiscard]] TidyGroupLine tidyGroupLine(const PayeeTidyGroup& group, const NumberMarks& marks,
                                          const AppLocalizations& texts);

class PayeeTidyPreviewList final : public QWidget {
 public:
  PayeeTidyPreviewList(const PayeeTidyPlan& plan, std::map<qint64, QString> payeeNames, int groupLimit,
                       NumberMarks marks, QWidget* parent = nullptr);

  // The groups with a row, in row order.
  [[nodiscard]] const std::vector<PayeeTidyGroup>& listed() const noexcept { return listed_; }

 private:
  std::vector<PayeeTidyGroup> listed_;
};

}  // namespace pv
