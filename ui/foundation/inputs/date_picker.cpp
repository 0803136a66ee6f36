#include "ui/foundation/inputs/date_picker.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/week_start.h"
#include "app/state/state_container.h"

namespace pv {

LoftdeskDatePicker::LoftdeskDatePicker(const DatePickerParts& parts, OrderedDateDelegate delegate,
                                       std::optional<int> firstDayOfWeekIndex, QWidget* parent)
    : QDialog(parent),
      parts_(parts),
      delegate_(delegate),
      calendar_(new QCalendarWidget(this)),
      input_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("date-picker"));
  setWindowTitle(parts_.helpText.value_or(QStringLiteral("Date")));
  auto* layout = new QVBoxLayout(this);
  if (parts_.helpText.has_value()) {
    auto* help = plainLabel(*parts_.helpText, this);
    help->setObjectName(QStringLiteral("date-picker-help"));
    layout->addWidget(help);
  }
  calendar_->setObjectName(QStringLiteral("date-picker-calendar"));
  calendar_->setCalendar(OrderedDateDelegate::calendar());
  if (firstDayOfWeekIndex.has_value()) {
    WeekStartLocalizations(calendar_->locale(), *firstDayOfWeekIndex).applyTo(*calendar_);
  }
  calendar_->setDateRange(parts_.first, parts_.last);
  calendar_->setSelectedDate(parts_.initial);
  layout->addWidget(calendar_);

  input_->setObjectName(QStringLiteral("date-picker-input"));
  input_->setPlaceholderText(delegate_.compactDateHint());
  input_->setText(delegate_.formatCompactDate(calendar_->selectedDate()));
  layout->addWidget(input_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setObjectName(QStringLiteral("date-picker-ok"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("date-picker-cancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (chosen().has_value()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
    const QString shown = delegate_.formatCompactDate(calendar_->selectedDate());
    if (input_->text() != shown) input_->setText(shown);
  });
  connect(calendar_, &QCalendarWidget::activated, this, [this] { accept(); });
  connect(input_, &QLineEdit::textEdited, this, [this] { typed(); });
}

std::optional<QDate> LoftdeskDatePicker::chosen() const {
  const std::optional<QDate> day = delegate_.parseCompactDate(input_->text());
  if (!day.has_value() || *day < parts_.first || *day > parts_.last) return std::nullopt;
  return day;
}

void LoftdeskDatePicker::typed() {
  const std::optional<QDate> day = chosen();
  ok_->setEnabled(day.has_value());
  if (day.has_value()) calendar_->setSelectedDate(*day);
}

std::optional<QDate> showLoftdeskDatePicker(QWidget* context, StateContainer& state, const DatePickerParts& parts) {
  // On the heap: a context destroyed while the picker runs takes its child
  // picker with it, and a picker on the stack would then be deleted twice.
  auto* picker = new LoftdeskDatePicker(parts, OrderedDateDelegate(state.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(state.read(regionLocaleProvider)), context);
  const QPointer<LoftdeskDatePicker> alive(picker);
  const bool accepted = picker->exec() == QDialog::Accepted;
  if (alive.isNull()) return std::nullopt;
  const std::optional<QDate> day = accepted ? picker->chosen() : std::nullopt;
  delete picker;
  return day;
}

QDateTime pickedDay(const QDate& picked, const std::optional<QDateTime>& stored) {
  if (stored.has_value() && stored->toLocalTime().date() == picked) return *stored;
  return picked.startOfDay();
}

}  // namespace pv
