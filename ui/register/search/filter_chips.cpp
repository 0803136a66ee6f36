#include "ui/register/search/filter_chips.h"

#include <QStringList>

#include <map>

#include "app/text/app_localizations.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/tags_table.h"
#include "ui/register/search/filter_words.h"

namespace pv {

namespace {

template <class Row>
QString namesOf(const RegisterIdSet& ids, std::span<const Row> rows) {
  std::map<qint64, QString> byId;
  for (const Row& row : rows) byId.emplace(row.id, row.name);
  QStringList names;
  for (const qint64 id : ids) {
    const auto found = byId.find(id);
    names << (found != byId.end() ? found->second : QStringLiteral("#") + QString::number(id));
  }
  return names.join(QStringLiteral(", "));
}

}  // namespace

std::vector<FilterChip> filterChips(const RegisterQuery& query, const FilterChipInputs& inputs) {
  std::vector<FilterChip> chips;
  const QString text = query.text.trimmed();
  if (!text.isEmpty()) chips.push_back({FilterChipKind::search, inputs.catalogue->registerSearchChip(text)});
  if (query.dateRange.has_value()) {
    chips.push_back({FilterChipKind::date, dateRangeChipLabel(*query.dateRange, inputs.today, inputs.fiscalStart,
                                                              inputs.dateFormat)});
  }
  if (query.type != TypeFilter::any) chips.push_back({FilterChipKind::type, typeFilterLabel(query.type)});
  if (!query.states.empty()) {
    QStringList labels;
    for (const TransactionState state : query.states) labels << transactionStateLabel(state);
    chips.push_back({FilterChipKind::states, labels.join(QStringLiteral(", "))});
  }
  if (query.unreconciledOnly) chips.push_back({FilterChipKind::unreconciled, QStringLiteral("Unreconciled only")});
  if (query.amount.has_value() && query.amount->hasBound()) {
    chips.push_back(
        {FilterChipKind::amount, amountRangeLabel(*query.amount, inputs.moneyStyle.value_or(MoneyStyle{}))});
  }
  if (!query.categoryIds.empty()) {
    chips.push_back({FilterChipKind::categories,
                     inputs.catalogue->registerCategoryChip(namesOf(query.categoryIds, inputs.categories))});
  }
  if (!query.payeeIds.empty()) {
    chips.push_back(
        {FilterChipKind::payees, inputs.catalogue->registerPayeeChip(namesOf(query.payeeIds, inputs.payees))});
  }
  if (!query.tagIds.empty()) {
    chips.push_back({FilterChipKind::tags, inputs.catalogue->registerTagsChip(namesOf(query.tagIds, inputs.tags))});
  }
  return chips;
}

RegisterQuery withoutChip(const RegisterQuery& query, FilterChipKind kind) {
  switch (kind) {
    case FilterChipKind::search: return query.copyWith({.text = QString()});
    case FilterChipKind::date: return query.copyWith({.clearDateRange = true});
    case FilterChipKind::type: return query.copyWith({.type = TypeFilter::any});
    case FilterChipKind::states: return query.copyWith({.states = RegisterStateSet{}});
    case FilterChipKind::unreconciled: return query.copyWith({.unreconciledOnly = false});
    case FilterChipKind::amount: return query.copyWith({.clearAmount = true});
    case FilterChipKind::categories: return query.copyWith({.categoryIds = RegisterIdSet{}});
    case FilterChipKind::payees: return query.copyWith({.payeeIds = RegisterIdSet{}});
    case FilterChipKind::tags: return query.copyWith({.tagIds = RegisterIdSet{}});
  }
  return query;
}

QString chipObjectName(FilterChipKind kind) {
  static const char* const names[] = {"search",     "date",   "type",   "states", "unreconciled",
                                      "amount",     "categories", "payees", "tags"};
  return QStringLiteral("register-chip-") + QString::fromLatin1(names[static_cast<int>(kind)]);
}

}  // namespace pv
