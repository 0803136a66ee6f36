#include "ui/lists/categories/monthly_amounts_section.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "investments/state/money_styles_state.h"
#include "ledger/categories/monthly_amounts.h"
#include "schedule/home/home_clock.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/lists/categories/monthly_amount_dialog.h"

namespace pv {
namespace {

// The month amounts of the open document; none while none is open.
std::optional<MonthlyAmounts> amountsOf(StateContainer& state, qint64 categoryId) {
  AppDatabase* const db = state.read(databaseProvider);
  if (db == nullptr) return std::nullopt;
  return MonthlyAmounts(*db, categoryId);
}

QToolButton* iconButton(const QString& key, const QString& words, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  setLiteralText(*button, words);
  button->setToolTip(words);
  button->setAccessibleName(words);
  button->setAutoRaise(true);
  return button;
}

// Runs `then` with the section once `work` has ended, only while the section
// still lives: the work itself always completes.
template <class T, class Then>
void whileShown(MonthlyAmountsSection* section, QFuture<T> work, Then then) {
  whenFinished(std::move(work), [self = QPointer<MonthlyAmountsSection>(section), then = std::move(then)](
                                    QFuture<T> ended) mutable {
    if (MonthlyAmountsSection* const shown = self.data(); shown != nullptr) then(*shown, ended);
  });
}

}  // namespace

MonthlyAmountsSection::MonthlyAmountsSection(StateContainer& state, qint64 categoryId, std::function<bool()> isExpense,
                                             QWidget* parent)
    : QWidget(parent), state_(state), categoryId_(categoryId), isExpense_(std::move(isExpense)) {
  setObjectName(QStringLiteral("monthly-amounts-section"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  auto* title = new QLabel(QStringLiteral("Monthly amounts"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  auto* help = new QLabel(QStringLiteral("An amount for a month is added to this category's budget for that month."), this);
  help->setWordWrap(true);
  layout->addWidget(help);

  list_ = new QVBoxLayout();
  list_->setSpacing(0);
  layout->addLayout(list_);

  removedLine_ = new QWidget(this);
  removedLine_->setObjectName(QStringLiteral("monthly-removed"));
  auto* removedRow = new QHBoxLayout(removedLine_);
  removedRow->setContentsMargins(0, 0, 0, 0);
  removedRow->addWidget(new QLabel(QStringLiteral("Monthly amount removed"), removedLine_), 1);
  auto* undoButton = new QPushButton(literalText(QStringLiteral("Undo")), removedLine_);
  undoButton->setObjectName(QStringLiteral("monthly-undo"));
  connect(undoButton, &QPushButton::clicked, this, [this] { undo(); });
  removedRow->addWidget(undoButton);
  removedLine_->hide();
  layout->addWidget(removedLine_);

  auto* addButton = new QPushButton(literalText(QStringLiteral("Add a month\u2026")), this);
  addButton->setObjectName(QStringLiteral("monthly-add"));
  connect(addButton, &QPushButton::clicked, this, [this] { add(); });
  layout->addWidget(addButton, 0, Qt::AlignLeft);
  layout->addStretch(1);

  // The amounts are written in the base style, which may arrive later.
  state_.observe(this, baseMoneyStyleProvider, [this](const MoneyStyle&) { showRows(); });
  reload();
}

void MonthlyAmountsSection::reload() {
  const std::optional<MonthlyAmounts> amounts = amountsOf(state_, categoryId_);
  if (!amounts) return;
  whileShown(this, amounts->rows(), [](MonthlyAmountsSection& self, QFuture<std::vector<BudgetLimitHistoryData>> read) {
    try {
      self.rows_ = read.result();
    } catch (...) {
      return;  // the rows shown stay; the next change reads again
    }
    self.showRows();
  });
}

void MonthlyAmountsSection::showRows() {
  while (QLayoutItem* item = list_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  removedLine_->setVisible(removed_.has_value());
  if (!rows_) return;  // nothing in this place before the first read
  if (rows_->empty()) {
    auto* none = new QLabel(QStringLiteral("No monthly amounts."), this);
    none->setObjectName(QStringLiteral("monthly-none"));
    list_->addWidget(none);
    none->show();
    return;
  }
  const MoneyStyle style = state_.read(baseMoneyStyleProvider);
  for (const BudgetLimitHistoryData& row : *rows_) {
    const QString id = QString::number(row.id);
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("monthly-row-") + id);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    // Qt has no locale skeletons: "MMMM yyyy" stands for "yMMMM".
    auto* month = plainLabel(QLocale().toString(row.month, QStringLiteral("MMMM yyyy")), line);
    month->setObjectName(QStringLiteral("monthly-month-") + id);
    layout->addWidget(month, 1);
    auto* amount = plainLabel(style.format(row.limit), line);
    amount->setObjectName(QStringLiteral("monthly-amount-") + id);
    layout->addWidget(amount);
    QToolButton* editButton = iconButton(QStringLiteral("monthly-edit-") + id, QStringLiteral("Edit"), line);
    connect(editButton, &QToolButton::clicked, this, [this, row] { edit(row); });
    layout->addWidget(editButton);
    QToolButton* removeButton = iconButton(QStringLiteral("monthly-remove-") + id, QStringLiteral("Remove"), line);
    connect(removeButton, &QToolButton::clicked, this, [this, row] { remove(row); });
    layout->addWidget(removeButton);
    list_->addWidget(line);
    line->show();
  }
}

void MonthlyAmountsSection::edit(const std::optional<BudgetLimitHistoryData>& row) {
  if (dialog_ != nullptr) return;
  const std::shared_ptr<Clock> clock = state_.read(homeClockProvider);
  MonthlyAmountDialogParts parts;
  parts.row = row;
  parts.rows = rows_.value_or(std::vector<BudgetLimitHistoryData>{});
  // Editing keeps the row's sign; adding follows the category dialog.
  parts.expense = row ? row->limit.signum() <= 0 : (isExpense_ && isExpense_());
  parts.today = (clock ? clock->now() : QDateTime::currentDateTimeUtc()).toLocalTime().date();
  dialog_ = new MonthlyAmountDialog(state_, std::move(parts), this);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog_, &QDialog::finished, this, [this, dialog = dialog_](int) { dialogClosed(*dialog); });
  dialog_->open();
}

void MonthlyAmountsSection::dialogClosed(MonthlyAmountDialog& dialog) {
  dialog_ = nullptr;
  const std::optional<MonthlyAmount> result = dialog.result();
  const std::optional<MonthlyAmounts> amounts = amountsOf(state_, categoryId_);
  if (!result || !amounts) return;
  written(amounts->set(rows_.value_or(std::vector<BudgetLimitHistoryData>{}), result->month, result->amount));
}

void MonthlyAmountsSection::remove(const BudgetLimitHistoryData& row) {
  if (const std::optional<MonthlyAmounts> amounts = amountsOf(state_, categoryId_)) written(amounts->remove(row));
}

void MonthlyAmountsSection::written(QFuture<MonthlyAmountWritten> write) {
  whileShown(this, std::move(write), [](MonthlyAmountsSection& self, QFuture<MonthlyAmountWritten> ended) {
    // A failed write leaves the offer as it was; an add or a replace drops it.
    if (holdsValue(ended)) self.removed_ = ended.result().removed;
    self.reload();
  });
}

void MonthlyAmountsSection::undo() {
  const std::optional<MonthlyAmounts> amounts = amountsOf(state_, categoryId_);
  if (!removed_ || !amounts) return;
  whileShown(this, amounts->putBack(*removed_), [](MonthlyAmountsSection& self, QFuture<void> written) {
    if (holdsValue(written)) self.removed_.reset();  // else the removed row stays on offer
    self.reload();
  });
}

}  // namespace pv
