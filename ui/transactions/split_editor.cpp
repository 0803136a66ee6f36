#include "ui/transactions/split_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/preferences/number_format_preference.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/amount_parsing.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ledger/register/account_money_style_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/transactions/transaction_dialog.h"

namespace pv {

namespace {

const QString kMakeTransfer = QStringLiteral("Make this a transfer to another account");
const QString kMakeCategory = QStringLiteral("Make this a category");

QString lineName(int index, const char* part) {
  return QStringLiteral("split-line-%1-%2").arg(index).arg(QString::fromLatin1(part));
}

AppTheme themeOf(StateContainer& state) {
  const ThemeChoice choice = state.read(themeControllerProvider);
  bool dark = choice.mode == ThemeMode::dark;
  if (choice.mode == ThemeMode::system) dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  return dark ? choice.dark() : choice.light();
}

void setColour(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

}  // namespace

SplitEditor::SplitEditor(TransactionDialog& dialog, QWidget* slot) : QWidget(slot), dialog_(dialog) {
  setObjectName(QStringLiteral("split-editor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  lines_ = new QVBoxLayout;
  lines_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(lines_);

  add_ = new QPushButton(this);
  add_->setObjectName(QStringLiteral("split-add"));
  add_->setAutoDefault(false);
  add_->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
  QObject::connect(add_, &QPushButton::clicked, this, [this] { addLine(); });
  column->addWidget(add_, 0, Qt::AlignLeft);

  remainingLine_ = plainLabel(this);
  remainingLine_->setObjectName(QStringLiteral("split-remaining"));
  QFont bold = remainingLine_->font();
  bold.setBold(true);
  remainingLine_->setFont(bold);
  column->addWidget(remainingLine_);

  refusalLine_ = errorLine(QStringLiteral("split-refusal"), this);
  column->addWidget(refusalLine_);
  slot->layout()->addWidget(this);

  QObject::connect(dialog_.amount_, &QLineEdit::textChanged, this, [this] {
    if (dialog_.fields().splitMode) drawRemaining();
  });
  // The lists are read from the dialog after the change has settled.
  dialog_.container_.observe(this, scopedAccountsProvider, [this](const auto&) { refreshSoon(); });
  dialog_.container_.observe(this, accountSortByProvider, [this](const auto&) { refreshSoon(); });
}

SplitEditor::~SplitEditor() = default;

void SplitEditor::refreshSoon() {
  if (std::exchange(refreshQueued_, true)) return;
  QTimer::singleShot(0, this, [this] {
    refreshQueued_ = false;
    refresh();
  });
}

void SplitEditor::refresh() {
  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  add_->setText(l10n->registerSplitLineAdd());
  if (dialog_.fields().lines != shown_ || rows_.size() != shown_.size() || builtPlaces_ != dialog_.sourcePlaces()) {
    rebuild();
  } else {
    for (std::size_t i = 0; i < rows_.size(); ++i) showRow(static_cast<int>(i));
  }
  drawRemaining();
}

void SplitEditor::refreshEchoes() {
  for (const Row& row : rows_) row.understood->refresh();
  drawRemaining();
}

void SplitEditor::rebuild() {
  for (Row& row : rows_) delete row.box;
  rows_.clear();
  shown_ = dialog_.fields().lines;
  builtPlaces_ = dialog_.sourcePlaces();
  for (std::size_t i = 0; i < shown_.size(); ++i) buildRow(static_cast<int>(i));
  if (dialog_.scroll_->widget() != nullptr) dialog_.fitScroll();  // not while the form is being laid out
}

bool SplitEditor::unchangedFrom(const HydratedTransaction& stored) const {
  return splitsUnchanged(dialog_.fields().lines, stored.lines, [this](const QString& text) { return readLine(text); });
}

void SplitEditor::buildRow(int index) {
  Row row;
  row.box = new QWidget(this);
  row.box->setObjectName(lineName(index, "box"));
  auto* line = new QHBoxLayout(row.box);
  line->setContentsMargins(0, 0, 0, 0);

  // The first column: a category, or the account the line transfers to.
  auto* first = new QVBoxLayout;
  row.category = new QLineEdit(row.box);
  row.category->setObjectName(lineName(index, "category"));
  row.category->setPlaceholderText(QStringLiteral("Category"));
  row.category->setAccessibleName(QStringLiteral("Category"));
  row.category->setText(shown_[static_cast<std::size_t>(index)].cat);
  row.transfer = new QComboBox(row.box);
  row.transfer->setObjectName(lineName(index, "transfer"));
  row.transfer->setAccessibleName(QStringLiteral("Transfer to"));
  row.transfer->setToolTip(QStringLiteral("Transfer to"));
  first->addWidget(row.category);
  first->addWidget(row.transfer);
  first->addStretch();
  QWidget* window = dialog_.parentWidget() != nullptr ? dialog_.parentWidget()->window() : nullptr;
  line->addLayout(first, window != nullptr && window->width() >= 600 ? 3 : 2);

  row.flip = new QToolButton(row.box);
  row.flip->setObjectName(lineName(index, "switch"));
  row.flip->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  line->addWidget(row.flip, 0, Qt::AlignTop);

  // The signed amount, in the source account's currency; formulas allowed.
  auto* amountColumn = new QVBoxLayout;
  auto* amountRow = new QHBoxLayout;
  row.symbol = plainLabel(row.box);
  row.symbol->setObjectName(lineName(index, "symbol"));
  row.amount = new QLineEdit(row.box);
  row.amount->setObjectName(lineName(index, "amount"));
  row.amount->setPlaceholderText(QStringLiteral("Amount"));
  row.amount->setAccessibleName(QStringLiteral("Amount"));
  row.amount->setText(shown_[static_cast<std::size_t>(index)].amount);
  MoneyInputFormatter formulas;
  formulas.allowNegative = true;
  formulas.allowArithmetic = true;
  formulas.allowFormulas = true;
  formulas.attachTo(*row.amount);
  amountRow->addWidget(row.symbol);
  amountRow->addWidget(row.amount, 1);
  amountColumn->addLayout(amountRow);
  row.understood = new UnderstoodAmountLine(
      *row.amount, dialog_.container_,
      UnderstoodAmountParts{dialog_.sourcePlaces(), true, true, false, dialog_.fx()}, row.box);
  row.understood->setObjectName(lineName(index, "amount-understood"));
  amountColumn->addWidget(row.understood);
  row.error = errorLine(lineName(index, "amount-error"), row.box);
  amountColumn->addWidget(row.error);
  line->addLayout(amountColumn, 2);
  new EvaluateOnLeave(*row.amount, [this](const QString& text) {
    return expressionResultText(text, dialog_.container_.read(numberMarksProvider),
                                ExpressionResultOptions{false, dialog_.sourcePlaces(), dialog_.fx()});
  });

  row.remove = new QToolButton(row.box);
  row.remove->setObjectName(lineName(index, "remove"));
  row.remove->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  row.remove->setToolTip(QStringLiteral("Remove line"));
  row.remove->setAccessibleName(QStringLiteral("Remove line"));
  line->addWidget(row.remove, 0, Qt::AlignTop);

  QObject::connect(row.category, &QLineEdit::textChanged, this, [this, index] { lineEdited(index); });
  QObject::connect(row.amount, &QLineEdit::textChanged, this, [this, index] { lineEdited(index); });
  QObject::connect(row.transfer, &QComboBox::activated, this, [this, index] { lineEdited(index); });
  QObject::connect(row.flip, &QToolButton::clicked, this, [this, index] { flipLine(index); });
  QObject::connect(row.remove, &QToolButton::clicked, this, [this, index] { removeLine(index); });

  lines_->addWidget(row.box);
  row.box->show();  // at once, not after the layout's queued show
  rows_.push_back(row);
  showRow(index);
}

std::vector<std::pair<QString, qint64>> SplitEditor::choices() const {
  std::vector<std::pair<QString, qint64>> out;
  for (const Account& account : accountsInDisplayOrder(dialog_.accounts_, dialog_.sortBy_)) {
    if (account.id != dialog_.sourceAccountId()) out.emplace_back(account.name, account.id);
  }
  return out;
}

void SplitEditor::fillChoices(const Row& row, std::optional<qint64> chosen) {
  row.transfer->clear();
  for (const auto& [name, id] : choices()) row.transfer->addItem(name, id);
  row.transfer->setCurrentIndex(chosen.has_value() ? row.transfer->findData(QVariant::fromValue(*chosen)) : -1);
}

void SplitEditor::showRow(int index) {
  const Row& row = rows_[static_cast<std::size_t>(index)];
  const SplitLineText& line = shown_[static_cast<std::size_t>(index)];
  const bool transfer = line.transferAccountId.has_value();
  fillChoices(row, line.transferAccountId);
  row.category->setVisible(!transfer);
  row.transfer->setVisible(transfer);
  row.flip->setToolTip(transfer ? kMakeCategory : kMakeTransfer);
  row.flip->setAccessibleName(row.flip->toolTip());
  row.flip->setEnabled(row.transfer->count() > 0);
  const std::optional<MoneyStyle> style =
      dialog_.container_.read(registerAccountMoneyStyleProvider, dialog_.sourceAccountId());
  const bool symbol = style.has_value() && !style->isPending() && !style->symbol.isEmpty();
  row.symbol->setText(symbol ? style->prefix() : QString());
  row.symbol->setVisible(symbol);
}

void SplitEditor::lineEdited(int index) {
  if (rows_.size() != shown_.size()) return;  // a removed line's rows are being built again
  const Row& row = rows_[static_cast<std::size_t>(index)];
  SplitLineText& line = shown_[static_cast<std::size_t>(index)];
  line.cat = row.category->text();
  line.amount = row.amount->text();
  if (line.transferAccountId.has_value()) {
    const QVariant id = row.transfer->currentData();
    if (id.isValid()) line.transferAccountId = id.toLongLong();
  }
  dialog_.fields().lines[static_cast<std::size_t>(index)] = line;
  dialog_.noteLetters();
  drawRemaining();
}

void SplitEditor::flipLine(int index) {
  SplitLineText& line = shown_[static_cast<std::size_t>(index)];
  if (line.transferAccountId.has_value()) {
    line.transferAccountId.reset();  // the category text the line had comes back
  } else {
    const std::vector<std::pair<QString, qint64>> offered = choices();
    if (offered.empty()) return;
    line.transferAccountId = offered.front().second;
  }
  dialog_.fields().lines[static_cast<std::size_t>(index)] = line;
  showRow(index);
}

void SplitEditor::addLine() {
  const QString amount = remaining_.signum() > 0 ? dialog_.entryText(remaining_) : QString();
  dialog_.fields().lines.push_back({QString(), amount, std::nullopt, QString()});
  rebuild();
  drawRemaining();
  rows_.back().amount->setFocus();
}

void SplitEditor::removeLine(int index) {
  dialog_.fields().lines.erase(dialog_.fields().lines.begin() + index);
  // Deleting the row from its own click would pull the button from under
  // the event; the rows are built again once it has been handled.
  shown_.erase(shown_.begin() + index);
  rows_[static_cast<std::size_t>(index)].box->hide();
  QTimer::singleShot(0, this, [this] { refresh(); });
  drawRemaining();
}

std::optional<Decimal> SplitEditor::readLine(const QString& text) const {
  return dialog_.readAmount(text, dialog_.sourcePlaces(), dialog_.fx());
}

void SplitEditor::drawRemaining() {
  remaining_ = splitRemaining(dialog_.amountValue(), dialog_.fields().lines,
                              [this](const QString& text) { return readLine(text); });
  const std::optional<MoneyStyle> style =
      dialog_.container_.read(registerAccountMoneyStyleProvider, dialog_.sourceAccountId());
  const QString amount = style.has_value() ? style->format(remaining_) : QString();
  remainingLine_->setText(l10nOf(this)->registerSplitRemaining(amount));
  const AppTheme theme = themeOf(dialog_.container_);
  setColour(*remainingLine_, remaining_.isZero() ? theme.finance.positive : theme.scheme.error);
}

void SplitEditor::showErrors(const std::vector<std::optional<QString>>& words) {
  refresh();  // a row for every line
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::optional<QString> shown = i < words.size() ? words[i] : std::nullopt;
    rows_[i].error->setText(shown.value_or(QString()));
    rows_[i].error->setVisible(shown.has_value());
  }
}

void SplitEditor::showRefusal(const std::optional<QString>& words) {
  refusalLine_->setText(words.value_or(QString()));
  refusalLine_->setVisible(words.has_value());
  if (dialog_.scroll_->widget() != nullptr) dialog_.fitScroll();  // not while the form is being laid out
}

}  // namespace pv
