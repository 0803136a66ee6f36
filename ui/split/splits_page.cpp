#include "ui/split/splits_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/resilience.h"
#include "documents/launch/split_claims.h"
#include "split/records/database_split_store.h"
#include "split/state/split_store_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/split/splits_home_view.h"
#include "ui/split/splits_page_actions.h"

namespace pv {

namespace {

QWidget* centred(QWidget* inner, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  column->addWidget(inner, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return box;
}

}  // namespace

SplitsPage::SplitsPage(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("SplitsPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  auto* progress = new QProgressBar(stack_);
  progress->setObjectName(QStringLiteral("splits-loading"));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  stack_->addWidget(centred(progress, stack_));

  failure_ = plainLabel(stack_);
  failure_->setObjectName(QStringLiteral("splits-load-failed"));
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setWordWrap(true);
  stack_->addWidget(centred(failure_, stack_));

  const auto changed = [this](const auto&) {
    shownStore_ = nullptr;  // made again even for the same store
    scheduleRefresh();
  };
  state_.observe(this, splitStoreProvider, [this](const auto&) { scheduleRefresh(); });
  state_.observe(this, loftdeskDateFormatProvider, changed);
  state_.observe(this, splitsPageActionsProvider, changed);
  state_.observe(this, loftdeskSplitCaptureEpochProvider, [this](const auto&) { offerPendingInvite(); });
  state_.observe(this, authSessionProvider, [this](const auto&) { offerPendingInvite(); });
  refresh();
}

void SplitsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  offerPendingInvite();
}

void SplitsPage::offerPendingInvite() {
  if (!isVisible()) return;
  const AuthSession* session = state_.read(authSessionProvider).dataOrNull();
  if (session == nullptr || !session->uid || session->uid->isEmpty()) return;
  std::pair<int, QString> key{state_.read(loftdeskSplitCaptureEpochProvider), *session->uid};
  if (offeredFor_ == key) return;
  const SplitsPageActions actions = state_.read(splitsPageActionsProvider);
  if (!actions.offerPending) return;
  offeredFor_ = std::move(key);
  (void)actions.offerPending(state_, this);
}

void SplitsPage::scheduleRefresh() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void SplitsPage::refresh() {
  const AsyncValue<std::shared_ptr<DatabaseSplitStore>> loaded = state_.read(splitStoreProvider);
  if (const AsyncError* error = loaded.errorOrNull()) {
    failure_->setText(QStringLiteral("Could not load splits: ") + errorText(error->error));
    stack_->setCurrentIndex(1);
    return;
  }
  if (!loaded.hasData() || loaded.value() == nullptr) {
    stack_->setCurrentIndex(0);
    return;
  }
  const std::shared_ptr<DatabaseSplitStore>& store = loaded.value();
  if (home_ != nullptr && shownStore_ == store.get()) {
    stack_->setCurrentWidget(home_);
    return;
  }
  int tab = 0;
  if (home_ != nullptr) {
    tab = static_cast<SplitsHomeView*>(home_)->tabs().currentIndex();
    stack_->removeWidget(home_);
    home_->hide();
    home_->deleteLater();
  }
  const LoftdeskDateFormat format = state_.read(loftdeskDateFormatProvider);
  SplitsHomeInputs inputs{.defaultCurrency = QStringLiteral("USD"),
                          .dayFormatter = [format](const QDate& day) { return format.named(day); },
                          .actions = state_.read(splitsPageActionsProvider),
                          .skippedRows = store->skippedRows()};
  auto* home = new SplitsHomeView(state_, store, std::move(inputs), stack_);
  home->tabs().setCurrentIndex(tab);
  home_ = home;
  shownStore_ = store.get();
  stack_->addWidget(home_);
  stack_->setCurrentWidget(home_);
}

}  // namespace pv
