#include "ui/split/settle_up_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <variant>

#include "app/state/state_container.h"
#include "core/amount_parsing.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/uid.h"
#include "core/world_currencies.h"
#include "split/records/split_store.h"
#include "split/state/settle_up_amount.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"

namespace pv {

SettleUpSheet::SettleUpSheet(StateContainer& state, std::shared_ptr<SplitStore> store, QString currency,
                             Transfer transfer, QWidget* parent)
    : QDialog(parent), store_(std::move(store)), currency_(std::move(currency)), transfer_(std::move(transfer)) {
  setObjectName(QStringLiteral("settle-up-sheet"));
  setWindowTitle(QStringLiteral("Settle up"));
  setMaximumWidth(kMaxWidth);
  setModal(true);
  marks_ = state.read(splitNumberMarksProvider);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  QLabel* title =
      plainLabel(store_->nameOf(transfer_.from) + QStringLiteral(" pays ") + store_->nameOf(transfer_.to), this);
  title->setObjectName(QStringLiteral("settle-title"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title->setFont(bold);
  column->addWidget(title);
  QLabel* hint = plainLabel(
      QStringLiteral("Record what changed hands — the payment itself happens in whatever app you two already use."),
      this);
  hint->setObjectName(QStringLiteral("settle-hint"));
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  // Never squeezed below its wrapped lines at the sheet's width.
  hint->setMinimumHeight(hint->heightForWidth(kMaxWidth - 48));
  column->addWidget(hint);

  amount_ = new QLineEdit(this);
  amount_->setObjectName(QStringLiteral("settle-amount"));
  MoneyInputFormatter{.allowNegative = true}.attachTo(*amount_);
  amount_->setText(marks_.prefill(transfer_.amount));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  connect(amount_, &QLineEdit::textChanged, this, [this] { setFailure(QString()); });
  connect(amount_, &QLineEdit::returnPressed, this, [this] { record(); });
  column->addWidget(literalBuddyLabel(QStringLiteral("Amount (") + currency_ + u')', amount_, this));
  column->addWidget(amount_);
  auto* understood = new UnderstoodLine(
      *amount_,
      [this](const QString& text) { return understoodAmount(text, marks_.marks, minorUnitDigitsOf(currency_)); },
      this);
  understood->setObjectName(QStringLiteral("settle-amount-understood"));
  column->addWidget(understood);

  failure_ = new InlineFailure(this);
  failure_->setObjectName(QStringLiteral("settle-failure"));
  column->addWidget(failure_);

  record_ = new QPushButton(this);
  record_->setObjectName(QStringLiteral("record-settlement"));
  setLiteralText(*record_, QStringLiteral("Record payment"));
  record_->setDefault(true);
  connect(record_, &QPushButton::clicked, this, [this] { record(); });
  column->addWidget(record_);
  // Tall enough for the wrapped hint at the sheet's width.
  const int tall = column->heightForWidth(kMaxWidth);
  resize(kMaxWidth, tall > 0 ? tall : sizeHint().height());
  amount_->setFocus();
}

SettleUpSheet::~SettleUpSheet() = default;

QFuture<std::optional<Settlement>> SettleUpSheet::show(StateContainer& state, QWidget* over, const QString& currency,
                                                       const Transfer& transfer, std::shared_ptr<SplitStore> store) {
  auto* sheet = new SettleUpSheet(state, std::move(store), currency, transfer, dialogParent(over));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  struct Closing {
    QPromise<std::optional<Settlement>> promise;
    bool done = false;
    void finish(std::optional<Settlement> recorded) {
      if (std::exchange(done, true)) return;
      promise.addResult(std::move(recorded));
      promise.finish();
    }
  };
  auto closing = std::make_shared<Closing>();
  closing->promise.start();
  QObject::connect(sheet, &QDialog::finished, sheet, [closing, sheet] { closing->finish(sheet->recorded()); });
  QObject::connect(sheet, &QObject::destroyed, [closing] { closing->finish(std::nullopt); });
  sheet->open();
  sheet->amount_->setFocus();
  return closing->promise.future();
}

void SettleUpSheet::mousePressEvent(QMouseEvent* event) {
  // A press beside the controls takes the focus off the field.
  setFocus(Qt::MouseFocusReason);
  QDialog::mousePressEvent(event);
}

void SettleUpSheet::setFailure(const QString& text) { failure_->setMessage(text); }

void SettleUpSheet::record() {
  if (recording_) return;
  setFailure(QString());
  const std::variant<Decimal, QString> amount = readSettleUpAmount(amount_->text(), marks_, currency_);
  if (const QString* failure = std::get_if<QString>(&amount)) return setFailure(*failure);
  if (!settlementUid_) settlementUid_ = newUid();
  const Settlement settlement{.uid = *settlementUid_,
                              .fromMemberId = transfer_.from,
                              .toMemberId = transfer_.to,
                              .currency = currency_,
                              .amount = std::get<Decimal>(amount),
                              .note = std::nullopt,
                              .deletedAt = std::nullopt};
  recording_ = true;
  record_->setEnabled(false);
  whenFinished(this, store_->addSettlement(settlement), [this, settlement](const QFuture<void>& ended) {
    recording_ = false;
    record_->setEnabled(true);
    if (!holdsValue(ended)) return setFailure(classifyFault(failureOf(ended)).message());
    recorded_ = settlement;
    accept();
  });
}

}  // namespace pv
