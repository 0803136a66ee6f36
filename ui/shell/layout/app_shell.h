// The main window's content while a document is open: the navigation (a
// side rail on wide shells, a bottom bar with a "More" sheet on narrow
// ones), the top bar and the body, which holds one place per entry of the
// navigation list and shows the selected one. A page is made the first time
// its entry is selected and lives on while hidden, without following the
// state's changes until it is shown again. UI thread only.
#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

#include "ui/shell/navigation/destinations.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pv {

class CompactNavigationBar;
class DestinationButton;
class ShellDuties;
class StateContainer;
class TopBar;
struct BadgeValues;

class AppShell final : public QWidget {
 public:
  // `container` must outlive the shell.
  explicit AppShell(StateContainer& container, QWidget* parent = nullptr);

  // The select action of the rail, the bar and the sheet: a user's choice
  // of the entry at `index`.
  void select(int index);
  void openGlobalSearch();

  [[nodiscard]] bool isCompact() const noexcept { return compact_; }
  // The page of `id`, or null while it has not been shown or the list has
  // no such entry.
  [[nodiscard]] QWidget* page(DestinationId id) const;
  // The start-up duties, made when the shell is first shown; null before.
  [[nodiscard]] ShellDuties* duties() const noexcept { return duties_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void destinationsChanged(const AppDestinations& list);
  void rebuildPages();
  // The page of the entry at `index`, made in its place when first needed.
  QWidget* pageAt(std::size_t index);
  void rebuildRail();
  void showSelection();
  void showBadges();
  void applyLayout();
  void openMoreSheet();
  [[nodiscard]] int shownIndex() const;
  [[nodiscard]] BadgeValues badges() const;

  StateContainer& container_;
  AppDestinations destinations_;
  bool haveDestinations_ = false;
  // Each entry's place in the body: its page once made, an empty stand-in
  // before.
  struct BodySlot {
    QWidget* widget = nullptr;
    bool made = false;
  };
  std::map<DestinationId, BodySlot> slots_;
  std::vector<DestinationButton*> railEntries_;
  QScrollArea* rail_;
  QWidget* railEntriesBox_;
  QVBoxLayout* railColumn_;
  QWidget* railDivider_;
  TopBar* topBar_;
  QStackedWidget* body_;
  CompactNavigationBar* compactBar_;
  bool compact_ = false;
  bool focusedOnce_ = false;
  ShellDuties* duties_ = nullptr;
  // The page last put on screen; leaving it ends its notices.
  std::optional<DestinationId> shownPage_;
};

}  // namespace pv
