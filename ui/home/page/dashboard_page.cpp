#include "ui/home/page/dashboard_page.h"

#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "app/navigation/destination_ids.h"
#include "app/state/document_session.h"
#include "app/state/onboarding_services.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "reports/criteria/report_kind.h"
#include "schedule/home/dashboard_totals.h"
#include "schedule/home/home_layout.h"
#include "ui/accounts/home/home_accounts_card.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/whole_ledger_disclosure_banner.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/home/customize_home_dialog.h"
#include "ui/home/goals/goals_cards.h"
#include "ui/home/goals/goals_page.h"
#include "ui/home/page/activity_cards.h"
#include "ui/home/page/dashboard_inputs.h"
#include "ui/home/page/home_actions.h"
#include "ui/home/page/home_card_parts.h"
#include "ui/home/page/schedule_look_ahead_cards.h"

namespace pv {
namespace {

constexpr int kTileWidth = 220;
constexpr int kTileGap = 16;

const FinanceColors& coloursFor(const QWidget& widget) {
  const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
  return financeColors(dark ? Brightness::dark : Brightness::light, false);
}

// The figures' own threads, one fewer than the cores: the UI thread keeps
// one while the parts of a computation run side by side.
QThreadPool* figuresPool() {
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    return made;
  }();
  return pool;
}

// Whatever the cards read besides the figures and the snapshot: a change of
// any of these makes every card anew.
struct CardsLook {
  std::vector<HomeCard> cards;
  bool compact = false;
  std::shared_ptr<const AppLocalizations> words;
  ThemeChoice theme;
  const FinanceColors* colours = nullptr;
  friend bool operator==(const CardsLook&, const CardsLook&) = default;
};

// Whether the card would show the same for both.
bool sameCardInputs(HomeCard card, const AppLocalizations& words, const DashboardFigures& before,
                    const DashboardSnapshot& was, const DashboardFigures& now, const DashboardSnapshot& is) {
  switch (card) {
    case HomeCard::summary:
      return netWorthFigure(before.ledger, was.currencies, was.baseCurrencyId, words) ==
                 netWorthFigure(now.ledger, is.currencies, is.baseCurrencyId, words) &&
             before.expense == now.expense && before.income == now.income &&
             before.fallbackCodes == now.fallbackCodes && was.baseStyle == is.baseStyle;
    case HomeCard::accounts:
      return false;
    case HomeCard::upcoming:
      return before.lookAhead.upcoming == now.lookAhead.upcoming;
    case HomeCard::forecast:
      return before.lookAhead.forecast == now.lookAhead.forecast && was.baseStyle == is.baseStyle;
    case HomeCard::recent:
      return before.activity.recent == now.activity.recent && was.accounts == is.accounts &&
             was.activity.payeeNames == is.activity.payeeNames &&
             was.activity.categoryNames == is.activity.categoryNames &&
             was.activity.accountStyles == is.activity.accountStyles &&
             was.activity.fallbackStyle == is.activity.fallbackStyle &&
             was.activity.dateFormat == is.activity.dateFormat;
    case HomeCard::cashFlow:
      return before.activity.lastTwelveMonths == now.activity.lastTwelveMonths;
    case HomeCard::netWorthTrend:
      return before.activity.netWorthTrend == now.activity.netWorthTrend;
    case HomeCard::goals:
      return before.goalAmounts == now.goalAmounts;
    case HomeCard::budgetGoals:
      return before.budgetRows == now.budgetRows && was.baseStyle == is.baseStyle;
  }
  return false;
}

}  // namespace

// The cards the page shows, in the layout's order (null where a card has
// nothing to show), and what they were made of.
struct ShownCards {
  CardsLook look;
  QVBoxLayout* column = nullptr;
  std::vector<QPointer<QWidget>> widgets;
  std::shared_ptr<const DashboardFigures> figures;
  std::shared_ptr<const DashboardSnapshot> snapshot;
};

DashboardPage::DashboardPage(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), frame_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("DashboardPage"));
  frame_->setContentsMargins(0, 0, 0, 0);
  container_.observe(this, dashboardInputsProvider,
                     [this](const std::shared_ptr<const DashboardInputs>& inputs) { inputsChanged(inputs); });
  container_.observe(this, homeLayoutProvider, [this](const HomeLayout&) {
    if (showingCards_) showCards();
  });
}

DashboardPage::~DashboardPage() { cancelFigures(); }

void DashboardPage::inputsChanged(const std::shared_ptr<const DashboardInputs>& inputs) {
  inputs_ = inputs;
  ++generation_;
  cancelFigures();
  if (inputs->gate.kind != DashboardGateKind::ready || inputs->snapshot->accounts.empty()) {
    // Nothing is computed of these: the sums let go of the last list.
    totals_.reset();
  }
  if (inputs->gate.kind == DashboardGateKind::loading) {
    showLoading();
    return;
  }
  if (inputs->gate.kind == DashboardGateKind::failed) {
    auto* text = plainLabel(container_.read(liveCatalogueProvider)->dashError(inputs->gate.error));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    showContent(centredHomeState(text, QStringLiteral("dashboard-error")));
    return;
  }
  if (inputs->snapshot->accounts.empty()) {
    // The welcome screen reads nothing of the inputs: one stays up.
    if (!showingState(QStringLiteral("dashboard-welcome"))) showContent(welcomeScreen());
    return;
  }
  // Until the first figures arrive the page shows the progress indicator;
  // after that the cards stay up while the next ones are computed.
  if (!showingCards_) showLoading();
  // The lists and values of one change arrive one after another in the same
  // turn: the computation starts from the next one, with the last inputs.
  if (startQueued_) return;
  startQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        startQueued_ = false;
        startFigures();
      },
      Qt::QueuedConnection);
}

void DashboardPage::startFigures() {
  if (!inputs_ || inputs_->gate.kind != DashboardGateKind::ready || inputs_->snapshot->accounts.empty()) return;
  const std::uint64_t generation = generation_;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  running_ = cancelled;
  ++runs_.started;
  std::shared_ptr<const DashboardSnapshot> snapshot = inputs_->snapshot;
  if (!totals_) totals_ = std::make_shared<DashboardTotals>();
  QFuture<std::shared_ptr<const DashboardFigures>> running =
      QtConcurrent::run(figuresPool(), [snapshot, cancelled, totals = totals_, hook = startHook_] {
        if (hook) hook(*snapshot);
        try {
          return std::shared_ptr<const DashboardFigures>(std::make_shared<DashboardFigures>(
              computeDashboardFigures(*snapshot, figuresPool(), cancelled.get(), totals.get())));
        } catch (const DashboardFiguresCancelled&) {
          return std::shared_ptr<const DashboardFigures>();  // none: overtaken
        }
      });
  whenFinished(this, running, [this, generation](const QFuture<std::shared_ptr<const DashboardFigures>>& done) {
    std::shared_ptr<const DashboardFigures> figures;
    try {
      QFuture<std::shared_ptr<const DashboardFigures>> ended = done;
      figures = ended.result();
    } catch (...) {
      if (generation != generation_) return;
      showingCards_ = false;
      auto* text = plainLabel(container_.read(liveCatalogueProvider)->dashError(errorText(std::current_exception())));
      text->setAlignment(Qt::AlignCenter);
      showContent(centredHomeState(text, QStringLiteral("dashboard-error")));
      return;
    }
    if (!figures) {
      ++runs_.cancelled;
      return;
    }
    computed(generation, std::move(figures));
  });
}

void DashboardPage::cancelFigures() {
  if (running_) running_->store(true, std::memory_order_relaxed);
  running_.reset();
}

bool DashboardPage::showingState(const QString& name) const {
  return content_ != nullptr && !showingCards_ && content_->objectName() == name;
}

void DashboardPage::showLoading() {
  if (showingState(QStringLiteral("dashboard-loading"))) return;
  auto* busy = new QProgressBar();
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedWidth(160);
  showContent(centredHomeState(busy, QStringLiteral("dashboard-loading")));
}

void DashboardPage::computed(std::uint64_t generation, std::shared_ptr<const DashboardFigures> figures) {
  if (generation != generation_) return;  // overtaken by a newer snapshot
  figures_ = std::move(figures);
  showCards();
}

void DashboardPage::showContent(QWidget* content) {
  showingCards_ = false;
  shown_.reset();
  if (content_ != nullptr) {
    frame_->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  content_->setParent(this);
  frame_->addWidget(content_);
  content_->show();
}

void DashboardPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool compact = window()->width() < kCompactHomeWidth;
  if (compact != compact_) {
    compact_ = compact;
    if (showingCards_) showCards();
  }
}

void DashboardPage::showCards() {
  if (!figures_ || !inputs_ || !inputs_->snapshot) return;
  compact_ = window()->width() < kCompactHomeWidth;
  CardsLook look{container_.read(homeLayoutProvider).visible(), compact_, container_.read(liveCatalogueProvider),
                 container_.read(themeControllerProvider), &coloursFor(*this)};
  if (showingCards_ && shown_ != nullptr && shown_->look == look) {
    updateCards();
    return;
  }
  auto* scroll = new ScrollableReveal();
  scroll->setObjectName(QStringLiteral("dashboard-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget();
  list->setObjectName(QStringLiteral("dashboard-list"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  column->addWidget(new WholeLedgerDisclosureBanner(container_, QStringLiteral("Home"), list));

  auto* customize = new QToolButton(list);
  customize->setObjectName(QStringLiteral("dashboard-customize"));
  customize->setIcon(appIcon(AppIcon::tune, QPalette::ButtonText));
  customize->setToolTip(QStringLiteral("Customize Home"));
  customize->setAccessibleName(QStringLiteral("Customize Home"));
  connect(customize, &QToolButton::clicked, this, [this] { showCustomizeHomeDialog(container_, this); });
  column->addWidget(customize, 0, Qt::AlignRight);

  auto shown = std::make_unique<ShownCards>(ShownCards{std::move(look), column, {}, figures_, inputs_->snapshot});
  for (const HomeCard card : shown->look.cards) {
    QWidget* made = makeCard(card, list);
    if (made != nullptr) column->addWidget(made);
    shown->widgets.push_back(made);
  }
  column->addStretch(1);
  scroll->setWidget(list);
  showContent(scroll);
  shown_ = std::move(shown);
  showingCards_ = true;
}

void DashboardPage::updateCards() {
  ShownCards& shown = *shown_;
  const DashboardFigures& before = *shown.figures;
  const DashboardSnapshot& was = *shown.snapshot;
  const DashboardFigures& now = *figures_;
  const DashboardSnapshot& is = *inputs_->snapshot;
  QWidget* const list = shown.column->parentWidget();
  int position = 2;  // after the disclosure banner and the customize button
  for (std::size_t i = 0; i < shown.look.cards.size(); ++i) {
    const HomeCard card = shown.look.cards[i];
    QPointer<QWidget>& widget = shown.widgets[i];
    if (card == HomeCard::accounts && widget != nullptr) {
      // Updated in place: what the card keeps of its own (its folds) stays.
      static_cast<HomeAccountsCard*>(widget.data())->setLedger(now.ledger);
    } else if (!sameCardInputs(card, *shown.look.words, before, was, now, is)) {
      QWidget* const made = makeCard(card, list);
      if (widget != nullptr) {
        shown.column->removeWidget(widget);
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
      }
      if (made != nullptr) {
        shown.column->insertWidget(position, made);
        // At once, not in the layout's queued turn: the page is whole when
        // the new figures are in.
        made->show();
      }
      widget = made;
    }
    if (widget != nullptr) ++position;
  }
  shown.figures = figures_;
  shown.snapshot = inputs_->snapshot;
}

QWidget* DashboardPage::makeCard(HomeCard card, QWidget* list) {
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  const auto activitySources = [&] {
    return ActivityCardSources{container_, this, *inputs_->snapshot, *figures_, *words, coloursFor(*this)};
  };
  switch (card) {
    case HomeCard::summary:
      return summaryCard(compact_);
    case HomeCard::accounts: {
      StateContainer& container = container_;
      auto* accounts = new HomeAccountsCard(
          container_, [&container] { goToDestination(container, DestinationId::accounts); }, list);
      accounts->setObjectName(QStringLiteral("home-accounts"));
      accounts->setLedger(figures_->ledger);
      return accounts;
    }
    case HomeCard::upcoming:
      return upcomingBillsCard(container_, figures_->lookAhead, this);
    case HomeCard::forecast:
      return forecastCard(container_, figures_->lookAhead, inputs_->snapshot->baseStyle);
    case HomeCard::recent:
      return recentTransactionsCard(activitySources());
    case HomeCard::cashFlow:
      return cashFlowCard(activitySources());
    case HomeCard::netWorthTrend:
      return netWorthTrendCard(activitySources());
    case HomeCard::goals:
      return goalsSummaryPanel(container_, figures_->goalAmounts, [this] { showGoalsPage(container_, this); }, list);
    case HomeCard::budgetGoals:
      return budgetGoalsPanel(container_, figures_->budgetRows, coloursFor(*this), inputs_->snapshot->baseStyle,
                              [this] { goToDestination(container_, DestinationId::categories); }, list);
  }
  return nullptr;
}

QWidget* DashboardPage::summaryCard(bool compact) {
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  const DashboardSnapshot& snapshot = *inputs_->snapshot;
  const DashboardFigures& figures = *figures_;
  const FinanceColors& colours = coloursFor(*this);
  const NetWorthFigure worth = netWorthFigure(figures.ledger, snapshot.currencies, snapshot.baseCurrencyId, *words);
  const Decimal zero;
  const Decimal net = figures.net();

  StateContainer& container = container_;
  const Period month(PeriodType::currentMonth);
  auto report = [&container, month](ReportKind kind) {
    return [&container, month, kind] { openReportPreset(container, kind, month); };
  };
  struct Tile {
    QString name;
    MetricCardContent content;
    std::function<void()> tap;
  };
  std::vector<Tile> tiles;
  tiles.push_back({QStringLiteral("metric-net-worth"),
                   {words->dashNetWorth(), worth.value, AppIcon::accountBalance, std::nullopt, worth.note,
                    worth.fallbackCodes, compact},
                   [&container] { goToDestination(container, DestinationId::accounts); }});
  tiles.push_back({QStringLiteral("metric-spending"),
                   {words->dashSpendingThisMonth(), snapshot.baseStyle.format(figures.expense), AppIcon::trendingDown,
                    figures.expense > zero ? std::optional<QColor>(colours.negative) : std::nullopt, std::nullopt,
                    figures.fallbackCodes, compact},
                   report(ReportKind::category)});
  tiles.push_back({QStringLiteral("metric-income"),
                   {words->dashIncomeThisMonth(), snapshot.baseStyle.format(figures.income), AppIcon::trendingUp,
                    figures.income > zero ? std::optional<QColor>(colours.positive) : std::nullopt, std::nullopt,
                    figures.fallbackCodes, compact},
                   report(ReportKind::category)});
  tiles.push_back({QStringLiteral("metric-net"),
                   {words->dashNetThisMonth(), snapshot.baseStyle.format(net), AppIcon::savings,
                    net < zero ? colours.negative : colours.positive, std::nullopt, figures.fallbackCodes, compact},
                   report(ReportKind::cashflow)});

  auto* card = new QWidget();
  card->setObjectName(QStringLiteral("home-summary"));
  if (compact) {
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kTileGap);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
      auto* tile = new MetricCard(tiles[i].name, tiles[i].content, tiles[i].tap, card);
      tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
      grid->addWidget(tile, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
  } else {
    auto* flow = new FlowLayout(kTileGap, kTileGap, card);
    flow->setContentsMargins(0, 0, 0, 0);
    for (Tile& each : tiles) {
      auto* tile = new MetricCard(each.name, each.content, each.tap, card);
      tile->setFixedWidth(kTileWidth);
      flow->addWidget(tile);
    }
  }
  return card;
}

QWidget* DashboardPage::welcomeScreen() {
  auto* column = new QWidget();
  column->setMaximumWidth(420);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(column);
  layout->setSpacing(12);
  auto* icon = new IconLabel(AppIcon::wallet, 56, column);
  icon->setObjectName(QStringLiteral("dashboard-welcome-icon"));
  icon->setForegroundRole(QPalette::Highlight);
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = new QLabel(QStringLiteral("Welcome to Pennyvane Loftdesk"), column);
  title->setObjectName(QStringLiteral("dashboard-welcome-title"));
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.5);
  title->setFont(large);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  layout->addWidget(title);
  auto* body = plainLabel(
      QStringLiteral("Add an account to get started, or bring your existing data over from Pennyvane."), column);
  body->setObjectName(QStringLiteral("dashboard-welcome-body"));
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  QPalette palette = body->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  body->setPalette(palette);
  layout->addWidget(body);
  auto* import =
      new QPushButton(appIcon(AppIcon::inbox, QPalette::ButtonText), QStringLiteral("Import Pennyvane data"), column);
  import->setObjectName(QStringLiteral("dashboard-import"));
  import->setDefault(true);
  import->setAccessibleName(QStringLiteral("Import Pennyvane data"));
  connect(import, &QPushButton::clicked, this, [this] {
    try {
      // A pushed page of its own; nothing waits for it here.
      (void)container_.read(importPageOpenerProvider)->openImportPage(this);
    } catch (...) {
      showFailure(classifyFault(std::current_exception()).message());
    }
  });
  layout->addWidget(import);
  auto* sample =
      new QPushButton(appIcon(AppIcon::flask, QPalette::ButtonText), QStringLiteral("Load sample data"), column);
  sample->setObjectName(QStringLiteral("dashboard-load-sample"));
  sample->setAccessibleName(QStringLiteral("Load sample data"));
  sample->setFlat(false);
  connect(sample, &QPushButton::clicked, this, [this] { loadSample(); });
  layout->addWidget(sample);

  auto* scroll = new QScrollArea();
  scroll->setObjectName(QStringLiteral("dashboard-welcome"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* box = new QWidget();
  box->setObjectName(QStringLiteral("dashboard-welcome-column"));
  auto* rows = new QVBoxLayout(box);
  rows->addStretch(1);
  auto* across = new QHBoxLayout();
  across->addStretch(0);
  across->addWidget(column, 1);
  across->addStretch(0);
  rows->addLayout(across);
  rows->addStretch(1);
  scroll->setWidget(box);
  return scroll;
}

void DashboardPage::loadSample() {
  if (sampleBusy_) return;
  StartedSampleLoad started = startSampleLoad(container_);
  sampleBusy_ = true;
  const QPointer<DashboardPage> self(this);
  // The database is held until the load ends, whatever becomes of the page.
  whenFinished(started.loading, [self, db = started.db](const QFuture<SampleLoadResult>& done) {
    DashboardPage* const page = self.data();
    if (page == nullptr) return;
    page->sampleBusy_ = false;
    SampleLoadResult result;
    try {
      result = sampleLoadResultOf(done);
    } catch (...) {
      result = SampleLoadResult{false, classifyFault(std::current_exception()).message()};
    }
    if (result.success) return;  // the new accounts rebuild the page
    const QString message = result.message.value_or(QString());
    page->showFailure(message.isEmpty() ? QStringLiteral("Could not load sample.") : message);
  });
}

void DashboardPage::showFailure(const QString& message) {
  SnackBarHost* host = nearestSnackBarHost(this);
  if (host == nullptr) host = dynamic_cast<SnackBarHost*>(window()->findChild<QWidget*>(QStringLiteral("dashboardMessageArea")));
  if (host == nullptr) {
    host = new SnackBarHost(window(), std::make_shared<SystemClock>());
    host->setObjectName(QStringLiteral("dashboardMessageArea"));
  }
  host->show(SnackBarContent{.message = message, .showCloseIcon = true, .duration = std::chrono::milliseconds(4000)});
}

}  // namespace pv
