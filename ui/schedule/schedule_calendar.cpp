#include "ui/schedule/schedule_calendar.h"

#include <QBoxLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

#include "app/preferences/date_format_preference.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "investments/state/money_styles_state.h"
#include "ledger/accounts/amount_function_state.h"
#include "schedule/state/schedule_occurrence_cache.h"
#include "schedule/state/schedule_state.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/foundation/platform/announcer.h"
#include "ui/schedule/schedule_calendar_day_list.h"
#include "ui/schedule/schedule_calendar_grid.h"

namespace pv {
namespace {

constexpr int kBesideFrom = 1000;
constexpr int kDayListWidth = 360;
constexpr int kTitlePixels = 18;

// The localisation of the application's language (English only).
QLocale languageLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

CalendarColours coloursOf(const QWidget& widget) {
  const QPalette& pal = widget.palette();
  const bool dark = pal.color(QPalette::Window).lightness() < 128;
  return {.primary = pal.color(QPalette::Highlight),
          .error = pal.color(QPalette::BrightText),
          .transfer = financeColors(dark ? Brightness::dark : Brightness::light, false).transfer,
          .outline = pal.color(QPalette::Mid)};
}

QToolButton* monthButton(QWidget* parent, const char* name, const QString& label, AppIcon arrow) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(appIcon(arrow, QPalette::ButtonText));
  button->setToolTip(label);
  button->setAccessibleName(label);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

// Seven narrow weekday names from the first weekday; painted, so that it
// says nothing to accessibility.
class ScheduleCalendar::WeekdayRow final : public QWidget {
 public:
  explicit WeekdayRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendar-weekday-row"));
    setFocusPolicy(Qt::NoFocus);
  }
  void setNames(const QStringList& names, const QColor& colour) {
    if (names == names_ && colour == colour_) return;
    names_ = names;
    colour_ = colour;
    setProperty("names", names_);
    update();
  }
  [[nodiscard]] QSize sizeHint() const override { return {200, QFontInfo(font()).pixelSize() + 10}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (names_.isEmpty()) return;
    QPainter p(this);
    QFont small = font();
    small.setPixelSize(std::max(1, QFontInfo(font()).pixelSize() - 2));
    p.setFont(small);
    p.setPen(colour_);
    const double cellWidth = (width() - 6.0) / 7.0;
    for (int i = 0; i < names_.size(); ++i) {
      p.drawText(QRectF(3 + i * cellWidth, 0, cellWidth, height()), Qt::AlignCenter, names_[i]);
    }
  }

 private:
  QStringList names_;
  QColor colour_;
};

struct ScheduleCalendar::Made {
  QDate first;
  QDate last;
  QDate today;
  std::shared_ptr<const CalendarDays> entries;
};

ScheduleCalendar::ScheduleCalendar(StateContainer& state, std::function<void(QDate)> onSelectDay, QWidget* parent)
    : QWidget(parent), state_(state), onSelectDay_(std::move(onSelectDay)) {
  setObjectName(QStringLiteral("schedule-calendar"));
  body_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);

  column_ = new QWidget(this);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(4);
  auto* bar = new QHBoxLayout();
  previous_ = monthButton(column_, "calendar-previous-month", QStringLiteral("Previous month"), AppIcon::chevronLeft);
  title_ = plainLabel(column_);
  title_->setObjectName(QStringLiteral("calendar-month-title"));
  title_->setAlignment(Qt::AlignCenter);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  next_ = monthButton(column_, "calendar-next-month", QStringLiteral("Next month"), AppIcon::chevronRight);
  today_ = new QPushButton(QStringLiteral("Today"), column_);
  today_->setObjectName(QStringLiteral("calendar-today"));
  today_->setFlat(true);
  bar->addWidget(previous_);
  bar->addWidget(title_, 1);
  bar->addWidget(next_);
  bar->addWidget(today_);
  column->addLayout(bar);
  weekdays_ = new WeekdayRow(column_);
  column->addWidget(weekdays_);
  grid_ = new ScheduleCalendarGrid(column_);
  column->addWidget(grid_, 1);

  divider_ = new QFrame(this);
  dayList_ = new ScheduleDayList(state_, this);

  body_->addWidget(column_, 3);
  body_->addWidget(divider_);
  body_->addWidget(dayList_, 2);
  arrange();

  setTabOrder(previous_, next_);
  setTabOrder(next_, today_);
  setTabOrder(today_, grid_);

  connect(previous_, &QToolButton::clicked, this, [this] { onSelectDay_(sameDayInMonth(selectedDay_, -1)); });
  connect(next_, &QToolButton::clicked, this, [this] { onSelectDay_(sameDayInMonth(selectedDay_, 1)); });
  connect(today_, &QPushButton::clicked, this, [this] {
    onSelectDay_(state_.read(scheduleClockProvider)->now().toLocalTime().date());
  });
  grid_->onSelect = [this](QDate day) { onSelectDay_(day); };
  grid_->onToDayList = [this] { dayList_->setFocus(Qt::OtherFocusReason); };
  dayList_->onBackToGrid = [this] { grid_->setFocus(Qt::OtherFocusReason); };

  selectedDay_ = state_.read(scheduleClockProvider)->now().toLocalTime().date();
  const auto restyled = [this](const auto&) {
    stale_ = true;
    redraw();
  };
  state_.observe(this, scheduleAmountSourceProvider, restyled);
  state_.observe(this, accountMoneyStylesProvider, restyled);
  state_.observe(this, moneyStyleFallbackProvider, restyled);
  state_.observe(this, regionLocaleProvider, [this](const auto&) { redraw(); });
  state_.observe(this, loftdeskDateFormatProvider, [this](const auto&) { redraw(); });
  live_ = true;
  redraw();
}

ScheduleCalendar::~ScheduleCalendar() = default;

void ScheduleCalendar::setSchedules(std::vector<ScheduledTransaction> schedules) {
  schedules_ = std::move(schedules);
  stale_ = true;
  redraw();
}

void ScheduleCalendar::setSelectedDay(QDate day) {
  if (!day.isValid() || day == selectedDay_) return;
  selectedDay_ = day;
  redraw();
}

void ScheduleCalendar::setNames(std::map<qint64, QString> accountNames, std::map<qint64, QString> payeeNames) {
  accountNames_ = std::move(accountNames);
  payeeNames_ = std::move(payeeNames);
  stale_ = true;
  redraw();
}

std::shared_ptr<const CalendarDays> ScheduleCalendar::entriesFor(QDate first, QDate last, QDate today) {
  if (!stale_ && made_ && made_->first == first && made_->last == last && made_->today == today) {
    return made_->entries;
  }
  const std::shared_ptr<ScheduleAmountSource> source = readyScheduleAmountSource(state_);
  std::map<QDate, std::vector<CalendarEntry>> byDay =
      state_.read(scheduleOccurrenceCacheProvider)->byDay(schedules_, first, last, source.get(), today);
  const std::map<qint64, MoneyStyle> styles = state_.read(accountMoneyStylesProvider);
  const MoneyStyle fallback = state_.read(moneyStyleFallbackProvider);
  // One style per account present in the grid.
  std::map<qint64, const MoneyStyle*> used;
  auto days = std::make_shared<CalendarDays>();
  for (auto& [day, entries] : byDay) {
    CalendarDayEntries& shown = days->emplace_hint(days->end(), day, CalendarDayEntries{})->second;
    shown.texts.reserve(entries.size());
    for (const CalendarEntry& entry : entries) {
      auto [style, fresh] = used.try_emplace(entry.schedule.accountId, &fallback);
      if (fresh) {
        if (const auto found = styles.find(entry.schedule.accountId); found != styles.end()) {
          style->second = &found->second;
        }
      }
      shown.texts.push_back({calendarAmountText(entry, *style->second),
                             calendarPayeeText(entry, accountNames_, payeeNames_)});
    }
    shown.entries = std::move(entries);
  }
  made_ = std::make_unique<Made>(Made{first, last, today, days});
  stale_ = false;
  return made_->entries;
}

void ScheduleCalendar::redraw() {
  if (!live_) return;
  const QDate today = state_.read(scheduleClockProvider)->now().toLocalTime().date();
  if (!selectedDay_.isValid()) selectedDay_ = today;
  const QDate month = monthOf(selectedDay_);
  const QLocale locale = languageLocale();
  const int firstWeekday = firstDayOfWeekIndexOr(state_.read(regionLocaleProvider), locale);
  const std::vector<QDate> days = calendarGridDays(month, firstWeekday);
  const QDate firstMonth = calendarFirstMonth(schedules_, today);
  const QDate lastMonth = calendarLastMonth(today);
  const CalendarColours colours = coloursOf(*this);

  const std::shared_ptr<const CalendarDays> entries = entriesFor(days.front(), days.back(), today);

  const QString title = locale.toString(month, QStringLiteral("MMMM yyyy"));
  title_->setText(title);
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  titleFont.setPixelSize(kTitlePixels);
  const double natural = QFontMetricsF(titleFont).horizontalAdvance(title);
  const double room = std::max(1, title_->width() - 4);
  if (natural > room) titleFont.setPixelSize(std::max(8, static_cast<int>(kTitlePixels * room / natural)));
  title_->setFont(titleFont);
  previous_->setEnabled(month > firstMonth);
  next_->setEnabled(month < monthOf(lastMonth));

  QStringList names;
  for (int i = 0; i < 7; ++i) {
    const int weekday = (firstWeekday + i) % 7;  // 0 Sunday
    names << locale.standaloneDayName(weekday == 0 ? 7 : weekday, QLocale::NarrowFormat);
  }
  weekdays_->setNames(names, colours.outline);

  grid_->display({.days = days,
                  .month = month,
                  .today = today,
                  .selected = selectedDay_,
                  .firstMonth = firstMonth,
                  .lastMonth = lastMonth,
                  .entries = entries,
                  .colours = colours,
                  .locale = locale});

  const auto found = entries->find(selectedDay_);
  const CalendarDayEntries* selected = found == entries->end() ? nullptr : &found->second;
  dayList_->display(selectedDay_, state_.read(loftdeskDateFormatProvider).shortDate(selectedDay_), selected,
                    DayListNames{&accountNames_, &payeeNames_}, colours);

  if (!lastTitle_.isEmpty() && title != lastTitle_) announce(title);
  lastTitle_ = title;
  const QString selectionLabel = grid_->selectionRegion()->accessibleName();
  if (!lastSelectionLabel_.isEmpty() && selectionLabel != lastSelectionLabel_) announce(selectionLabel);
  lastSelectionLabel_ = selectionLabel;
}

void ScheduleCalendar::announce(const QString& text) {
  const std::shared_ptr<Announcer> announcer = state_.read(announcerProvider);
  if (announcer && announcer->active()) announcer->announce(text, layoutDirection());
}

void ScheduleCalendar::arrange() {
  const bool beside = width() >= kBesideFrom;
  if (beside == beside_ && body_->direction() == (beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) {
    return;
  }
  beside_ = beside;
  body_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  divider_->setFrameShape(beside ? QFrame::VLine : QFrame::HLine);
  if (beside) {
    dayList_->setFixedWidth(kDayListWidth);
    dayList_->setMinimumHeight(0);
    dayList_->setMaximumHeight(QWIDGETSIZE_MAX);
    body_->setStretchFactor(column_, 1);
    body_->setStretchFactor(dayList_, 0);
  } else {
    dayList_->setMinimumWidth(0);
    dayList_->setMaximumWidth(QWIDGETSIZE_MAX);
    body_->setStretchFactor(column_, 3);
    body_->setStretchFactor(dayList_, 2);
  }
}

void ScheduleCalendar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    stale_ = true;
    redraw();
  }
}

void ScheduleCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
  // The title shrinks to fit its new room.
  if (event->size().width() != event->oldSize().width() && !lastTitle_.isEmpty()) redraw();
}

}  // namespace pv
