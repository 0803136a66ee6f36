#include "ui/schedule/schedule_calendar_grid.h"

#include <QCursor>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "ui/foundation/design/literal_text.h"

namespace pv {
namespace {

constexpr int kPad = 3;
constexpr int kDot = 6;
constexpr int kDotGap = 3;
constexpr int kTooltipDelayMs = 400;

// A mark painted in one colour: today's ring or an entry's dot.
class Mark final : public QWidget {
 public:
  Mark(QWidget* parent, bool ring) : QWidget(parent), ring_(ring) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColour(const QColor& colour) {
    colour_ = colour;
    setProperty("colour", colour);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (ring_) {
      p.setPen(QPen(colour_, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(colour_);
      p.drawEllipse(QRectF(rect()));
    }
  }

 private:
  bool ring_;
  QColor colour_;
};

double numberRowHeight(double scale) { return 1.5 * 12.0 * scale + 4.0; }
double lineHeight(double scale) { return 1.3 * 11.0 * scale; }

// `text` in `font`, scaled down to fit `width` when wider.
QFont fitted(QFont font, const QString& text, double width) {
  const double natural = QFontMetricsF(font).horizontalAdvance(text);
  if (natural > width && natural > 0) font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * width / natural)));
  return font;
}

}  // namespace

ScheduleDayCell::ScheduleDayCell(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  tooltipDelay_ = new QTimer(this);
  tooltipDelay_->setSingleShot(true);
  tooltipDelay_->setInterval(kTooltipDelayMs);
  connect(tooltipDelay_, &QTimer::timeout, this, [this] {
    if (underMouse()) {
      if (const QString text = tooltip(); !text.isEmpty()) QToolTip::showText(QCursor::pos(), plainAutoText(text), this);
    }
  });
  // A press by accessibility acts like a pointer press.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onPressed) onPressed(day_);
  });
}

QSize ScheduleDayCell::sizeHint() const { return {100, 80}; }
QSize ScheduleDayCell::minimumSizeHint() const { return {24, 24}; }

double ScheduleDayCell::textScale() const { return calendarTextScale(QFontInfo(font()).pixelSize()); }

void ScheduleDayCell::display(QDate day, bool inMonth, bool isToday, bool isSelected, const CalendarDayEntries* entries,
                           const CalendarColours& colours, const QLocale& locale) {
  const bool same = day == day_ && inMonth == inMonth_ && isToday == isToday_ && entries == entries_ &&
                    colours == colours_ && !objectName().isEmpty();
  if (same) {
    // Only the selection may have moved.
    if (isSelected != isSelected_) {
      isSelected_ = isSelected;
      setChecked(isSelected);
      update();
    }
    return;
  }
  setObjectName(QStringLiteral("calendar-day-") + day.toString(QStringLiteral("yyyy-MM-dd")));
  day_ = day;
  inMonth_ = inMonth;
  isToday_ = isToday;
  isSelected_ = isSelected;
  entries_ = entries;
  colours_ = colours;
  setChecked(isSelected);
  static const std::vector<CalendarEntryTexts> kNone;
  setAccessibleName(dayLabel(locale, day, isToday, entries ? entries->texts : kNone));
  if (isToday && ring_ == nullptr) {
    ring_ = new Mark(this, true);
    ring_->setObjectName(QStringLiteral("calendar-today-ring"));
    ring_->setAccessibleName(QString());
  } else if (!isToday && ring_ != nullptr) {
    delete ring_;
    ring_ = nullptr;
  }
  refit();
  update();
}

QString ScheduleDayCell::tooltip() const {
  if (!content_.tooltip || entries_ == nullptr) return {};
  QStringList lines;
  for (std::size_t i = 0; i < entries_->entries.size(); ++i) {
    lines << calendarTooltipLine(entries_->texts[i], entries_->entries[i].schedule.comment);
  }
  return calendarTooltip(lines);
}

QStringList ScheduleDayCell::lines() const {
  QStringList out;
  if (entries_ == nullptr) return out;
  for (int i = 0; i < content_.listed; ++i) out << entries_->texts[static_cast<std::size_t>(i)].amount;
  if (content_.listMore) out << QStringLiteral("+%1").arg(*content_.listMore);
  return out;
}

std::vector<EntryLook> ScheduleDayCell::lineLooks() const {
  std::vector<EntryLook> out;
  for (int i = 0; entries_ != nullptr && i < content_.listed; ++i) {
    out.push_back(calendarEntryLook(entries_->entries[static_cast<std::size_t>(i)], colours_));
  }
  return out;
}

void ScheduleDayCell::refit() {
  const int count = entries_ ? static_cast<int>(entries_->entries.size()) : 0;
  content_ = dayCellContent(width(), height(), textScale(), count);
  for (int i = 0; i < 3; ++i) {
    auto*& dot = dots_[static_cast<std::size_t>(i)];
    if (i < content_.dots) {
      if (dot == nullptr) {
        dot = new Mark(this, false);
        dot->setObjectName(QStringLiteral("calendar-dot-%1").arg(i));
        dot->show();
      }
      static_cast<Mark*>(dot)->setColour(calendarEntryLook(entries_->entries[static_cast<std::size_t>(i)], colours_).colour);
    } else if (dot != nullptr) {
      delete dot;
      dot = nullptr;
    }
  }
  placeMarks();
}

void ScheduleDayCell::placeMarks() {
  const double scale = textScale();
  const int rowHeight = static_cast<int>(numberRowHeight(scale));
  if (ring_ != nullptr) {
    const int side = rowHeight - 2;
    ring_->setGeometry((width() - side) / 2, kPad, side, side);
    ring_->show();
    static_cast<Mark*>(ring_)->setColour(colours_.primary);
  }
  const int y = kPad + rowHeight + 2;
  for (int i = 0; i < 3; ++i) {
    if (QWidget* dot = dots_[static_cast<std::size_t>(i)]) dot->setGeometry(kPad + 2 + i * (kDot + kDotGap), y, kDot, kDot);
  }
}

void ScheduleDayCell::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  refit();
}

void ScheduleDayCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (isSelected_) {
    QColor fill = colours_.primary;
    fill.setAlphaF(0.14f);
    p.setBrush(fill);
    p.setPen(QPen(colours_.primary, 1.5));
  } else {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pal.color(QPalette::Midlight), 0.5));
  }
  p.drawRoundedRect(frame, 6, 6);

  const double scale = textScale();
  const double rowHeight = numberRowHeight(scale);
  QFont number = font();
  number.setPixelSize(static_cast<int>(12 * scale));
  number.setWeight(isToday_ ? QFont::Bold : QFont::Medium);
  p.setFont(number);
  p.setPen(inMonth_ ? pal.color(QPalette::Text) : colours_.outline);
  p.drawText(QRectF(0, kPad, width(), rowHeight - 2), Qt::AlignCenter, QLocale().toString(day_.day()));

  if (entries_ == nullptr) return;
  const double inner = width() - 2.0 * kPad;
  double y = kPad + rowHeight;
  const double line = lineHeight(scale);
  QFont small = font();
  small.setPixelSize(static_cast<int>(11 * scale));
  for (int i = 0; i < content_.listed; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const EntryLook look = calendarEntryLook(entries_->entries[index], colours_);
    QFont f = small;
    f.setBold(look.bold);
    f = fitted(f, entries_->texts[index].amount, inner);
    p.setFont(f);
    p.setPen(look.colour);
    p.drawText(QRectF(kPad, y, inner, line), Qt::AlignLeft | Qt::AlignVCenter, entries_->texts[index].amount);
    y += line;
  }
  if (content_.listMore) {
    p.setFont(small);
    p.setPen(colours_.outline);
    p.drawText(QRectF(kPad, y, inner, line), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("+%1").arg(*content_.listMore));
  }
  if (content_.dotsMore) {
    QFont tiny = font();
    tiny.setPixelSize(std::max(1, static_cast<int>(9 * scale)));
    p.setFont(tiny);
    p.setPen(colours_.outline);
    const double x = kPad + 2 + 3 * (kDot + kDotGap);
    p.drawText(QRectF(x, kPad + rowHeight, std::max(0.0, width() - x - kPad), kDot + 6.0),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+%1").arg(*content_.dotsMore));
  }
}

void ScheduleDayCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractButton::mousePressEvent(event);
  event->accept();
  if (onPressed) onPressed(day_);
}

void ScheduleDayCell::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ScheduleDayCell::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractButton::mouseDoubleClickEvent(event);
  event->accept();
  if (onDoubleClicked) onDoubleClicked(day_);
}

bool ScheduleDayCell::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      return true;  // shown after our own shorter delay
    case QEvent::Enter:
      if (content_.tooltip) tooltipDelay_->start();
      break;
    case QEvent::Leave:
      tooltipDelay_->stop();
      break;
    default:
      break;
  }
  return QAbstractButton::event(event);
}

ScheduleCalendarGrid::ScheduleCalendarGrid(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("schedule-calendar-grid"));
  setFocusPolicy(Qt::StrongFocus);
  auto* outer = new QGridLayout(this);
  outer->setContentsMargins(3, 3, 3, 3);
  region_ = new QWidget(this);
  region_->setObjectName(QStringLiteral("schedule-calendar-selection"));
  outer->addWidget(region_, 0, 0);
  auto* layout = new QGridLayout(region_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  for (int i = 0; i < 42; ++i) {
    auto* cell = new ScheduleDayCell(region_);
    cell->onPressed = [this, cell](QDate day) { press(cell, day); };
    cell->onDoubleClicked = [this, cell](QDate day) { doubleClick(cell, day); };
    layout->addWidget(cell, i / 7, i % 7);
    cells_[static_cast<std::size_t>(i)] = cell;
  }
  for (int r = 0; r < 6; ++r) layout->setRowStretch(r, 1);
  for (int c = 0; c < 7; ++c) layout->setColumnStretch(c, 1);
}

void ScheduleCalendarGrid::display(const CalendarGridShown& shown) {
  shown_ = shown;
  const CalendarDays* days = shown_.entries.get();
  for (std::size_t i = 0; i < cells_.size() && i < shown_.days.size(); ++i) {
    const QDate day = shown_.days[i];
    const CalendarDayEntries* entries = nullptr;
    if (days != nullptr) {
      if (const auto found = days->find(day); found != days->end()) entries = &found->second;
    }
    cells_[i]->display(day, day.month() == shown_.month.month(), day == shown_.today, day == shown_.selected, entries,
                    shown_.colours, shown_.locale);
  }
  if (ScheduleDayCell* selected = cellFor(shown_.selected)) {
    region_->setAccessibleName(selected->accessibleName());
  }
}

ScheduleDayCell* ScheduleCalendarGrid::cellFor(QDate day) const {
  for (ScheduleDayCell* cell : cells_) {
    if (cell->day() == day) return cell;
  }
  return nullptr;
}

void ScheduleCalendarGrid::ask(QDate day) {
  if (calendarHolds(day, shown_.firstMonth, shown_.lastMonth) && onSelect) onSelect(day);
}

void ScheduleCalendarGrid::press(const ScheduleDayCell* cell, QDate day) {
  pressedDay_ = day;
  pressedCell_ = cell;
  setFocus(Qt::MouseFocusReason);
  ask(day);
}

void ScheduleCalendarGrid::doubleClick(const ScheduleDayCell* cell, QDate day) {
  // The day of the first click on this cell: selecting it may have moved
  // the grid to another month under the pointer.
  if (cell == pressedCell_ && pressedDay_.isValid()) day = pressedDay_;
  pressedCell_ = nullptr;
  if (!calendarHolds(day, shown_.firstMonth, shown_.lastMonth)) return;
  setFocus(Qt::MouseFocusReason);
  ask(day);
  if (onToDayList) onToDayList();
}

void ScheduleCalendarGrid::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) {
    event->ignore();
    return;
  }
  const QDate day = shown_.selected;
  switch (event->key()) {
    case Qt::Key_Left:
      ask(day.addDays(-1));
      break;
    case Qt::Key_Right:
      ask(day.addDays(1));
      break;
    case Qt::Key_Up:
      ask(day.addDays(-7));
      break;
    case Qt::Key_Down:
      ask(day.addDays(7));
      break;
    case Qt::Key_PageUp:
      ask(sameDayInMonth(day, -1));
      break;
    case Qt::Key_PageDown:
      ask(sameDayInMonth(day, 1));
      break;
    case Qt::Key_Home:
      ask(shown_.today);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (onToDayList) onToDayList();
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
}

void ScheduleCalendarGrid::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!hasFocus()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(shown_.colours.primary, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

void ScheduleCalendarGrid::focusInEvent(QFocusEvent* event) {
  QFrame::focusInEvent(event);
  update();
}

void ScheduleCalendarGrid::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  update();
}

}  // namespace pv
