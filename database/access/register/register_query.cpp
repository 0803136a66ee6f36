#include "database/access/register/register_query.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/amount_parsing.h"
#include "core/money.h"

namespace pv {
namespace {

struct Needle {
  QString text;                   // trimmed and lower-cased; empty: no search
  std::optional<Decimal> amount;  // its reading as an amount, made absolute
};

Decimal magnitudeOf(const RegisterRow& row) { return row.deposit > Decimal() ? row.deposit : row.withdrawal; }

bool anyIn(const std::vector<qint64>& ids, const RegisterIdSet& wanted) {
  return std::any_of(ids.begin(), ids.end(), [&wanted](qint64 id) { return wanted.contains(id); });
}

bool textMatches(const RegisterRow& row, const Needle& needle) {
  if (needle.text.isEmpty()) return true;
  if (needle.amount.has_value() && magnitudeOf(row) == *needle.amount) return true;
  QString haystack;
  haystack.reserve(row.payee.size() + row.category.size() + row.comment.size() + row.number.size() +
                   row.tagsText.size() + 6);
  haystack.append(row.payee).append(u' ').append(row.category).append(u' ').append(row.comment).append(u' ');
  haystack.append(row.number).append(u' ').append(row.tagsText);
  // A split summary lists amounts: an amount needle meets those through
  // the magnitude only.
  if (!needle.amount.has_value()) haystack.append(u' ').append(row.splitTooltip.value_or(QString()));
  return haystack.toLower().contains(needle.text);
}

bool matches(const RegisterRow& row, const RegisterQuery& query, const Needle& needle) {
  if (row.isBill && (!query.states.empty() || query.unreconciledOnly)) return false;
  if (query.dateRange.has_value() && !query.dateRange->contains(row.date)) return false;
  switch (query.type) {
    case TypeFilter::any: break;
    case TypeFilter::deposits:
      if (row.isTransfer || !(row.deposit > Decimal())) return false;
      break;
    case TypeFilter::withdrawals:
      if (row.isTransfer || !(row.withdrawal > Decimal())) return false;
      break;
    case TypeFilter::transfers:
      if (!row.isTransfer) return false;
      break;
  }
  if (!query.states.empty() && !query.states.contains(row.state)) return false;
  if (query.unreconciledOnly && row.state == TransactionState::reconciled) return false;
  if (query.amount.has_value() && query.amount->hasBound()) {
    const Decimal magnitude = magnitudeOf(row);
    if (query.amount->min.has_value() && magnitude < *query.amount->min) return false;
    if (query.amount->max.has_value() && magnitude > *query.amount->max) return false;
  }
  if (!query.payeeIds.empty() && !(row.payeeId.has_value() && query.payeeIds.contains(*row.payeeId))) return false;
  if (!query.categoryIds.empty() &&
      !(row.categoryId.has_value() && query.categoryIds.contains(*row.categoryId)) &&
      !anyIn(row.splitCategoryIds, query.categoryIds)) {
    return false;
  }
  if (!query.tagIds.empty() && !anyIn(row.tagIds, query.tagIds)) return false;
  return textMatches(row, needle);
}

}  // namespace

RegisterQueryResult applyRegisterQuery(const RegisterRowList& rows, const RegisterQuery& query,
                                       const NumberMarks& marks) {
  RegisterQueryResult result;
  static const std::vector<RegisterRow> none;
  const std::vector<RegisterRow>& all = rows ? *rows : none;
  if (query.isEmpty()) {
    result.rows = rows ? rows : std::make_shared<const std::vector<RegisterRow>>();
    result.count = static_cast<int>(all.size());
    for (const RegisterRow& row : all) result.net += row.net();
    return result;
  }
  Needle needle;
  needle.text = query.text.trimmed().toLower();
  if (!needle.text.isEmpty()) {
    if (const std::optional<Decimal> amount = parseAmountQuery(needle.text, marks)) needle.amount = amount->abs();
  }
  auto kept = std::make_shared<std::vector<RegisterRow>>();
  for (const RegisterRow& row : all) {
    if (!matches(row, query, needle)) continue;
    result.net += row.net();
    kept->push_back(row);
  }
  result.count = static_cast<int>(kept->size());
  result.rows = std::move(kept);
  return result;
}

}  // namespace pv
