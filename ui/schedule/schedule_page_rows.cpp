#include "ui/schedule/schedule_page_rows.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "app/state/app_state.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/enums.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/schedule.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/schedule/schedule_actions.h"
#include "ui/schedule/schedule_glyphs.h"

namespace pv {
namespace {

QToolButton* actionButton(QWidget* parent, const QString& name, const QString& label, ScheduleGlyph kind,
                          const QColor& colour) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(label);
  button->setAccessibleName(label);
  button->setAutoRaise(true);
  button->setIconSize(QSize(kScheduleGlyphSize, kScheduleGlyphSize));
  button->setIcon(scheduleGlyph(kind, colour));
  return button;
}

// One line of text, cut with an ellipsis at whatever width it is given.
class ElidedLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
  }
};

bool isOnce(const ScheduledTransaction& schedule) {
  return fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode)) == FrequencyType::once;
}

void tellFailure(QWidget* row, std::exception_ptr failure) {
  if (SnackBarHost* host = nearestSnackBarHost(row)) {
    (void)showFailureSnackBarOnce(*host, classifyFault(failure).message());
  }
}

}  // namespace

ScheduleListRow::ScheduleListRow(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  const QColor normal = palette().color(QPalette::WindowText);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(16, 8, 8, 8);
  outer->setSpacing(12);

  avatar_ = new QLabel(this);
  avatar_->setObjectName(QStringLiteral("schedule-row-avatar"));
  avatar_->setFixedSize(36, 36);
  avatar_->setAlignment(Qt::AlignCenter);
  outer->addWidget(avatar_, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  title_ = new ElidedLabel(this);
  title_->setObjectName(QStringLiteral("schedule-row-title"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  column->addWidget(title_);

  auto* second = new QHBoxLayout;
  second->setSpacing(4);
  details_ = new ElidedLabel(this);
  details_->setObjectName(QStringLiteral("schedule-row-details"));
  second->addWidget(details_, 1);

  auto* amounts = new QVBoxLayout;
  amounts->setSpacing(0);
  amount_ = new QLabel(this);
  amount_->setObjectName(QStringLiteral("schedule-row-amount"));
  amount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  nextDate_ = new QLabel(this);
  nextDate_->setObjectName(QStringLiteral("schedule-row-next-date"));
  nextDate_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  amounts->addWidget(amount_);
  amounts->addWidget(nextDate_);
  second->addLayout(amounts);

  post_ = actionButton(this, QStringLiteral("schedule-row-post"), QStringLiteral("Post now"), ScheduleGlyph::postTick,
                       normal);
  postingMark_ = new QProgressBar(this);
  postingMark_->setObjectName(QStringLiteral("schedule-row-posting"));
  postingMark_->setRange(0, 0);
  postingMark_->setTextVisible(false);
  postingMark_->setFixedSize(16, 16);
  postingMark_->hide();
  enter_ = actionButton(this, QStringLiteral("schedule-row-enter"), QStringLiteral("Enter into register"),
                        ScheduleGlyph::enterLines, normal);
  skip_ = actionButton(this, QStringLiteral("schedule-row-skip"), QStringLiteral("Skip"), ScheduleGlyph::skip, normal);
  edit_ = actionButton(this, QStringLiteral("schedule-row-edit"), QStringLiteral("Edit schedule"), ScheduleGlyph::edit,
                       normal);
  delete_ = actionButton(this, QStringLiteral("schedule-row-delete"), QStringLiteral("Delete schedule"),
                         ScheduleGlyph::remove, normal);
  more_ = actionButton(this, QStringLiteral("schedule-row-menu"), QStringLiteral("Show menu"), ScheduleGlyph::more,
                       normal);
  menu_ = new QMenu(more_);
  menu_->setObjectName(QStringLiteral("schedule-row-menu-items"));
  QAction* skipItem = menu_->addAction(QStringLiteral("Skip"));
  skipItem->setObjectName(QStringLiteral("schedule-row-menu-skip"));
  QAction* editItem = menu_->addAction(QStringLiteral("Edit schedule"));
  editItem->setObjectName(QStringLiteral("schedule-row-menu-edit"));
  QAction* deleteItem = menu_->addAction(QStringLiteral("Delete schedule"));
  deleteItem->setObjectName(QStringLiteral("schedule-row-menu-delete"));
  more_->setMenu(menu_);
  more_->setPopupMode(QToolButton::InstantPopup);
  for (QWidget* control : std::initializer_list<QWidget*>{post_, postingMark_, enter_, skip_, edit_, delete_, more_}) {
    second->addWidget(control, 0, Qt::AlignVCenter);
  }
  column->addLayout(second);
  outer->addLayout(column, 1);

  connect(post_, &QToolButton::clicked, this, [this] { postNow(); });
  connect(enter_, &QToolButton::clicked, this, [this] { enter(); });
  connect(skip_, &QToolButton::clicked, this, [this] { skip(); });
  connect(edit_, &QToolButton::clicked, this, [this] { edit(); });
  connect(delete_, &QToolButton::clicked, this, [this] { remove(); });
  connect(skipItem, &QAction::triggered, this, [this] { skip(); });
  connect(editItem, &QAction::triggered, this, [this] { edit(); });
  connect(deleteItem, &QAction::triggered, this, [this] { remove(); });
  arrange();
}

void ScheduleListRow::display(const ScheduledTransaction& schedule, const ScheduleRowLook& look) {
  schedule_ = schedule;
  payee_ = look.payeeName;
  due_ = look.due;
  const std::shared_ptr<const AppLocalizations> words = state_.read(liveCatalogueProvider);
  const TransactionType type = fromCode<TransactionType>(static_cast<int>(schedule.type));
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const FinanceColors& finance = financeColors(dark ? Brightness::dark : Brightness::light, false);
  const QColor tint = type == TransactionType::transfer  ? finance.transfer
                      : type == TransactionType::deposit ? finance.positive
                                                         : finance.negative;
  QColor background = tint;
  background.setAlpha(40);
  avatar_->setText(type == TransactionType::transfer  ? QStringLiteral("\u21C4")
                   : type == TransactionType::deposit ? QStringLiteral("\u2193")
                                                      : QStringLiteral("\u2191"));
  avatar_->setStyleSheet(QStringLiteral("QLabel { border-radius: 18px; background: %1; color: %2; font-size: 18px; }")
                             .arg(background.name(QColor::HexArgb), tint.name()));
  avatar_->setAccessibleName(type == TransactionType::transfer  ? QStringLiteral("Transfer")
                             : type == TransactionType::deposit ? QStringLiteral("Deposit")
                                                                : QStringLiteral("Withdrawal"));

  title_->setText(type == TransactionType::transfer ? words->dashTransferTo(look.transferAccountName)
                                                    : look.payeeName.value_or(QStringLiteral("—")));
  title_->setToolTip(title_->text());
  QString details = look.accountName + QStringLiteral(" · ") +
                    frequencyLabel(fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode)));
  if (schedule.remainingPayments && !isOnce(schedule)) {
    details += QStringLiteral(" · ") + words->schedulePaymentsLeft(static_cast<int>(*schedule.remainingPayments));
  }
  details_->setText(details);
  details_->setToolTip(details);

  amount_->setText(look.amountText);
  const QString spoken = look.fromFormula ? words->scheduleFormulaFromFormula(look.amountText) : QString();
  amount_->setToolTip(spoken);
  amount_->setAccessibleName(look.fromFormula ? spoken : look.amountText);

  nextDate_->setText(look.nextDateText);
  QFont dateFont = nextDate_->font();
  dateFont.setBold(look.due);
  nextDate_->setFont(dateFont);
  QPalette datePalette = nextDate_->palette();
  datePalette.setColor(QPalette::WindowText,
                       look.due ? palette().color(QPalette::BrightText) : palette().color(QPalette::WindowText));
  nextDate_->setPalette(datePalette);

  post_->setIcon(scheduleGlyph(ScheduleGlyph::postTick, look.due ? palette().color(QPalette::Highlight)
                                              : palette().color(QPalette::WindowText)));
  refresh();
}

void ScheduleListRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void ScheduleListRow::arrange() {
  const bool wide = width() >= kScheduleRowWideWidth;
  if (wide == wide_ && more_->isHidden() == wide) return;
  wide_ = wide;
  skip_->setVisible(wide);
  edit_->setVisible(wide);
  delete_->setVisible(wide);
  more_->setVisible(!wide);
}

void ScheduleListRow::refresh() {
  post_->setVisible(!posting_);
  postingMark_->setVisible(posting_);
  const bool once = isOnce(schedule_);
  skip_->setEnabled(!once);
  menu_->actions().at(0)->setEnabled(!once);
}

void ScheduleListRow::postNow() {
  if (posting_) return;
  posting_ = true;
  refresh();
  QFuture<bool> running;
  try {
    running = postScheduleNow(QPointer<QWidget>(this), state_, schedule_, payee_);
  } catch (...) {
    running = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  whenFinished(this, running, [this](const QFuture<bool>&) {
    posting_ = false;
    refresh();
  });
}

void ScheduleListRow::enter() {
  (void)enterScheduleIntoRegister(QPointer<QWidget>(this), state_, schedule_, payee_);
}

void ScheduleListRow::skip() {
  // A press while a skip runs is dropped; the flag is reset however it ends.
  if (skipping_ || isOnce(schedule_)) return;
  skipping_ = true;
  QFuture<int> running;
  try {
    running = skipScheduleNext(QPointer<QWidget>(this), state_, schedule_);
  } catch (...) {
    running = QtFuture::makeExceptionalFuture<int>(std::current_exception());
  }
  whenFinished(this, running, [this](const QFuture<int>&) { skipping_ = false; });
}

void ScheduleListRow::edit() { (void)editSchedule(QPointer<QWidget>(this), state_, schedule_); }

void ScheduleListRow::remove() {
  QPointer<QWidget> self(this);
  QFuture<void> running;
  try {
    running = deleteSchedule(self, state_, schedule_, payee_);
  } catch (...) {
    running = QtFuture::makeExceptionalFuture(std::current_exception());
  }
  whenFinished(running, [self](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended); failure && !self.isNull()) tellFailure(self, failure);
  });
}

}  // namespace pv
