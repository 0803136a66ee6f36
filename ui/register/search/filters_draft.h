// The working copy the filters dialog edits, and the query it gives on
// Apply. Nothing reaches the account's query before Apply. Pure; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "app/preferences/document_preferences.h"
#include "core/period.h"
#include "database/values/register/register_query.h"

namespace pv {

struct NumberMarks;

struct FiltersDraft {
  TypeFilter type = TypeFilter::any;
  RegisterStateSet states{};
  bool unreconciledOnly = false;
  RegisterIdSet categoryIds{};
  RegisterIdSet payeeIds{};
  RegisterIdSet tagIds{};
  QString minText{};  // entry text of the bounds; "" for none
  QString maxText{};
  std::optional<PeriodType> period{};  // none: any time

  // A range that is none of the five periods as of `today` opens as any
  // time.
  [[nodiscard]] static FiltersDraft of(const RegisterQuery& query, const NumberMarks& marks, QDate today,
                                       const FiscalYearStart& fiscalStart);
  // Every filter off; the dialog stays open.
  void clear() { *this = FiltersDraft{}; }
};

// `opened` with the draft's filters: bounds read as absolute amounts or
// formulas (one that gives no value is dropped), swapped when From is above
// To; the period resolved as of `today` into fixed days. The search text
// stays.
[[nodiscard]] RegisterQuery appliedQuery(const RegisterQuery& opened, const FiltersDraft& draft,
                                         const NumberMarks& marks, QDate today, const FiscalYearStart& fiscalStart);

}  // namespace pv
