#include "ui/reports/filters/report_filter_buttons.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <utility>

#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/period.h"
#include "database/tables/tags_table.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/reports/filters/filter_list_dialog.h"
#include "ui/reports/filters/report_period_texts.h"

namespace pv {

namespace {

QPushButton* outlined(const char* key, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(key));
  button->setAutoDefault(false);
  return button;
}

template <class Row>
std::vector<FilterChoice> choicesOf(const std::vector<Row>& rows, bool onlyActive = false) {
  std::vector<NamedId> items;
  items.reserve(rows.size());
  for (const Row& row : rows) {
    if constexpr (requires { row.isActive; }) {
      if (onlyActive && !row.isActive) continue;
    }
    items.push_back({row.id, row.name});
  }
  return flatChoices(std::move(items));
}

const QDate kEarliestDay(1970, 1, 1);
const QDate kLatestDay(2100, 1, 1);

}  // namespace

ReportFilterButtons::ReportFilterButtons(StateContainer& container, ReportCriteria criteria,
                                         std::function<void(ReportCriteria)> onChange, ReportFilterRows rows,
                                         bool offerDates, QWidget* parent)
    : QWidget(parent),
      container_(container),
      criteria_(std::move(criteria)),
      onChange_(std::move(onChange)),
      rows_(std::move(rows)),
      accountChoices_(choicesOf(rows_.accounts)),
      payeeChoices_(choicesOf(rows_.payees, true)),
      dates_(outlined("report-filter-dates", this)),
      accounts_(outlined("report-filter-accounts", this)),
      categories_(outlined("report-filter-categories", this)),
      payees_(outlined("report-filter-payees", this)),
      tags_(outlined("report-filter-tags", this)),
      text_(outlined("report-filter-text", this)) {
  auto* row = new FlowLayout(8, 8, this);
  row->setContentsMargins(0, 0, 0, 0);
  dates_->setText(QStringLiteral("Set dates"));
  dates_->setIcon(symbolIcon(Symbol::dateRange, palette().color(QPalette::ButtonText), 18));
  dates_->setIconSize(QSize(18, 18));
  for (QPushButton* button : {dates_, accounts_, categories_, payees_, tags_, text_}) row->addWidget(button);
  dates_->setVisible(offerDates);

  connect(dates_, &QPushButton::clicked, this, [this] { setDates(); });
  connect(accounts_, &QPushButton::clicked, this, [this] { pressList(List::accounts); });
  connect(categories_, &QPushButton::clicked, this, [this] { pressList(List::categories); });
  connect(payees_, &QPushButton::clicked, this, [this] { pressList(List::payees); });
  connect(tags_, &QPushButton::clicked, this, [this] { pressList(List::tags); });
  connect(text_, &QPushButton::clicked, this, [this] { askText(); });
  redraw();
}

void ReportFilterButtons::setCriteria(ReportCriteria criteria) {
  if (!criteria) return;
  criteria_ = std::move(criteria);
  redraw();
}

void ReportFilterButtons::setOfferDates(bool offer) { dates_->setVisible(offer); }

void ReportFilterButtons::redraw() {
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  const auto caption = [&words](const char* plain, bool on, std::size_t count) {
    const QString text = QString::fromLatin1(plain);
    return on ? words->reportsFilterCountCaption(text, static_cast<int>(count)) : text;
  };
  const ReportFilterCriteria& c = *criteria_;
  accounts_->setText(caption("Accounts", c.useAccountsFilter, c.accountIds.size()));
  categories_->setText(
      c.useCategoriesFilter
          ? words->reportsFilterCountCaption(QStringLiteral("Categories"),
                                             chosenEntryCount(categoryChoices(rows_.categories), c.categoryIds))
          : QStringLiteral("Categories"));
  payees_->setText(caption("Payees", c.usePayeesFilter, c.payeeIds.size()));
  tags_->setText(caption("Tags", c.useTagsFilter, c.tagIds.size()));
  text_->setText(c.text.trimmed().isEmpty() ? QStringLiteral("Text") : QStringLiteral("Text (1)"));
}

void ReportFilterButtons::pressList(List list) {
  switch (list) {
    case List::accounts:
      openList(list, accountChoices_);
      return;
    case List::categories:
      openList(list, categoryChoices(rows_.categories));
      return;
    case List::payees:
      openList(list, payeeChoices_);
      return;
    case List::tags:
      withTagChoices([this](std::vector<FilterChoice> choices) { openList(List::tags, choices); });
      return;
  }
}

void ReportFilterButtons::openList(List list, const std::vector<FilterChoice>& choices) {
  const ReportFilterCriteria& c = *criteria_;
  const struct {
    const char* label;
    bool on;
    const std::set<qint64>* ids;
  } parts[] = {{"Accounts", c.useAccountsFilter, &c.accountIds},
               {"Categories", c.useCategoriesFilter, &c.categoryIds},
               {"Payees", c.usePayeesFilter, &c.payeeIds},
               {"Tags", c.useTagsFilter, &c.tagIds}};
  const auto& part = parts[static_cast<int>(list)];
  const QPointer<ReportFilterButtons> self(this);
  const std::optional<std::set<qint64>> ticked =
      showFilterListDialog(this, choices, part.on ? *part.ids : std::set<qint64>{}, QString::fromLatin1(part.label));
  if (!ticked.has_value() || self.isNull()) return;
  const FilterPick pick = filterFromChoice(*ticked, choices);
  ReportCriteriaChanges changes;
  switch (list) {
    case List::accounts:
      changes = ReportCriteriaChanges{.useAccountsFilter = pick.on, .accountIds = pick.ids};
      break;
    case List::categories:
      changes = ReportCriteriaChanges{.useCategoriesFilter = pick.on, .categoryIds = pick.ids};
      break;
    case List::payees:
      changes = ReportCriteriaChanges{.usePayeesFilter = pick.on, .payeeIds = pick.ids};
      break;
    case List::tags:
      changes = ReportCriteriaChanges{.useTagsFilter = pick.on, .tagIds = pick.ids};
      break;
  }
  onChange_(criteria_->copyWith(changes));
}

void ReportFilterButtons::withTagChoices(std::function<void(std::vector<FilterChoice>)> then) {
  // Taken once: the first list (or failure) closes the subscription. The
  // dialog opens on the next turn, outside the container's notification,
  // and only while the buttons are still there.
  const QPointer<ReportFilterButtons> self(this);
  auto taken = std::make_shared<bool>(false);
  tagsWatch_ = container_.listen(
      tagsStreamProvider,
      [self, taken, then = std::move(then)](const AsyncValue<std::vector<Tag>>*,
                                            const AsyncValue<std::vector<Tag>>& tags) {
        if (*taken || tags.isLoading()) return;
        *taken = true;
        std::vector<NamedId> live;
        if (const std::vector<Tag>* list = tags.dataOrNull()) {
          for (const Tag& tag : *list) {
            if (!tag.deletedAt.has_value()) live.push_back({tag.id, tag.name});
          }
        }
        QTimer::singleShot(0, [self, then, choices = flatChoices(std::move(live))] {
          ReportFilterButtons* const buttons = self.data();
          if (buttons == nullptr) return;
          buttons->tagsWatch_.cancel();
          then(choices);
        });
      },
      true);
}

void ReportFilterButtons::askText() {
  const QPointer<ReportFilterButtons> self(this);
  const std::optional<QString> text = askFilterText(this, criteria_->text);
  if (!text.has_value() || self.isNull()) return;
  onChange_(criteria_->copyWith({.text = text->trimmed()}));
}

void ReportFilterButtons::setDates() {
  const DateRange range = criteria_->period.resolve(reportToday(container_), reportPeriodContext(container_));
  const QPointer<ReportFilterButtons> self(this);
  const std::optional<QDate> first = showLoftdeskDatePicker(
      this, container_, DatePickerParts{kEarliestDay, range.start(), kLatestDay, QStringLiteral("From")});
  if (!first.has_value() || self.isNull()) return;
  const QDate initial = range.end() < *first ? *first : range.end();
  const std::optional<QDate> last = showLoftdeskDatePicker(
      this, container_, DatePickerParts{*first, initial, kLatestDay, QStringLiteral("To")});
  if (!last.has_value() || self.isNull()) return;
  onChange_(criteria_->copyWith(
      {.period = Period(PeriodType::customDates, *first, *last), .useDateFilter = true}));
}

}  // namespace pv
