// The grouped accounts list: the sections of the accounts ledger, each with
// a header and a total row, one row per shown account and a footer with the
// overall figures. A keyboard outline: the cursor moves over headers and
// rows, sections fold and unfold, Enter opens an account's register. With
// move callbacks given, accounts and groups are dragged between sections.
// The accounts page and, compact and without editing, the home card use it.
// UI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ui/accounts/list/account_list_stops.h"

class QFrame;
class QScrollArea;
class QVBoxLayout;

namespace pv {

// Builds one account's row; `selected` is true while the cursor is on it.
using AccountRowBuilder =
    std::function<QWidget*(QWidget* parent, const Account& account, const AccountSection& section, bool selected)>;

struct GroupedAccountsListConfig {
  AccountRowBuilder rowBuilder{};
  bool compact = false;     // the home card's form; folds are kept in homeCollapsed
  bool scrollable = true;   // scrolls by itself, with room below the footer
  std::optional<QString> emptyMessage{};  // instead of the sections when none shows an account
  // The menu button at the right of a section header, or null for none.
  std::function<QWidget*(QWidget* parent, const AccountSection& section)> headerMenu{};
  // Dropped account, target section, the account it goes before (none: the end).
  std::function<void(const Account&, const AccountSection&, std::optional<qint64> beforeId)> onMoveAccount{};
  // Dropped group, the group it goes before (none: the end).
  std::function<void(const AccountGroup&, std::optional<qint64> beforeGroupId)> onMoveGroup{};
};

class GroupedAccountsList final : public QWidget {
 public:
  static constexpr int kBottomRoom = 88;

  // `container` outlives the list.
  explicit GroupedAccountsList(StateContainer& container, QWidget* parent = nullptr);
  ~GroupedAccountsList() override;

  void setContent(AccountsLedger ledger, std::vector<AccountSection> sections, GroupedAccountsListConfig config);

  [[nodiscard]] const std::optional<QString>& cursor() const noexcept { return cursor_; }
  [[nodiscard]] const std::vector<AccountListStop>& stops() const noexcept { return stops_; }
  // What a drop of `drag` on `zone` of section `section` does: true when
  // the zone took it and the move was called.
  bool drop(const AccountListDrag& drag, const DropZone& zone, int section);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Zone {
    QWidget* widget = nullptr;
    DropZone zone{};
    int section = 0;
  };

  [[nodiscard]] std::set<QString> collapsedSet() const;
  void rebuildSoon();
  void rebuild();
  QWidget* sectionHeader(QWidget* parent, const AccountSection& section, int index, bool selected);
  QWidget* totalRow(QWidget* parent, const AccountSection& section);
  QWidget* footer(QWidget* parent);
  void watchStop(QWidget* widget, const QString& stopId);
  void moveCursor(const QString& stopId);
  void setCollapsed(const QString& sectionKey, bool collapsed);
  void startDrag(QWidget* source, const AccountListDrag& drag, const QString& label);
  [[nodiscard]] const Zone* zoneAt(const QPoint& innerPos) const;

  StateContainer& container_;
  AccountsLedger ledger_;
  std::vector<AccountSection> sections_;
  GroupedAccountsListConfig config_;
  std::vector<AccountListStop> stops_;
  std::optional<QString> cursor_;
  QVBoxLayout* layout_;
  QScrollArea* scroll_ = nullptr;
  QWidget* inner_ = nullptr;
  QFrame* dropLine_ = nullptr;
  std::map<QObject*, QString> stopOf_;  // widget to its stop
  std::map<QObject*, AccountListDrag> dragOf_;
  std::map<QString, QWidget*> widgetOf_;  // stop to its widget, for scrolling
  std::vector<Zone> zones_;
  std::optional<QPoint> pressAt_;
  bool rebuildPending_ = false;
};

}  // namespace pv
