#include "ui/lists/payees/payee_tidy_preview.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/text/app_localizations.h"
#include "ledger/payees/payee_tidy_service.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/lists/payees/expandable_row.h"

namespace pv {

std::vector<PayeeTidyGroup> previewGroups(const PayeeTidyPlan& plan) {
  std::vector<PayeeTidyGroup> groups = PayeeTidyService::renames(plan);
  std::stable_sort(groups.begin(), groups.end(), [](const PayeeTidyGroup& a, const PayeeTidyGroup& b) {
    return a.payeeIds.size() > b.payeeIds.size();
  });
  return groups;
}

QString groupedNumber(qint64 n, const NumberMarks& marks) { return groupedInt(n, marks); }

QStringList tidyMemberLines(std::span<const QString> names, std::size_t total, const AppLocalizations& texts) {
  QStringList lines;
  const std::size_t shown = std::min<std::size_t>({names.size(), total, kTidyMemberLines});
  for (std::size_t i = 0; i < shown; ++i) lines.push_back(names[i]);
  if (total > kTidyMemberLines) lines.push_back(texts.payeesTidyAndMore(static_cast<int>(total - kTidyMemberLines)));
  return lines;
}

QString tidyMemberName(qint64 payeeId, const std::map<qint64, QString>& payeeNames) {
  const auto found = payeeNames.find(payeeId);
  return found != payeeNames.end() ? found->second : QStringLiteral("#") + QString::number(payeeId);
}

TidyGroupLine tidyGroupLine(const PayeeTidyGroup& group, const NumberMarks& marks, const AppLocalizations& texts) {
  const auto members = static_cast<int>(group.payeeIds.size());
  // The plural only tells one from many: a count past int's range stays many.
  const int transactions = static_cast<int>(std::min<qint64>(group.transactionCount, 1'000'000'000));
  const QString grouped = groupedNumber(group.transactionCount, marks);
  if (group.payeeIds.size() >= kLargeMergeFrom) {
    return {texts.payeesTidyGroupLineLarge(members, transactions, grouped), true};
  }
  return {texts.payeesTidyGroupLine(members, transactions, grouped), false};
}

PayeeTidyPreviewList::PayeeTidyPreviewList(const PayeeTidyPlan& plan, std::map<qint64, QString> payeeNames,
                                           int groupLimit, NumberMarks marks, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("tidy-preview-list"));
  const std::shared_ptr<const AppLocalizations> texts = l10nOf(parent != nullptr ? parent : this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  std::vector<PayeeTidyGroup> groups = previewGroups(plan);
  if (groups.empty()) {
    auto* nothing = plainLabel(texts->payeesTidyNothing(), this);
    nothing->setObjectName(QStringLiteral("tidy-nothing"));
    nothing->setWordWrap(true);
    nothing->setAlignment(Qt::AlignCenter);
    layout->addWidget(nothing, 1);
    return;
  }
  const std::size_t limit = static_cast<std::size_t>(std::max(groupLimit, 0));
  const std::size_t beyond = groups.size() > limit ? groups.size() - limit : 0;
  if (beyond > 0) groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(limit), groups.end());
  listed_ = std::move(groups);

  auto* scroll = new ScrollableReveal(this);
  scroll->setObjectName(QStringLiteral("tidy-preview-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(scroll);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The rows share the names; each reads them only when it opens.
  auto names = std::make_shared<const std::map<qint64, QString>>(std::move(payeeNames));
  for (const PayeeTidyGroup& group : listed_) {
    const TidyGroupLine line = tidyGroupLine(group, marks, *texts);
    auto* row = new ExpandableRow(
        group.name(), line.text,
        [names, members = group.payeeIds, texts](QVBoxLayout& lines) {
          std::vector<QString> memberNames;
          const std::size_t named = std::min<std::size_t>(members.size(), kTidyMemberLines);
          for (std::size_t i = 0; i < named; ++i) memberNames.push_back(tidyMemberName(members[i], *names));
          for (const QString& text : tidyMemberLines(memberNames, members.size(), *texts)) {
            lines.addWidget(denseLine(text, 2, lines.parentWidget()));
          }
        },
        rows);
    row->setObjectName(QStringLiteral("tidy-group-") + QString::number(group.keepPayeeId));
    if (line.large) row->subtitle().setForegroundRole(QPalette::BrightText);
    column->addWidget(row);
  }
  if (beyond > 0) {
    auto* more = plainLabel(texts->payeesTidyMorePayees(groupedNumber(static_cast<qint64>(beyond), marks)), rows);
    more->setObjectName(QStringLiteral("tidy-more-groups"));
    more->setContentsMargins(8, 8, 8, 8);
    column->addWidget(more);
  }
  column->addStretch(1);
  scroll->setWidget(rows);
  layout->addWidget(scroll, 1);
}

}  // namespace pv
