#include "ui/shell/layout/app_shell.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/state/telemetry_values.h"
#include "app/state/nav_history.h"
#include "app/state/telemetry.h"
#include "core/free_memory.h"
#include "ui/shell/duties/shell_duties.h"
#include "ui/shell/welcome/onboarding.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/platform/announcer.h"
#include "ui/shell/layout/global_search_presenter.h"
#include "ui/shell/layout/navigation_controls.h"
#include "ui/shell/layout/shell_layout.h"
#include "ui/shell/menu/menu_model.h"
#include "ui/shell/shortcuts/global_shortcuts.h"
#include "ui/shell/topbar/top_bar.h"
#include "app/navigation/shell_inputs.h"

namespace pv {

namespace {

QWidget* divider(Qt::Orientation orientation, const QString& name, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setObjectName(name);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Mid));
  line->setPalette(palette);
  if (orientation == Qt::Horizontal) {
    line->setFixedHeight(1);
  } else {
    line->setFixedWidth(1);
  }
  return line;
}

}  // namespace

AppShell::AppShell(StateContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      rail_(new QScrollArea(this)),
      railEntriesBox_(new QWidget),
      railColumn_(new QVBoxLayout(railEntriesBox_)),
      railDivider_(divider(Qt::Vertical, QStringLiteral("railDivider"), this)),
      topBar_(new TopBar(container, [this] { openGlobalSearch(); }, this)),
      body_(new QStackedWidget(this)),
      compactBar_(new CompactNavigationBar([this](int index) { select(index); }, [this] { openMoreSheet(); }, this)) {
  setObjectName(QStringLiteral("AppShell"));
  setFocusPolicy(Qt::ClickFocus);

  rail_->setObjectName(QStringLiteral("sideRail"));
  rail_->setFrameShape(QFrame::NoFrame);
  rail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rail_->setWidgetResizable(true);
  railColumn_->setContentsMargins(6, 0, 6, 8);
  railColumn_->setSpacing(4);
  railColumn_->addWidget(new RailHeader(railEntriesBox_));
  railColumn_->addStretch(1);
  rail_->setWidget(railEntriesBox_);
  body_->setObjectName(QStringLiteral("shellBody"));

  auto* main = new QWidget(this);
  main->setObjectName(QStringLiteral("mainColumn"));
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(topBar_);
  column->addWidget(divider(Qt::Horizontal, QStringLiteral("topBarDivider"), main));
  column->addWidget(body_, 1);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->addWidget(rail_, 0, 0);
  grid->addWidget(railDivider_, 0, 1);
  grid->addWidget(main, 0, 2);
  grid->addWidget(compactBar_, 1, 0, 1, 3);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(0, 1);

  // The search binding, then the global key map. Command+K and Control+K
  // are both primary+K here.
  std::vector<GlobalShortcut> keyMap{{primaryShortcut(Qt::Key_K), [this] { openGlobalSearch(); }}};
  std::ranges::move(buildGlobalShortcuts(*this, container_), std::back_inserter(keyMap));
  installShortcuts(*this, keyMap);

  // Kept alive while the shell is: the history records the user's moves,
  // the reconciler follows the open document.
  container_.observe(this, navHistoryProvider, [](const NavHistory&) {});
  container_.observe(this, documentProtectionReconcilerProvider,
                     [](const std::shared_ptr<DocumentProtectionReconciler>&) {});
  container_.observe(this, appDestinationsProvider, [this](const AppDestinations& list) { destinationsChanged(list); });
  container_.observe(this, selectedSectionProvider, [this](const int&) { showSelection(); });
  container_.observe(this, sidePanelVisibleProvider, [this](const bool&) { applyLayout(); });
  container_.observe(this, dueScheduleCountProvider, [this](const int&) { showBadges(); });
  container_.observe(this, doctorNoticeCountProvider, [this](const int&) { showBadges(); });
  container_.observe(this, autoSyncStatusProvider, [this](const AutoSyncStatus&) { showBadges(); });

  compact_ = isCompactShellWidth(width());
  applyLayout();
}

void AppShell::destinationsChanged(const AppDestinations& list) {
  const AppDestinations previous = std::exchange(destinations_, list);
  const bool first = !std::exchange(haveDestinations_, true);
  rebuildPages();
  rebuildRail();
  if (!first) {
    const int selection =
        selectionAfterDestinationsChange(destinations_, previous, container_.read(selectedSectionProvider));
    container_.controller(navHistoryProvider)
        .onDestinationsChanged(
            [this, previous](int index) { return indexAfterDestinationsChange(index, destinations_, previous); },
            selection);
  }
  showSelection();
}

void AppShell::rebuildPages() {
  std::map<DestinationId, BodySlot> kept;
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    const AppDestination& entry = destinations_[i];
    BodySlot slot;
    if (const auto found = slots_.find(entry.id); found != slots_.end()) {
      slot = found->second;
      slots_.erase(found);
    } else {
      slot.widget = new QWidget(body_);
      slot.widget->setObjectName(QStringLiteral("unbuiltPage_") + destinationName(entry.id));
    }
    kept.emplace(entry.id, slot);
    const int at = static_cast<int>(i);
    if (body_->indexOf(slot.widget) != at) {
      body_->removeWidget(slot.widget);
      body_->insertWidget(at, slot.widget);
    }
  }
  for (const auto& [id, slot] : slots_) {
    body_->removeWidget(slot.widget);
    delete slot.widget;
  }
  slots_ = std::move(kept);
}

QWidget* AppShell::pageAt(std::size_t index) {
  const AppDestination entry = destinations_[index];
  const BodySlot slot = slots_.at(entry.id);
  if (slot.made) return slot.widget;
  QWidget* const page = entry.page(container_, body_);
  body_->insertWidget(body_->indexOf(slot.widget), page);
  // Current before the stand-in goes, so that no other page shows meanwhile.
  body_->setCurrentWidget(page);
  body_->removeWidget(slot.widget);
  delete slot.widget;
  slots_.at(entry.id) = BodySlot{page, true};
  return page;
}

void AppShell::rebuildRail() {
  for (DestinationButton* entry : railEntries_) delete entry;
  railEntries_.clear();
  const std::shared_ptr<Announcer> announcer = container_.read(announcerProvider);
  const int count = static_cast<int>(destinations_.size());
  for (int i = 0; i < count; ++i) {
    const AppDestination& entry = destinations_[static_cast<std::size_t>(i)];
    const QString label = destinationLabel(entry.id);
    auto* button = new DestinationButton(DestinationButton::Shape::stacked, label, railEntriesBox_);
    button->setObjectName(QStringLiteral("railEntry_") + destinationName(entry.id));
    new DestinationFocusAnnouncer(button->label(), destinationAnnouncement(label, i, count), announcer);
    connect(button, &QAbstractButton::clicked, this, [this, i] { select(i); });
    // Below the header, above the closing stretch.
    railColumn_->insertWidget(1 + i, button);
    button->show();
    railEntries_.push_back(button);
  }
  rail_->setFixedWidth(railEntriesBox_->sizeHint().width() + rail_->verticalScrollBar()->sizeHint().width());
  compactBar_->setDestinations(destinations_, shownIndex(), badges());
  showBadges();
}

int AppShell::shownIndex() const {
  const int selected = container_.read(selectedSectionProvider);
  return selected >= 0 && static_cast<std::size_t>(selected) < destinations_.size() ? selected : 0;
}

BadgeValues AppShell::badges() const {
  return BadgeValues{container_.read(dueScheduleCountProvider), container_.read(doctorNoticeCountProvider),
                     container_.read(autoSyncStatusProvider).needsAttention};
}

void AppShell::showSelection() {
  if (destinations_.empty()) return;
  const int shown = shownIndex();
  // The pages left behind stop following before the shown one is made or
  // comes back; it hears what it missed once it is on screen.
  const AppDestination entry = destinations_[static_cast<std::size_t>(shown)];
  for (const auto& [id, slot] : slots_) {
    if (slot.made && id != entry.id) container_.setScopeOpen(slot.widget, false);
  }
  QWidget* const page = pageAt(static_cast<std::size_t>(shown));
  body_->setCurrentWidget(page);
  // A notice raised over the page left behind would cover the new one.
  if (shownPage_.has_value() && *shownPage_ != entry.id) {
    if (SnackBarHost* host = nearestSnackBarHost(this)) host->endPageNotices();
  }
  shownPage_ = entry.id;
  for (std::size_t i = 0; i < railEntries_.size(); ++i) railEntries_[i]->setChecked(static_cast<int>(i) == shown);
  compactBar_->setSelected(shown);
  topBar_->setSection(destinationLabel(entry.id), entry.helpTopic);
  // Last: what the page hears may move the selection on.
  container_.setScopeOpen(page, true);
  // What the page made or dropped on its way in is settled by then.
  returnFreeMemorySoon(std::chrono::seconds(1));
}

void AppShell::showBadges() {
  const BadgeValues values = badges();
  for (std::size_t i = 0; i < railEntries_.size() && i < destinations_.size(); ++i) {
    railEntries_[i]->setIcons(navIconFor(destinations_[i], values), destinations_[i].selectedIcon);
  }
  compactBar_->setBadges(values);
}

void AppShell::applyLayout() {
  const bool railShown = !compact_ && container_.read(sidePanelVisibleProvider);
  rail_->setVisible(railShown);
  railDivider_->setVisible(railShown);
  compactBar_->setVisible(compact_);
  topBar_->setCompact(compact_);
}

void AppShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = isCompactShellWidth(event->size().width());
  if (compact == compact_) return;
  compact_ = compact;
  applyLayout();
}

void AppShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (duties_ == nullptr) {
    ShellDutyHooks hooks;
    hooks.onboarding = [](QWidget* shell, StateContainer& container) { (void)maybeShowOnboarding(shell, container); };
    duties_ = new ShellDuties(*this, container_, std::move(hooks));
  }
  if (std::exchange(focusedOnce_, true)) return;
  setFocus(Qt::OtherFocusReason);
}

void AppShell::select(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= destinations_.size()) return;
  const AppDestination entry = destinations_[static_cast<std::size_t>(index)];
  if (entry.id == DestinationId::settings && container_.read(doctorNoticeCountProvider) > 0) {
    container_.set(settingsJumpToTabProvider, std::optional<SettingsTab>(SettingsTab::document));
  }
  container_.set(selectedSectionProvider, index);
  container_.read(telemetryProvider)
      ->log(TelemetryEvent{QStringLiteral("screen_view"), {{QStringLiteral("screen"), entry.helpTopic}}});
}

void AppShell::openGlobalSearch() {
  const std::shared_ptr<GlobalSearchPresenter> presenter = container_.read(globalSearchPresenterProvider);
  if (!presenter) return;
  QPointer<AppShell> alive(this);
  presenter->present(window(), [alive](int section) {
    if (alive) alive->container_.set(selectedSectionProvider, section);
  });
}

void AppShell::openMoreSheet() {
  auto* sheet = new MoreSheet(destinations_, shownIndex(), badges(), [this](int index) { select(index); }, this);
  const QRect area(mapToGlobal(QPoint(0, 0)), size());
  const int height = std::min(sheet->sizeHint().height(), area.height());
  sheet->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
  sheet->open();
}

QWidget* AppShell::page(DestinationId id) const {
  const auto found = slots_.find(id);
  return found == slots_.end() || !found->second.made ? nullptr : found->second.widget;
}

}  // namespace pv
