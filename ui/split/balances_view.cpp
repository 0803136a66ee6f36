#include "ui/split/balances_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "split/records/split_store.h"
#include "split/state/balance_listing.h"
#include "split/state/split_number_marks.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/split/settle_up_sheet.h"

namespace pv {

namespace {

QLabel* leftOutLines(const QStringList& lines, QWidget* parent) {
  QLabel* label = plainLabel(lines.join(u'\n'), parent);
  label->setObjectName(QStringLiteral("balances-left-out"));
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setVisible(!lines.isEmpty());
  return label;
}

}  // namespace

BalancesView::BalancesView(StateContainer& state, std::shared_ptr<SplitStore> store, int skippedRows,
                           QWidget* parent)
    : QWidget(parent), state_(state), store_(std::move(store)), skippedRows_(skippedRows) {
  setObjectName(QStringLiteral("balances-view"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  auto* settled = new QWidget(stack_);
  auto* settledColumn = new QVBoxLayout(settled);
  settledColumn->addStretch(1);
  QLabel* title = plainLabel(QStringLiteral("All settled up 🎉"), settled);
  title->setObjectName(QStringLiteral("balances-settled"));
  QFont large = title->font();
  large.setPointSizeF(large.pointSizeF() * 1.4);
  title->setFont(large);
  settledColumn->addWidget(title, 0, Qt::AlignHCenter);
  settledColumn->addStretch(1);
  stack_->addWidget(settled);

  auto* scroll = new QScrollArea(stack_);
  scroll->setObjectName(QStringLiteral("balances-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  rows_ = new QWidget(scroll);
  rowColumn_ = new QVBoxLayout(rows_);
  rowColumn_->setContentsMargins(16, 16, 16, 16);
  scroll->setWidget(rows_);
  stack_->addWidget(scroll);

  listener_ = store_->addListener([this] { scheduleRefresh(); });
  marksWatch_ = std::make_unique<StateSubscription>(
      state_.listen(splitNumberMarksProvider,
                    [this](const SplitNumberMarks*, const SplitNumberMarks&) { scheduleRefresh(); }));
  refresh();
}

BalancesView::~BalancesView() { store_->removeListener(listener_); }

void BalancesView::scheduleRefresh() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void BalancesView::refresh() {
  const BalanceListing listing = listBalances(store_->expenses(), store_->settlements(), store_->people(),
                                              state_.read(splitNumberMarksProvider).marks, skippedRows_);
  while (QLayoutItem* item = rowColumn_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Gone from the event loop; nameless meanwhile so nothing finds it.
      for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
      widget->setObjectName(QString());
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (listing.settled()) {
    // Lines about left-out records still show under the title.
    stack_->setCurrentIndex(0);
    if (!listing.leftOut.isEmpty()) {
      stack_->setCurrentIndex(1);
      QLabel* title = plainLabel(QStringLiteral("All settled up 🎉"), rows_);
      title->setObjectName(QStringLiteral("balances-settled-listed"));
      rowColumn_->addWidget(title, 0, Qt::AlignHCenter);
      rowColumn_->addWidget(leftOutLines(listing.leftOut, rows_));
      rowColumn_->addStretch(1);
    }
    return;
  }
  const bool headers = listing.currencies.size() > 1;
  for (const BalanceCurrency& currency : listing.currencies) {
    if (headers) {
      QLabel* header = plainLabel(currency.code, rows_);
      header->setObjectName(QStringLiteral("balances-header-") + currency.code);
      QFont bold = header->font();
      bold.setBold(true);
      header->setFont(bold);
      rowColumn_->addWidget(header);
    }
    for (const BalanceDebt& debt : currency.debts) {
      const QString key = debt.transfer.from + u'-' + debt.transfer.to;
      auto* row = new QFrame(rows_);
      row->setObjectName(QStringLiteral("debt-") + key);
      auto* line = new QHBoxLayout(row);
      auto* texts = new QVBoxLayout();
      QLabel* title = plainLabel(debt.title, row);
      title->setObjectName(QStringLiteral("debt-title"));
      texts->addWidget(title);
      QLabel* amount = plainLabel(debt.amount, row);
      amount->setObjectName(QStringLiteral("debt-amount"));
      amount->setForegroundRole(QPalette::PlaceholderText);
      texts->addWidget(amount);
      line->addLayout(texts, 1);
      auto* settle = new QPushButton(row);
      settle->setObjectName(QStringLiteral("settle-") + key);
      setLiteralText(*settle, QStringLiteral("Settle"));
      settle->setFlat(true);
      connect(settle, &QPushButton::clicked, this,
              [this, code = currency.code, transfer = debt.transfer] { this->settle(code, transfer); });
      line->addWidget(settle);
      rowColumn_->addWidget(row);
    }
  }
  rowColumn_->addWidget(leftOutLines(listing.leftOut, rows_));
  rowColumn_->addStretch(1);
  stack_->setCurrentIndex(1);
}

void BalancesView::settle(const QString& currency, const Transfer& transfer) {
  // One sheet at a time; the store's notice redraws the list.
  if (std::exchange(settling_, true)) return;
  whenFinished(this, SettleUpSheet::show(state_, this, currency, transfer, store_),
               [this](const QFuture<std::optional<Settlement>>&) { settling_ = false; });
}

}  // namespace pv
