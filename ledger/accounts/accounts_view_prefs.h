// The accounts view preferences of the open document: grouping, sort order,
// which rows are listed and which sections are collapsed. Stored as JSON in
// the document setting "accounts.view.v1"; the defaults hold until the
// stored value has loaded, and a missing or unreadable one keeps them.
// UI thread only; the reads and writes run on the document's worker.
#pragma once

#include <QString>

#include <optional>
#include <set>

#include "app/preferences/document_setting_preference.h"
#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_ledger.h"

namespace pv {

inline constexpr const char* kAccountsViewSetting = "accounts.view.v1";

struct AccountsViewPrefs {
  std::optional<AccountGroupBy> groupBy{};  // none: automatic
  std::set<QString> collapsed{};            // section keys, on the accounts page
  std::set<QString> homeCollapsed{};        // on the home card
  bool showClosed = false;
  bool hideZero = false;
  AccountSortBy sortBy = AccountSortBy::myOrder;
  bool showAvailable = false;
  friend bool operator==(const AccountsViewPrefs&, const AccountsViewPrefs&) = default;
};

// The stored JSON: "groupBy" (absent when automatic), "collapsed",
// "homeCollapsed" (sorted), "showClosed", "hideZero", "sortBy" (its id),
// "showAvailable".
[[nodiscard]] QString encodeAccountsViewPrefs(const AccountsViewPrefs& prefs);
// Missing, empty or unreadable: the defaults; a "groupBy" that is neither
// a text nor null makes the whole value the default; another key of the
// wrong kind keeps its default.
[[nodiscard]] AccountsViewPrefs decodeAccountsViewPrefs(const std::optional<QString>& stored);

// Every setter publishes at once and then stores all the preferences; a
// write that fails goes unreported. A change before the stored value has
// loaded wins over it.
class AccountsViewPrefsController final : public DocumentSettingPreference<AccountsViewPrefs> {
 public:
  AccountsViewPrefsController() : DocumentSettingPreference(kAccountsViewSetting) {}
  void setCollapsed(const QString& sectionKey, bool collapsed, bool home = false);
  // None keeps the current choice: a grouping, once chosen, is never
  // cleared back to automatic.
  void setGroupBy(std::optional<AccountGroupBy> groupBy);
  void setSortBy(AccountSortBy sortBy);
  void setShowClosed(bool show);
  void setHideZero(bool hide);
  void setShowAvailable(bool show);

 private:
  [[nodiscard]] std::optional<AccountsViewPrefs> read(const std::optional<QString>& stored) const override {
    return decodeAccountsViewPrefs(stored);
  }
  [[nodiscard]] QString written(const AccountsViewPrefs& value) const override {
    return encodeAccountsViewPrefs(value);
  }
};

extern const ControllerProvider<AccountsViewPrefsController> accountsViewPrefsProvider;
// The sort order alone: its readers hear of nothing else.
extern const ComputedProvider<AccountSortBy> accountSortByProvider;

}  // namespace pv
