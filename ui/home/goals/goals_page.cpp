#include "ui/home/goals/goals_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <memory>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/access/money/budgets_and_goals.h"
#include "database/tables/accounts_table.h"
#include "database/tables/goals_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"
#include "investments/state/investment_state.h"
#include "reports/balances/account_balances.h"
#include "schedule/home/home_clock.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/elided_lines_label.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/home/goals/goal_form_dialog.h"
#include "ui/home/goals/goal_progress.h"
#include "ui/home/goals/progress_strip.h"
#include "ui/home/page/dashboard_inputs.h"
#include "ui/home/page/home_card_parts.h"

namespace pv {
namespace {

// The toolkit's standard green, for a goal reached.
const QColor kGoalAchievedGreen(0x4C, 0xAF, 0x50);

template <class T>
const std::vector<T>& goalRowsOr(const AsyncValue<std::vector<T>>& value) {
  static const std::vector<T> none;
  return value.hasData() ? value.value() : none;
}

// `cut`: one line, cut with an ellipsis to the room it has.
QLabel* goalMutedLabel(const QString& name, const QString& text, QWidget* parent, bool cut = false) {
  QLabel* label = cut ? new ElidedLinesLabel(text, parent) : plainLabel(text, parent);
  label->setObjectName(name);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

struct TileFacts {
  QString line;
  double progress = 0;
  GoalStatus status = GoalStatus::none;
  QString progressLine;
};

QFrame* goalTile(StateContainer& container, QWidget* page, const Goal& goal, const TileFacts& facts) {
  const QString name = QStringLiteral("goal-%1").arg(goal.id);
  auto* tile = new QFrame();
  tile->setObjectName(name);
  tile->setFrameShape(QFrame::StyledPanel);
  tile->setProperty("card", true);
  auto* across = new QHBoxLayout(tile);
  across->setContentsMargins(16, 12, 8, 12);
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  auto* title = new ElidedLinesLabel(goal.name, tile);
  title->setObjectName(name + QStringLiteral("-name"));
  QFont bold = title->font();
  bold.setWeight(QFont::Medium);
  title->setFont(bold);
  column->addWidget(title);
  column->addWidget(goalMutedLabel(name + QStringLiteral("-line"), facts.line, tile, true));

  auto* bar = new ProgressStrip(6, 3, tile);
  bar->setObjectName(name + QStringLiteral("-bar"));
  bar->setFraction(facts.progress);
  const QPalette& palette = page->palette();
  const QColor fill = facts.status == GoalStatus::achieved ? kGoalAchievedGreen
                      : facts.status == GoalStatus::missed ? palette.color(QPalette::BrightText)
                                                           : palette.color(QPalette::Highlight);
  bar->setColours(fill, palette.color(QPalette::AlternateBase));
  column->addWidget(bar);
  QLabel* progress = goalMutedLabel(name + QStringLiteral("-progress"), facts.progressLine, tile);
  QFont small = progress->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  progress->setFont(small);
  column->addWidget(progress);
  across->addLayout(column, 1);

  auto* menuButton = new QToolButton(tile);
  menuButton->setObjectName(name + QStringLiteral("-menu"));
  menuButton->setIcon(appIcon(AppIcon::more, QPalette::ButtonText));
  menuButton->setAccessibleName(QStringLiteral("More"));
  menuButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(menuButton);
  QAction* edit = menu->addAction(QStringLiteral("Edit"));
  edit->setObjectName(name + QStringLiteral("-edit"));
  edit->setData(QStringLiteral("edit"));
  QAction* remove = menu->addAction(QStringLiteral("Delete"));
  remove->setObjectName(name + QStringLiteral("-delete"));
  remove->setData(QStringLiteral("delete"));
  menuButton->setMenu(menu);
  QObject::connect(edit, &QAction::triggered, page, [&container, page, goal] {
    (void)showEditGoalDialog(container, page, goal);
  });
  QObject::connect(remove, &QAction::triggered, page, [&container, goal] {
    const std::shared_ptr<AppDatabase> db = container.read(documentManagerProvider).database;
    if (!db) return;
    // No question and no undo; the list drops the tile when the write lands.
    whenFinished(deleteGoal(*db, goal.id), [db](const QFuture<void>&) {});
  });
  across->addWidget(menuButton, 0, Qt::AlignTop);
  return tile;
}

}  // namespace

GoalsPage::GoalsPage(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), body_(new QVBoxLayout()) {
  setObjectName(QStringLiteral("goals-page"));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(8, 8, 16, 8);
  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("goals-back"));
  back->setIcon(appIcon(AppIcon::back, QPalette::ButtonText));
  back->setAccessibleName(QStringLiteral("Back"));
  back->setToolTip(QStringLiteral("Back"));
  connect(back, &QToolButton::clicked, this, [this] {
    // Off the covered widget at once, gone once the click is handled.
    hide();
    if (QWidget* over = parentWidget()) over->removeEventFilter(this);
    setParent(nullptr);
    deleteLater();
  });
  bar->addWidget(back);
  auto* title = new QLabel(QStringLiteral("Goals"), this);
  title->setObjectName(QStringLiteral("goals-title"));
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.3);
  title->setFont(large);
  bar->addWidget(title, 1);
  layout->addLayout(bar);
  layout->addLayout(body_, 1);

  auto* foot = new QHBoxLayout();
  foot->setContentsMargins(16, 8, 16, 16);
  foot->addStretch(1);
  auto* add = new QPushButton(QStringLiteral("+  Add goal"), this);
  add->setObjectName(QStringLiteral("goals-add"));
  add->setAccessibleName(QStringLiteral("Add goal"));
  connect(add, &QPushButton::clicked, this, [this] { (void)showAddGoalDialog(container_, this); });
  foot->addWidget(add);
  layout->addLayout(foot);

  const auto changed = [this](const auto&) { scheduleRedraw(); };
  container_.observe(this, goalsStreamProvider, changed);
  container_.observe(this, scopedAccountsProvider, changed);
  container_.observe(this, sharedTransactionsProvider, changed);
  container_.observe(this, sharedSplitsProvider, changed);
  container_.observe(this, accountHoldingsValueProvider, changed);
  container_.observe(this, loftdeskDateFormatProvider, changed);
  redraw();
}

void GoalsPage::scheduleRedraw() {
  // A burst of changes draws once.
  if (redrawQueued_) return;
  redrawQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    redrawQueued_ = false;
    redraw();
  });
}

void GoalsPage::redraw() {
  const AsyncValue<std::vector<Goal>> goals = container_.read(goalsStreamProvider);
  QWidget* next = nullptr;
  if (goals.isLoading()) {
    auto* busy = new QProgressBar();
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(160);
    next = centredHomeState(busy, QStringLiteral("goals-loading"));
  } else if (const AsyncError* error = goals.errorOrNull()) {
    auto* text = plainLabel(errorText(error->error));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    next = centredHomeState(text, QStringLiteral("goals-error"));
  } else if (goals.value().empty()) {
    next = emptyState();
  } else {
    // Held here: read() gives a copy, and the list refers into it.
    const AsyncValue<std::vector<Account>> scoped = container_.read(scopedAccountsProvider);
    const std::vector<Account>& accounts = goalRowsOr(scoped);
    // The dashboard's shared copies: one per change of the lists, not one per draw.
    const std::shared_ptr<const SharedRows<LedgerTransaction>> shared = container_.read(sharedTransactionsProvider);
    const std::shared_ptr<const std::vector<LedgerSplit>> sharedSplits = container_.read(sharedSplitsProvider);
    const SharedRows<LedgerTransaction> noTransactions;
    const std::vector<LedgerSplit> noSplits;
    const SharedRows<LedgerTransaction>& transactions = shared ? *shared : noTransactions;
    const std::vector<LedgerSplit>& splits = sharedSplits ? *sharedSplits : noSplits;
    const std::map<qint64, Decimal> holdings = container_.read(accountHoldingsValueProvider);
    const AccountBalances balances = accountBalances(accounts, transactions, holdings, splits);
    const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
    const LoftdeskDateFormat format = container_.read(loftdeskDateFormatProvider);
    const QDateTime now = container_.read(homeClockProvider)->now();

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("goals-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    for (const Goal& goal : goals.value()) {
      QString accountName = QStringLiteral("—");
      for (const Account& account : accounts) {
        if (account.id == goal.linkedAccountId) accountName = account.name;
      }
      const Decimal balance = goalPageBalance(goal, accounts, balances.rows);
      const GoalType type = goalTypeOf(goal);
      TileFacts facts;
      facts.line = type == GoalType::debtPayoff ? words->goalsDebtLine(accountName) : words->goalsSavingsLine(accountName);
      facts.progress = goalProgress(balance, goal.targetAmount, type);
      facts.status = goalStatus(facts.progress, goal.targetDate, now);
      facts.progressLine =
          words->goalsProgressLine(goalPercent(facts.progress), goalStatusKey(facts.status),
                                   goal.targetDate ? QStringLiteral("yes") : QStringLiteral("no"),
                                   goal.targetDate ? format.named(*goal.targetDate) : QString());
      column->addWidget(goalTile(container_, this, goal, facts));
    }
    column->addStretch(1);
    scroll->setWidget(list);
    next = scroll;
  }
  if (content_ != nullptr) {
    body_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = next;
  content_->setParent(this);
  body_->addWidget(content_);
  content_->show();
}

QWidget* GoalsPage::emptyState() {
  auto* column = new QWidget();
  // 380 wide: centred at its hint width, the wrapped line would be cut.
  column->setFixedWidth(380);
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(12);
  auto* flag = new IconLabel(AppIcon::flag, 48, column);
  flag->setObjectName(QStringLiteral("goals-empty-icon"));
  flag->setForegroundRole(QPalette::Highlight);
  layout->addWidget(flag, 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("No goals yet"), column);
  title->setObjectName(QStringLiteral("goals-empty-title"));
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.2);
  title->setFont(large);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  QLabel* line = goalMutedLabel(QStringLiteral("goals-empty-line"),
                            QStringLiteral("Set a savings target or a debt-payoff goal, linked to one of your accounts."),
                            column);
  line->setAlignment(Qt::AlignCenter);
  line->setWordWrap(true);
  layout->addWidget(line);
  auto* add = new QPushButton(QStringLiteral("+  Add goal"), column);
  add->setObjectName(QStringLiteral("goals-empty-add"));
  add->setAccessibleName(QStringLiteral("Add goal"));
  add->setDefault(true);
  connect(add, &QPushButton::clicked, this, [this] { (void)showAddGoalDialog(container_, this); });
  layout->addWidget(add, 0, Qt::AlignCenter);
  return centredHomeState(column, QStringLiteral("goals-empty"));
}

bool GoalsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
    } else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != this) {
      // What the covered widget adds later must not come up over the page.
      raise();
      QTimer::singleShot(0, this, [this] { raise(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

GoalsPage* showGoalsPage(StateContainer& container, QWidget* over) {
  GoalsPage* page = nullptr;
  for (QObject* child : over->children()) {
    if (auto* open = dynamic_cast<GoalsPage*>(child); open != nullptr && !open->isHidden()) page = open;
  }
  if (page == nullptr) {
    page = new GoalsPage(container, over);
    over->installEventFilter(page);
  }
  page->setGeometry(over->rect());
  page->raise();
  page->show();
  page->setFocus();
  return page;
}

}  // namespace pv
