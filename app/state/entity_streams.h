// The open document's entity lists that every screen reads; loading while no
// document is open.
#pragma once

#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

class DateRange;
struct Account;
struct AccountGroup;
struct Bank;
struct BudgetLimitHistoryData;
struct Category;
struct CategoryBudget;
struct Currency;
struct Goal;
struct Portfolio;
struct Tag;

extern const StreamProvider<std::vector<Account>> accountsStreamProvider;
// The accounts of the active portfolio.
extern const StreamProvider<std::vector<Account>> scopedAccountsProvider;
extern const StreamProvider<std::vector<AccountGroup>> accountGroupsStreamProvider;
extern const StreamProvider<std::vector<Bank>> banksStreamProvider;
extern const StreamProvider<std::vector<Currency>> currenciesStreamProvider;
extern const StreamProvider<std::vector<Tag>> tagsStreamProvider;
extern const StreamProvider<std::vector<Portfolio>> portfoliosStreamProvider;
extern const StreamProvider<std::vector<Category>> categoriesStreamProvider;
// The goals of the active portfolio.
extern const StreamProvider<std::vector<Goal>> goalsStreamProvider;
// Dropped when nothing watches it.
extern const StreamProvider<std::vector<BudgetLimitHistoryData>> budgetLimitHistoryStreamProvider;
// The budgets of every category over a range, from the categories and the
// month records; the categories' error wins over the records'. Each member
// is dropped when nothing watches it.
extern const Family<DateRange, ComputedProvider<AsyncValue<std::vector<CategoryBudget>>>> categoryBudgetsProvider;

}  // namespace pv
