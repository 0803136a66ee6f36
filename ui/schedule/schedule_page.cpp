#include "ui/schedule/schedule_page.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>

#include "app/navigation/destination_ids.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/document_preferences.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/clock.h"
#include "core/date_format.h"
#include "core/enums.h"
#include "core/resilience.h"
#include "core/schedule.h"
#include "database/engine/watch.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/state/money_styles_state.h"
#include "ledger/accounts/amount_function_state.h"
#include "reports/grid/report_grid.h"
#include "schedule/editing/schedule_actions.h"
#include "schedule/state/schedule_page_state.h"
#include "schedule/state/schedule_state.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/stroked_icon.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/lists/list_actions.h"
#include "ui/foundation/lists/print_requests.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/print/report_printer.h"
#include "ui/schedule/schedule_actions.h"
#include "ui/schedule/schedule_calendar.h"
#include "ui/schedule/schedule_export.h"
#include "ui/schedule/schedule_form_dialog.h"
#include "ui/schedule/schedule_form_opener.h"
#include "ui/schedule/schedule_list_view.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

template <class T>
std::vector<T> loadedOrEmpty(const AsyncValue<std::vector<T>>& value) {
  return value.hasData() ? value.value() : std::vector<T>();
}

QIcon cloudIcon(const QColor& colour) {
  return strokedIcon(colour, 20, [](QPainter& p) {
    QPainterPath cloud;
    cloud.moveTo(5.5, 15);
    cloud.arcTo(QRectF(2, 8, 7, 7), 270, -180);
    cloud.arcTo(QRectF(6, 4, 9, 9), 180, -160);
    cloud.arcTo(QRectF(12, 8, 7, 7), 90, -180);
    cloud.closeSubpath();
    p.drawPath(cloud);
  });
}

QIcon eventIcon(const QColor& colour) {
  return strokedIcon(colour, 48, [](QPainter& p) {
    p.drawRoundedRect(QRectF(3, 4, 14, 13), 2, 2);
    p.drawLine(QPointF(3, 8), QPointF(17, 8));
    p.drawLine(QPointF(7, 2), QPointF(7, 5));
    p.drawLine(QPointF(13, 2), QPointF(13, 5));
    p.drawRect(QRectF(11, 11, 3, 3));
  });
}

QPushButton* headerButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAccessibleName(text);
  return button;
}

}  // namespace

const ComputedProvider<ScheduleSavePanelMaker> scheduleSavePanelProvider(
    QStringLiteral("scheduleSavePanelProvider"),
    [](Ref&) -> ScheduleSavePanelMaker { return [](QWidget* context) { return platformSavePanel(context); }; });

SchedulePage::SchedulePage(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("schedule-page"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("schedule-header"));
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(8);
  count_ = plainLabel(header_);
  count_->setObjectName(QStringLiteral("schedule-count"));
  row->addWidget(count_);
  row->addStretch(1);

  auto* viewSwitch = new QFrame(header_);
  viewSwitch->setObjectName(QStringLiteral("schedule-view-switch"));
  auto* switchRow = new QHBoxLayout(viewSwitch);
  switchRow->setContentsMargins(0, 0, 0, 0);
  switchRow->setSpacing(0);
  listView_ = headerButton(viewSwitch, "schedule-view-list", QStringLiteral("Schedule"));
  calendarView_ = headerButton(viewSwitch, "schedule-view-calendar", QStringLiteral("Calendar"));
  auto* views = new QButtonGroup(viewSwitch);
  views->setExclusive(true);
  for (QPushButton* part : {listView_, calendarView_}) {
    part->setCheckable(true);
    part->setMinimumWidth(part->sizeHint().width());
    views->addButton(part);
    switchRow->addWidget(part);
  }
  listView_->setChecked(true);
  row->addWidget(viewSwitch);

  listActions_ = new ListActions(
      QStringLiteral("Export schedule"), QStringLiteral("Print schedule"),
      [this](const QString& format) { exportSchedule(format); },
      [this] {
        if (printAction_) printAction_();
      },
      header_);
  listActions_->setObjectName(QStringLiteral("schedule-list-actions"));
  row->addWidget(listActions_);
  trash_ = headerButton(header_, "schedule-view-trash", QStringLiteral("View trash"));
  row->addWidget(trash_);
  add_ = headerButton(header_, "schedule-add", QStringLiteral("Add"));
  add_->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText), 18));
  row->addWidget(add_);
  column->addWidget(header_);

  note_ = new QFrame(this);
  note_->setObjectName(QStringLiteral("schedule-waiting-note"));
  auto* noteRow = new QHBoxLayout(note_);
  noteRow->setContentsMargins(16, 8, 16, 8);
  noteRow->setSpacing(8);
  const QColor textColour = palette().color(QPalette::WindowText);
  noteIcon_ = plainLabel(note_);
  noteIcon_->setObjectName(QStringLiteral("schedule-waiting-icon"));
  noteIcon_->setPixmap(cloudIcon(textColour).pixmap(20, 20));
  noteCloud_ = new QToolButton(note_);
  noteCloud_->setObjectName(QStringLiteral("schedule-waiting-open-cloud"));
  noteCloud_->setToolTip(QStringLiteral("Cloud"));
  noteCloud_->setAccessibleName(QStringLiteral("Cloud"));
  noteCloud_->setAutoRaise(true);
  noteCloud_->setIcon(cloudIcon(palette().color(QPalette::Highlight)));
  noteCloud_->hide();
  auto* noteText = plainLabel(
      QStringLiteral("Automatic posting is waiting for Cloud sync. You can post a scheduled transaction yourself "
                     "with Post now."),
      note_);
  noteText->setObjectName(QStringLiteral("schedule-waiting-text"));
  noteText->setWordWrap(true);
  noteRow->addWidget(noteIcon_);
  noteRow->addWidget(noteCloud_);
  noteRow->addWidget(noteText, 1);
  note_->hide();
  column->addWidget(note_);

  divider_ = new QFrame(this);
  divider_->setObjectName(QStringLiteral("schedule-divider"));
  divider_->setFrameShape(QFrame::HLine);
  divider_->setFrameShadow(QFrame::Plain);
  column->addWidget(divider_);

  body_ = new QStackedWidget(this);
  body_->setObjectName(QStringLiteral("schedule-body"));
  loading_ = new QWidget(body_);
  loading_->setObjectName(QStringLiteral("schedule-loading"));
  auto* loadingBox = new QVBoxLayout(loading_);
  auto* spinner = new QProgressBar(loading_);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedWidth(120);
  loadingBox->addWidget(spinner, 0, Qt::AlignCenter);
  body_->addWidget(loading_);

  failed_ = plainLabel(body_);
  failed_->setObjectName(QStringLiteral("schedule-load-failed"));
  failed_->setAlignment(Qt::AlignCenter);
  failed_->setWordWrap(true);
  failed_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  body_->addWidget(failed_);

  empty_ = new QWidget(body_);
  empty_->setObjectName(QStringLiteral("schedule-empty"));
  auto* emptyBox = new QVBoxLayout(empty_);
  emptyBox->addStretch(1);
  auto* emptyIcon = plainLabel(empty_);
  emptyIcon->setPixmap(eventIcon(palette().color(QPalette::Mid)).pixmap(48, 48));
  emptyBox->addWidget(emptyIcon, 0, Qt::AlignHCenter);
  auto* emptyTitle = new QLabel(QStringLiteral("No scheduled transactions"), empty_);
  emptyTitle->setObjectName(QStringLiteral("schedule-empty-title"));
  QFont titleFont = emptyTitle->font();
  titleFont.setBold(true);
  titleFont.setPixelSize(18);
  emptyTitle->setFont(titleFont);
  emptyBox->addWidget(emptyTitle, 0, Qt::AlignHCenter);
  auto* emptyText = new QLabel(QStringLiteral("Add recurring bills or income to track upcoming transactions."), empty_);
  emptyText->setObjectName(QStringLiteral("schedule-empty-text"));
  emptyBox->addWidget(emptyText, 0, Qt::AlignHCenter);
  emptyBox->addStretch(1);
  body_->addWidget(empty_);

  list_ = new ScheduleListView(state_, body_);
  body_->addWidget(list_);

  selectedDay_ = state_.read(scheduleClockProvider)->now().toLocalTime().date();
  calendar_ = new ScheduleCalendar(
      state_,
      [this](QDate day) {
        selectedDay_ = day;
        calendar_->setSelectedDay(day);
      },
      body_);
  calendar_->setObjectName(QStringLiteral("schedule-calendar"));
  calendar_->setSelectedDay(selectedDay_);
  body_->addWidget(calendar_);
  column->addWidget(body_, 1);

  connect(listView_, &QPushButton::clicked, this, [this] { setView(ScheduleView::list); });
  connect(calendarView_, &QPushButton::clicked, this, [this] { setView(ScheduleView::calendar); });
  connect(trash_, &QPushButton::clicked, this, [this] { showTrash(); });
  connect(add_, &QPushButton::clicked, this, [this] { add(); });
  connect(noteCloud_, &QToolButton::clicked, this, [this] { (void)goToDestination(state_, DestinationId::cloud); });

  const auto changed = [this](const auto&) { redraw(); };
  state_.observe(this, scheduledTransactionsProvider, changed);
  state_.observe(this, accountsStreamProvider, changed);
  state_.observe(this, payeesStreamProvider, changed);
  state_.observe(this, categoriesStreamProvider, [](const auto&) {});
  state_.observe(this, scheduleAmountSourceProvider, changed);
  state_.observe(this, accountMoneyStylesProvider, changed);
  state_.observe(this, moneyStyleFallbackProvider, changed);
  state_.observe(this, loftdeskDateFormatProvider, changed);
  const auto noteChanged = [this](const auto&) { redrawNote(); };
  state_.observe(this, scheduleAutoPostWaitingLineProvider, noteChanged);
  state_.observe(this, scheduleParkedPostingRecordProvider, noteChanged);
  state_.observe(this, appDestinationIdsProvider, noteChanged);
  // The print dialog is modal: it opens once the counter's change has been
  // told, not inside that notification.
  printOnRequest(*this, state_, schedulePrintRequestProvider, [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (printAction_) printAction_();
        },
        Qt::QueuedConnection);
  });
  live_ = true;
  redraw();
  redrawNote();
}

SchedulePage::~SchedulePage() = default;

void SchedulePage::setView(ScheduleView view) {
  view_ = view;
  listView_->setChecked(view == ScheduleView::list);
  calendarView_->setChecked(view == ScheduleView::calendar);
  redraw();
}

void SchedulePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followWindowWidth();
}

bool SchedulePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) followWindowWidth();
  return QWidget::eventFilter(watched, event);
}

void SchedulePage::followWindowWidth() {
  QWidget* top = window();
  if (top != watchedWindow_) {
    if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    if (top != this) top->installEventFilter(this);
  }
  // Below 600 pixels the calendar needs the header's room.
  listActions_->setVisible(view_ == ScheduleView::list || !isCompactWindow(*this));
}

void SchedulePage::redraw() {
  if (!live_) return;
  const AsyncValue<std::vector<ScheduledTransaction>> schedules = state_.read(scheduledTransactionsProvider);
  accountNames_.clear();
  for (const Account& account : loadedOrEmpty(state_.read(accountsStreamProvider))) {
    accountNames_[account.id] = account.name;
  }
  payeeNames_.clear();
  for (const Payee& payee : loadedOrEmpty(state_.read(payeesStreamProvider))) payeeNames_[payee.id] = payee.name;
  followWindowWidth();

  if (!schedules.hasData()) {
    printAction_ = {};
    header_->hide();
    divider_->hide();
    if (schedules.hasError()) {
      failed_->setText(state_.read(liveCatalogueProvider)->scheduleLoadFailed(errorText(schedules.errorOrNull()->error)));
      body_->setCurrentWidget(failed_);
    } else {
      body_->setCurrentWidget(loading_);
    }
    return;
  }
  header_->show();
  divider_->show();
  shown_ = schedules.value();
  count_->setText(state_.read(liveCatalogueProvider)->scheduleCount(static_cast<int>(shown_.size())));
  printAction_ = [this, list = shown_] { print(list); };

  if (view_ == ScheduleView::calendar) {
    calendar_->setNames(accountNames_, payeeNames_);
    calendar_->setSchedules(shown_);
    calendar_->setSelectedDay(selectedDay_);
    body_->setCurrentWidget(calendar_);
    return;
  }
  if (shown_.empty()) {
    redrawList(shown_);
    body_->setCurrentWidget(empty_);
    return;
  }
  redrawList(shown_);
  body_->setCurrentWidget(list_);
}

void SchedulePage::redrawList(const std::vector<ScheduledTransaction>& schedules) {
  const std::shared_ptr<const AppLocalizations> words = state_.read(liveCatalogueProvider);
  const LoftdeskDateFormat dates = state_.read(loftdeskDateFormatProvider);
  const QDate today = state_.read(scheduleClockProvider)->now().toLocalTime().date();
  const std::shared_ptr<ScheduleAmountSource> source = readyScheduleAmountSource(state_);
  const std::map<qint64, MoneyStyle> styles = state_.read(accountMoneyStylesProvider);
  const MoneyStyle fallback = state_.read(moneyStyleFallbackProvider);
  const auto nameOf = [](const std::map<qint64, QString>& names, std::optional<qint64> id) -> std::optional<QString> {
    if (!id) return std::nullopt;
    const auto found = names.find(*id);
    if (found == names.end()) return std::nullopt;
    return found->second;
  };

  std::vector<ScheduleListItem> items;
  items.reserve(schedules.size());
  for (const ScheduledTransaction& schedule : schedules) {
    ScheduleRowLook look;
    const TransactionType type = fromCode<TransactionType>(static_cast<int>(schedule.type));
    const FrequencyType frequency = fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode));
    look.kind = type == TransactionType::transfer  ? ScheduleRowKind::transfer
                : type == TransactionType::deposit ? ScheduleRowKind::deposit
                                                   : ScheduleRowKind::withdrawal;
    look.once = frequency == FrequencyType::once;
    look.payeeName = nameOf(payeeNames_, schedule.payeeId);
    look.title = type == TransactionType::transfer
                     ? words->dashTransferTo(nameOf(accountNames_, schedule.transferAccountId).value_or(u"?"_s))
                     : look.payeeName.value_or(u"—"_s);
    look.details = nameOf(accountNames_, schedule.accountId).value_or(u"?"_s) + u" · "_s + frequencyLabel(frequency);
    if (schedule.remainingPayments && !look.once) {
      look.details += u" · "_s + words->schedulePaymentsLeft(static_cast<int>(*schedule.remainingPayments));
    }
    const ScheduleWorkedOut worked = scheduleAmountShown(schedule, source.get());
    if (!worked.amount) {
      look.amountText = u"—"_s;
    } else {
      const auto style = styles.find(schedule.accountId);
      const MoneyStyle& money = style == styles.end() ? fallback : style->second;
      const QString sign = type == TransactionType::transfer  ? QString()
                           : type == TransactionType::deposit ? u"+"_s
                                                              : u"\u2212"_s;
      look.amountText = sign + money.format(worked.amount->abs());
    }
    if (worked.fromFormula) look.amountToolTip = words->scheduleFormulaFromFormula(look.amountText);
    look.due = schedule.nextDate <= today;
    look.nextDateText = nextDateLabel(*words, schedule.nextDate, look.due, today, dates);
    items.push_back({schedule, std::move(look)});
  }
  // The view stays; rows of schedules no longer listed go, with their flags.
  list_->setItems(std::move(items));
}

void SchedulePage::redrawNote() {
  if (!live_) return;
  const AsyncValue<bool> waiting = state_.read(scheduleAutoPostWaitingLineProvider);
  const bool shown = waiting.hasData() && waiting.value();
  note_->setVisible(shown);
  if (!shown) return;
  const AsyncValue<bool> parked = state_.read(scheduleParkedPostingRecordProvider);
  const std::vector<DestinationId> destinations = state_.read(appDestinationIdsProvider);
  const bool cloud = parked.hasData() && parked.value() &&
                     std::find(destinations.begin(), destinations.end(), DestinationId::cloud) != destinations.end();
  noteCloud_->setVisible(cloud);
  noteIcon_->setVisible(!cloud);
}

std::pair<ReportGrid, ReportGrid> SchedulePage::gridsOf(const std::vector<ScheduledTransaction>& schedules) const {
  std::map<qint64, QString> categoryNames;
  for (const Category& category : loadedOrEmpty(state_.read(categoriesStreamProvider))) {
    categoryNames[category.id] = category.name;
  }
  const std::map<qint64, MoneyStyle> styles = state_.read(accountMoneyStylesProvider);
  const MoneyStyle fallback = state_.read(moneyStyleFallbackProvider);
  const auto placesOf = [&](qint64 accountId) {
    const auto found = styles.find(accountId);
    return found == styles.end() ? fallback.decimalPlaces : found->second.decimalPlaces;
  };
  const LoftdeskDateFormat dates = state_.read(loftdeskDateFormatProvider);
  const ScheduleDateWriter shortDates = [dates](const QDate& day) { return dates.shortDate(day); };
  return {scheduleGrid(schedules, accountNames_, categoryNames, isoScheduleDates(), plainScheduleAmounts(),
                       payeeNames_, placesOf),
          scheduleGrid(schedules, accountNames_, categoryNames, shortDates,
                       readableScheduleAmounts(state_.read(numberMarksProvider)), payeeNames_, placesOf)};
}

std::pair<ReportGrid, ReportGrid> SchedulePage::grids() const { return gridsOf(shown_); }

void SchedulePage::exportSchedule(const QString& format) {
  if (!printAction_) return;  // nothing listed
  SnackBarHost* host = nearestSnackBarHost(this);
  if (host == nullptr) return;
  auto [file, display] = gridsOf(shown_);
  if (format == QStringLiteral("txt")) display = withCellBreaksBlanked(std::move(display));
  saveGridExport(this, *host, QStringLiteral("Schedule"), file, format, display,
                 state_.read(scheduleSavePanelProvider)(this));
}

void SchedulePage::print(const std::vector<ScheduledTransaction>& schedules) {
  const ReportGrid display = gridsOf(schedules).second;
  state_.read(reportPrinterProvider)(this, display, QStringLiteral("Schedule"));
}

void SchedulePage::showTrash() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  const qint64 portfolioId = state_.read(activePortfolioProvider);
  const std::map<qint64, QString> payees = payeeNames_;
  TrashDialogParts parts;
  parts.title = QStringLiteral("Archived Schedules");
  parts.items = [db, portfolioId, payees](std::function<void(const std::vector<TrashItem>&)> onItems,
                                          std::function<void(std::exception_ptr)> onError) -> std::shared_ptr<void> {
    WatchHandlers<std::vector<ScheduledTransaction>> handlers;
    handlers.value = [onItems, payees](const std::vector<ScheduledTransaction>& deleted) {
      std::vector<TrashItem> items;
      items.reserve(deleted.size());
      for (const ScheduledTransaction& schedule : deleted) {
        QString label = QStringLiteral("Schedule");
        if (schedule.payeeId) {
          if (const auto found = payees.find(*schedule.payeeId); found != payees.end()) label = found->second;
        }
        items.push_back({schedule.id, label});
      }
      onItems(items);
    };
    handlers.error = [onError](const std::exception_ptr& error) { onError(error); };
    return std::make_shared<WatchSubscription>(
        watchTrashedSchedules(*db, portfolioId).subscribe(std::move(handlers)));
  };
  parts.purge = [db](qint64 id) { return purgeTrashedSchedule(*db, id); };
  QPointer<QWidget> self(this);
  StateContainer* const state = &state_;
  parts.restore = [self, state, db](qint64 id) {
    return QFuture<void>(restoreScheduleFromTrash(self, *state, *db, id));
  };
  parts.reportError = [self](std::exception_ptr error) {
    if (self.isNull()) return;
    if (SnackBarHost* host = nearestSnackBarHost(self.data())) {
      (void)showFailureSnackBarOnce(*host, classifyFault(error).message());
    }
  };
  showTrashDialog(this, std::move(parts));
}

void SchedulePage::add() {
  ScheduleFormConfig config;
  if (view_ == ScheduleView::calendar) config.initialDay = selectedDay_;
  (void)openScheduleForm(state_, this, config);
}

}  // namespace pv
