#include "ui/schedule/schedule_calendar_day_list.h"

#include <QApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

#include <set>
#include <vector>

#include "app/state/state_container.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/future_watch.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/schedule/schedule_glyphs.h"

namespace pv {
namespace {

// One line of text, cut with an ellipsis at whatever width it is given.
class ElidedTitle final : public QLabel {
 public:
  explicit ElidedTitle(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

// Drawn once per glyph and colour: a day may list a hundred rows.
QIcon glyphIcon(ScheduleGlyph glyph, const QColor& colour) {
  static std::map<std::pair<int, QRgb>, QIcon> drawn;
  const std::pair<int, QRgb> key{static_cast<int>(glyph), colour.rgba()};
  auto found = drawn.find(key);
  if (found == drawn.end()) found = drawn.emplace(key, scheduleGlyph(glyph, colour)).first;
  return found->second;
}

QToolButton* dayActionButton(QWidget* parent, const QString& name, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  button->setIconSize(QSize(kScheduleGlyphSize, kScheduleGlyphSize));
  return button;
}

QString nameIn(const std::map<qint64, QString>* names, std::optional<qint64> id) {
  if (names == nullptr || !id) return {};
  const auto found = names->find(*id);
  return found == names->end() ? QString() : found->second;
}

}  // namespace

ScheduleDayRow::ScheduleDayRow(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 6, 12, 6);
  column->setSpacing(2);
  auto* top = new QHBoxLayout();
  title_ = new ElidedTitle(this);
  title_->setObjectName(QStringLiteral("day-row-title"));
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  amount_ = plainLabel(this);
  amount_->setObjectName(QStringLiteral("day-row-amount"));
  top->addWidget(title_, 1);
  top->addWidget(amount_);
  column->addLayout(top);
  auto* bottom = new QHBoxLayout();
  account_ = plainLabel(this);
  account_->setObjectName(QStringLiteral("day-row-account"));
  bottom->addWidget(account_, 1);
  post_ = dayActionButton(this, {}, QStringLiteral("Post now"));
  enter_ = dayActionButton(this, {}, QStringLiteral("Enter into register"));
  skip_ = dayActionButton(this, {}, QStringLiteral("Skip"));
  edit_ = dayActionButton(this, {}, QStringLiteral("Edit schedule"));
  delete_ = dayActionButton(this, {}, QStringLiteral("Delete schedule"));
  for (QToolButton* button : {post_, enter_, skip_, edit_, delete_}) bottom->addWidget(button);
  column->addLayout(bottom);
  connect(post_, &QToolButton::clicked, this, [this] { run(Kind::postNow); });
  connect(enter_, &QToolButton::clicked, this, [this] { run(Kind::enter); });
  connect(skip_, &QToolButton::clicked, this, [this] { run(Kind::skip); });
  connect(edit_, &QToolButton::clicked, this, [this] { edit(); });
  connect(delete_, &QToolButton::clicked, this, [this] { remove(); });
}

void ScheduleDayRow::display(const CalendarEntry& entry, const CalendarEntryTexts& texts, const DayListNames& names,
                          const CalendarColours& colours) {
  const QString payee = nameIn(names.payeeNames, entry.schedule.payeeId);
  const QString account = nameIn(names.accountNames, entry.schedule.accountId);
  // A row drawn for the same entry and names has nothing to change.
  if (shown_ && entry.isNextDate == entry_.isNextDate && entry.beforeToday == entry_.beforeToday &&
      entry.amounts == entry_.amounts && texts == texts_ && colours == colours_ && payee == payee_.value_or(QString()) &&
      account == accountName_ && entry.schedule == entry_.schedule) {
    return;
  }
  shown_ = true;
  entry_ = entry;
  texts_ = texts;
  colours_ = colours;
  accountName_ = account;
  const qint64 id = entry.schedule.id;
  setObjectName(QStringLiteral("day-row-%1").arg(id));
  post_->setObjectName(QStringLiteral("day-post-%1").arg(id));
  enter_->setObjectName(QStringLiteral("day-enter-%1").arg(id));
  skip_->setObjectName(QStringLiteral("day-skip-%1").arg(id));
  edit_->setObjectName(QStringLiteral("day-edit-%1").arg(id));
  delete_->setObjectName(QStringLiteral("day-delete-%1").arg(id));

  payee_ = payee.isEmpty() ? std::nullopt : std::optional(payee);
  const bool transfer = fromCode<TransactionType>(static_cast<int>(entry.schedule.type)) == TransactionType::transfer;
  const QString title = transfer ? texts.payee : payee.isEmpty() ? QStringLiteral("—") : payee;
  title_->setText(title);

  const QString amount = entry.amounts.amount && entry.amounts.fromFormula
                             ? QStringLiteral("%1 (from a formula)").arg(texts.amount)
                             : texts.amount;
  amount_->setText(amount);
  const EntryLook look = calendarEntryLook(entry, colours);
  QFont amountFont = amount_->font();
  amountFont.setBold(look.bold);
  amount_->setFont(amountFont);
  QPalette amountPalette = amount_->palette();
  amountPalette.setColor(QPalette::WindowText, look.colour);
  amount_->setPalette(amountPalette);

  account_->setText(account.isEmpty() ? QStringLiteral("?") : account);
  QFont smallFont = account_->font();
  smallFont.setPixelSize(std::max(1, QFontInfo(font()).pixelSize() - 2));
  account_->setFont(smallFont);
  QPalette accountPalette = account_->palette();
  accountPalette.setColor(QPalette::WindowText, colours.outline);
  account_->setPalette(accountPalette);

  const QColor normal = palette().color(QPalette::ButtonText);
  post_->setIcon(glyphIcon(ScheduleGlyph::postArrow, entry.beforeToday ? colours.primary : normal));
  enter_->setIcon(glyphIcon(ScheduleGlyph::enterArrow, normal));
  skip_->setIcon(glyphIcon(ScheduleGlyph::skip, normal));
  edit_->setIcon(glyphIcon(ScheduleGlyph::edit, normal));
  delete_->setIcon(glyphIcon(ScheduleGlyph::remove, normal));
  refreshButtons();
}

void ScheduleDayRow::setRuleAbove(bool rule) {
  if (rule == ruleAbove_) return;
  ruleAbove_ = rule;
  update();
}

void ScheduleDayRow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!ruleAbove_) return;
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::Midlight), 1));
  p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

void ScheduleDayRow::refreshButtons() {
  const bool next = entry_.isNextDate;
  for (QToolButton* button : {post_, enter_, skip_}) button->setVisible(next);
  post_->setEnabled(!busy_);
  enter_->setEnabled(!busy_);
  const bool once = fromCode<FrequencyType>(static_cast<int>(entry_.schedule.frequencyCode)) == FrequencyType::once;
  skip_->setEnabled(!busy_ && !once);
}

std::optional<QString> ScheduleDayRow::payeeName() const { return payee_; }

void ScheduleDayRow::run(Kind kind) {
  if (busy_ || !entry_.isNextDate) return;
  const ScheduleDayActions actions = state_.read(scheduleDayActionsProvider);
  const ScheduleDayActions::Action& action = kind == Kind::postNow ? actions.postNow
                                             : kind == Kind::enter ? actions.enterIntoRegister
                                                                   : actions.skipNext;
  if (!action) return;
  busy_ = true;
  refreshButtons();
  QFuture<void> running;
  try {
    running = action(QPointer<QWidget>(this), state_, entry_.schedule, payeeName());
  } catch (...) {
    running = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  QPointer<ScheduleDayRow> self(this);
  whenFinished(running, [self, failed = actions.failed](QFuture<void> ended) {
    if (ScheduleDayRow* row = self.data(); row != nullptr) {
      row->busy_ = false;
      row->refreshButtons();
    }
    try {
      rethrowIfFailed(ended);
    } catch (...) {
      if (failed) failed(std::current_exception());
    }
  });
}

void ScheduleDayRow::edit() {
  const ScheduleDayActions actions = state_.read(scheduleDayActionsProvider);
  if (actions.edit) actions.edit(QPointer<QWidget>(this), entry_.schedule);
}

void ScheduleDayRow::remove() {
  const ScheduleDayActions actions = state_.read(scheduleDayActionsProvider);
  if (!actions.remove) return;
  // Its database failures are the action's caller's: passed on like the others.
  QFuture<void> running;
  try {
    running = actions.remove(QPointer<QWidget>(this), state_, entry_.schedule, payeeName());
  } catch (...) {
    running = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  whenFinished(running, [failed = actions.failed](QFuture<void> ended) {
    try {
      rethrowIfFailed(ended);
    } catch (...) {
      if (failed) failed(std::current_exception());
    }
  });
}

ScheduleDayList::ScheduleDayList(StateContainer& state, QWidget* parent) : QFrame(parent), state_(state) {
  setObjectName(QStringLiteral("schedule-day-list"));
  // Reached by Enter from the grid, not by Tab: its rows' buttons are.
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  heading_ = plainLabel(this);
  heading_->setObjectName(QStringLiteral("schedule-day-heading"));
  QFont headingFont = heading_->font();
  headingFont.setBold(true);
  headingFont.setPixelSize(QFontInfo(headingFont).pixelSize() + 2);
  heading_->setFont(headingFont);
  heading_->setContentsMargins(12, 8, 12, 8);
  column->addWidget(heading_);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus);
  rowsBox_ = new QWidget(scroll);
  rows_ = new QVBoxLayout(rowsBox_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  rows_->addStretch(1);
  scroll->setWidget(rowsBox_);
  column->addWidget(scroll, 1);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

ScheduleDayList::~ScheduleDayList() { disconnect(focusWatch_); }

void ScheduleDayList::display(QDate, const QString& heading, const CalendarDayEntries* entries,
                              const DayListNames& names, const CalendarColours& colours) {
  border_ = colours.primary;
  heading_->setText(heading);
  const std::size_t count = entries ? entries->entries.size() : 0;
  std::map<qint64, QPointer<ScheduleDayRow>> kept;
  std::vector<ScheduleDayRow*> order;
  order.reserve(count);
  // A schedule's row stays its own (its busy flag with it); new ones take
  // the rows of schedules no longer listed, when they are free.
  std::set<qint64> listed;
  for (std::size_t i = 0; i < count; ++i) listed.insert(entries->entries[i].schedule.id);
  std::vector<ScheduleDayRow*> spare;
  for (const auto& [id, held] : byId_) {
    ScheduleDayRow* row = held.data();
    if (row == nullptr || listed.contains(id)) continue;
    if (row->busy()) {
      row->deleteLater();
    } else {
      spare.push_back(row);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const CalendarEntry& entry = entries->entries[i];
    ScheduleDayRow* row = nullptr;
    if (const auto found = byId_.find(entry.schedule.id); found != byId_.end()) row = found->second.data();
    if (row == nullptr && !spare.empty()) {
      row = spare.back();
      spare.pop_back();
    }
    if (row == nullptr) row = new ScheduleDayRow(state_, rowsBox_);
    row->display(entry, entries->texts[i], names, colours);
    row->setRuleAbove(i > 0);
    kept[entry.schedule.id] = row;
    order.push_back(row);
  }
  for (ScheduleDayRow* row : spare) row->deleteLater();
  byId_ = std::move(kept);
  // Lay the rows out again only when their order changed.
  bool same = rows_->count() == static_cast<int>(order.size()) + 1;
  for (std::size_t i = 0; same && i < order.size(); ++i) {
    same = rows_->itemAt(static_cast<int>(i))->widget() == order[i];
  }
  if (!same) {
    while (rows_->count() > 1) delete rows_->takeAt(0);
    for (ScheduleDayRow* row : order) rows_->insertWidget(rows_->count() - 1, row);
  }
  for (ScheduleDayRow* row : order) row->show();
  update();
}

ScheduleDayRow* ScheduleDayList::rowFor(qint64 scheduleId) const {
  const auto found = byId_.find(scheduleId);
  return found == byId_.end() ? nullptr : found->second.data();
}

QWidget* ScheduleDayList::firstControl() const {
  for (int i = 0; i < rows_->count(); ++i) {
    if (auto* row = dynamic_cast<ScheduleDayRow*>(rows_->itemAt(i)->widget())) {
      for (auto* button : row->findChildren<QToolButton*>()) {
        if (button->isVisible() && button->isEnabled()) return button;
      }
    }
  }
  return const_cast<ScheduleDayList*>(this);
}

bool ScheduleDayList::focusWithin() const {
  const QWidget* focused = QApplication::focusWidget();
  return focused != nullptr && (focused == this || isAncestorOf(focused));
}

void ScheduleDayList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
    event->accept();
    if (onBackToGrid) onBackToGrid();
    return;
  }
  QFrame::keyPressEvent(event);
}

void ScheduleDayList::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!focusWithin()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border_, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace pv
