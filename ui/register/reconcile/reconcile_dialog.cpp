#include "ui/register/reconcile/reconcile_dialog.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/amount_parsing.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/validation.h"
#include "database/access/register/reconciliation_model.h"
#include "database/access/transactions/reconciliation.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/friendly_error_view.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/date_picker.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "ui/foundation/inputs/week_start.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/register/page/register_icons.h"
#include "ui/register/reconcile/reconcile_candidates.h"
#include "ui/transactions/transaction_dialog_opener.h"

namespace pv {

namespace {

const QString kBalanceField = QStringLiteral("balance");
const QString kBalanceLabel = QStringLiteral("Statement ending balance");
constexpr double kBaseFontSize = 14.0;

// The register's fault words for a failed finalize. Finalizing raises none
// of the schedule errors the register words apart, so what classifyFault
// says is all there is to say.
QString faultWords(const std::exception_ptr& error) { return classifyFault(error).message(); }

AppTheme themeOf(StateContainer& state) {
  const ThemeChoice choice = state.read(themeControllerProvider);
  bool dark = choice.mode == ThemeMode::dark;
  if (choice.mode == ThemeMode::system) dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  return dark ? choice.dark() : choice.light();
}

QWidget* reconcileDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  return line;
}

QFont scaled(QFont font, double factor, std::optional<QFont::Weight> weight = std::nullopt) {
  font.setPointSizeF(font.pointSizeF() * factor);
  if (weight) font.setWeight(*weight);
  return font;
}

void setColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  widget.setPalette(palette);
}

// An empty tick box: the deselect symbol.
QIcon emptyBoxIcon(const QColor& colour, int size = 18) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.6));
  const double inset = size * 0.2;
  painter.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), 2, 2);
  return QIcon(pixmap);
}

QToolButton* control(const char* name, const QString& words, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  setLiteralText(*button, words);
  button->setToolTip(words);
  return button;
}

}  // namespace

const ComputedProvider<NewTransactionOpener> reconcileNewTransactionProvider(
    QStringLiteral("reconcileNewTransactionProvider"), [](Ref&) -> NewTransactionOpener { return {}; });

int reconcileFixedHeight(double textScale, bool narrow) {
  const double s = std::max(1.0, textScale);
  const double grow = 1 + 0.1 * (s - 1);
  const double parts = narrow ? (278 + 285 * (s - 1)) : (210 + 160 * (s - 1));
  // Whole pixels up; the tolerance keeps 407.0000001 at 407.
  return static_cast<int>(std::ceil(parts * grow + 100 - 1e-9));
}

ReconcileDialog::ReconcileDialog(StateContainer& state, qint64 accountId, QWidget* parent)
    : QDialog(parent), state_(state), accountId_(accountId) {
  setObjectName(QStringLiteral("reconcile-dialog"));
  setWindowTitle(QStringLiteral("Reconcile"));
  statementDay_ = state_.read(registerClockProvider)->now().toLocalTime().date();

  auto* column = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  loading_ = new QWidget(pages_);
  auto* loadingColumn = new QVBoxLayout(loading_);
  loadingColumn->addStretch();
  loadingColumn->addWidget(busyBar(QStringLiteral("reconcile-loading"), loading_), 0, Qt::AlignHCenter);
  loadingColumn->addStretch();
  pages_->addWidget(loading_);
  column->addWidget(pages_, 1);

  auto* actions = new QHBoxLayout();
  actions->addStretch();
  cancel_ = new QPushButton(literalText(QStringLiteral("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("reconcile-cancel"));
  cancel_->setAutoDefault(false);
  finalize_ = new QPushButton(literalText(QStringLiteral("Finalize")), this);
  finalize_->setObjectName(QStringLiteral("reconcile-finalize"));
  finalize_->setDefault(true);
  finalize_->setEnabled(false);
  actions->addWidget(cancel_);
  actions->addWidget(finalize_);
  column->addLayout(actions);
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(finalize_, &QPushButton::clicked, this, [this] { finalize(); });

  if (const QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    resize(std::min(kWidth, room.width()), std::min(kHeight, room.height()));
  } else {
    resize(kWidth, kHeight);
  }

  // Heard while the graph may still be spreading a change: the dialog reads
  // the graph once it settled.
  const auto soon = [this](const auto*, const auto&) { refreshSoon(); };
  watches_.push_back(state_.listen(registerViewProvider, accountId_, soon));
  watches_.push_back(state_.listen(registerAccountMoneyStyleProvider, accountId_, soon));
  watches_.push_back(state_.listen(numberMarksProvider, soon));
  watches_.push_back(state_.listen(loftdeskDateFormatProvider, soon));
  watches_.push_back(state_.listen(themeControllerProvider, soon));
  watches_.push_back(state_.listen(liveCatalogueProvider, soon));
  refresh();
}

ReconcileDialog::~ReconcileDialog() = default;

void ReconcileDialog::refreshSoon() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void ReconcileDialog::showLoading() { pages_->setCurrentWidget(loading_); }

void ReconcileDialog::showFailure(const std::exception_ptr& error) {
  if (failure_ != nullptr) {
    pages_->removeWidget(failure_);
    failure_->deleteLater();
  }
  FriendlyErrorParts parts;
  parts.message = classifyFault(error).message();
  failure_ = new FriendlyErrorView(std::move(parts), pages_);
  failure_->setObjectName(QStringLiteral("reconcile-error"));
  pages_->addWidget(failure_);
  pages_->setCurrentWidget(failure_);
  totals_.reset();
  finalize_->setEnabled(false);
}

void ReconcileDialog::refresh() {
  const AsyncValue<RegisterView> view = state_.read(registerViewProvider, accountId_);
  if (const AsyncError* error = view.errorOrNull()) {
    showFailure(error->error);
    return;
  }
  const std::optional<MoneyStyle> style = state_.read(registerAccountMoneyStyleProvider, accountId_);
  if (!view.hasData() || !style || style->isPending()) {
    showLoading();
    totals_.reset();
    finalize_->setEnabled(false);
    return;
  }
  const bool first = body_ == nullptr;
  if (first) buildBody();
  pages_->setCurrentWidget(scroll_);

  // The echo follows the currency's places.
  if (style->decimalPlaces != understoodPlaces_) {
    understoodPlaces_ = style->decimalPlaces;
    delete understood_;
    understood_ = new UnderstoodAmountLine(*balance_, state_,
                                           {.digits = understoodPlaces_, .refusesAmbiguity = true,
                                            .expression = false, .absolute = false},
                                           understoodSlot_);
    understoodSlot_->layout()->addWidget(understood_);
  }
  balancePrefix_->setText(style->symbol.isEmpty() ? QString() : style->prefix());
  balancePrefix_->setVisible(!style->symbol.isEmpty());

  const std::shared_ptr<const AppLocalizations> catalogue = state_.read(liveCatalogueProvider);
  const AppTheme theme = themeOf(state_);
  list_->setLook({.money = *style,
                  .dates = state_.read(loftdeskDateFormatProvider),
                  .colours = theme.finance,
                  .catalogue = catalogue});

  const RegisterView& shown = view.value();
  if (shown.data.rows != shownRows_ || first) {
    shownRows_ = shown.data.rows;
    std::vector<RegisterRow> candidates =
        shownRows_ ? reconcileCandidates(*shownRows_) : std::vector<RegisterRow>{};
    if (!ticked_) ticked_ = defaultTicked(candidates);
    std::optional<qint64> reveal;
    if (knownIds_) {
      const auto added = std::find_if(candidates.begin(), candidates.end(),
                                      [this](const RegisterRow& row) { return !knownIds_->contains(row.id); });
      if (added != candidates.end()) {
        reveal = added->id;
        knownIds_.reset();
      }
    }
    lastShownIds_.clear();
    for (const RegisterRow& row : candidates) lastShownIds_.push_back(row.id);
    const int scrolled = list_->verticalScrollBar()->value();
    model_->setTicked(*ticked_);
    model_->setCandidates(std::move(candidates));
    listArea_->setCurrentWidget(model_->candidates().empty() ? static_cast<QWidget*>(nothing_) : list_);
    if (reveal) {
      list_->reveal(*reveal);
    } else {
      list_->verticalScrollBar()->setValue(scrolled);
    }
  }
  startingBalance_ = shown.data.summary.reconciledTotal;
  starting_->setText(catalogue->registerReconcileStartingBalance(style->format(startingBalance_)));
  readBalance();
  showTotals();
  if (first) {
    fitHeight();
    shapeControls();
    balance_->setFocus();
  }
}

void ReconcileDialog::buildBody() {
  scroll_ = new QScrollArea(pages_);
  scroll_->setObjectName(QStringLiteral("reconcile-body"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_ = new QWidget(scroll_);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);

  // The statement row: the balance with its echo, and the statement's day.
  auto* statement = new QHBoxLayout();
  auto* balanceColumn = new QVBoxLayout();
  balanceColumn->setSpacing(2);
  balance_ = new QLineEdit(body_);
  balance_->setObjectName(QStringLiteral("reconcile-balance"));
  balance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  MoneyInputFormatter filter;
  filter.allowNegative = true;
  filter.attachTo(*balance_);
  balanceColumn->addWidget(literalBuddyLabel(kBalanceLabel, balance_, body_));
  auto* field = new QHBoxLayout();
  balancePrefix_ = plainLabel(body_);
  balancePrefix_->setObjectName(QStringLiteral("reconcile-balance-prefix"));
  field->addWidget(balancePrefix_);
  field->addWidget(balance_, 1);
  balanceColumn->addLayout(field);
  balanceError_ = new QLabel(body_);
  balanceError_->setObjectName(QStringLiteral("reconcile-balance-error"));
  balanceError_->setTextFormat(Qt::PlainText);
  balanceError_->setWordWrap(true);
  balanceError_->hide();
  balanceColumn->addWidget(balanceError_);
  understoodSlot_ = new QWidget(body_);
  auto* slot = new QVBoxLayout(understoodSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  balanceColumn->addWidget(understoodSlot_);
  statement->addLayout(balanceColumn, 1);
  day_ = new QPushButton(body_);
  day_->setObjectName(QStringLiteral("reconcile-statement-day"));
  day_->setAutoDefault(false);
  day_->setText(state_.read(loftdeskDateFormatProvider).shortDate(statementDay_));
  statement->addWidget(day_, 0, Qt::AlignTop);
  column->addLayout(statement);
  QObject::connect(balance_, &QLineEdit::textChanged, this, [this] {
    clearFault();
    readBalance();
    showTotals();
  });
  QObject::connect(day_, &QPushButton::clicked, this, [this] { pickDay(); });

  starting_ = new QLabel(body_);
  starting_->setObjectName(QStringLiteral("reconcile-starting-balance"));
  starting_->setTextFormat(Qt::PlainText);
  starting_->setFont(scaled(starting_->font(), 0.85));
  starting_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(starting_);

  auto* controls = new QHBoxLayout();
  newButton_ = control("reconcile-new-transaction", QStringLiteral("New transaction"), body_);
  selectAll_ = control("reconcile-select-all", QStringLiteral("Select all"), body_);
  deselectAll_ = control("reconcile-deselect-all", QStringLiteral("Deselect all"), body_);
  controls->addWidget(newButton_);
  controls->addWidget(selectAll_);
  controls->addWidget(deselectAll_);
  controls->addStretch();
  column->addLayout(controls);
  QObject::connect(newButton_, &QToolButton::clicked, this, [this] { newTransaction(); });
  QObject::connect(selectAll_, &QToolButton::clicked, this, [this] { setTicked(tickAll(model_->candidates())); });
  QObject::connect(deselectAll_, &QToolButton::clicked, this, [this] { setTicked({}); });

  column->addWidget(reconcileDivider(body_));
  listArea_ = new QStackedWidget(body_);
  nothing_ = new QLabel(QStringLiteral("Nothing to reconcile — every transaction is already reconciled."), listArea_);
  nothing_->setObjectName(QStringLiteral("reconcile-nothing"));
  nothing_->setAlignment(Qt::AlignCenter);
  nothing_->setWordWrap(true);
  listArea_->addWidget(nothing_);
  model_ = new ReconcileCandidateModel(this);
  list_ = new ReconcileCandidateList(*model_, [this](qint64 id, bool on) { toggled(id, on); }, listArea_);
  listArea_->addWidget(list_);
  column->addWidget(listArea_, 1);
  column->addWidget(reconcileDivider(body_));

  auto* readoutRow = new QHBoxLayout();
  readoutIcon_ = new QLabel(body_);
  readoutIcon_->setObjectName(QStringLiteral("reconcile-difference-icon"));
  readout_ = new QLabel(body_);
  readout_->setObjectName(QStringLiteral("reconcile-difference"));
  readout_->setTextFormat(Qt::PlainText);
  readout_->setWordWrap(true);
  readoutRow->addWidget(readoutIcon_);
  readoutRow->addWidget(readout_, 1);
  column->addLayout(readoutRow);
  fault_ = new InlineFailure(body_);
  fault_->setObjectName(QStringLiteral("reconcile-fault"));
  column->addWidget(fault_);

  scroll_->setWidget(body_);
  pages_->addWidget(scroll_);
}

void ReconcileDialog::readBalance() {
  statementBalance_.reset();
  const QString text = balance_->text();
  std::optional<QString> error;
  if (!text.trimmed().isEmpty()) {
    const NumberMarks marks = state_.read(numberMarksProvider);
    const ValidationResult checked =
        Validate::amount(text, marks,
                         {.field = kBalanceField, .label = kBalanceLabel, .maxDecimalPlaces = understoodPlaces_});
    error = AmountValidationMessages::messageIn(checked, this, kBalanceField);
    if (!error) {
      statementBalance_ = parseAmount(text, marks, {.decimalPlaces = understoodPlaces_});
      if (!statementBalance_) error = checked.messageFor(kBalanceField);
    }
  }
  balanceError_->setText(error.value_or(QString()));
  balanceError_->setVisible(error.has_value());
  setColour(*balanceError_, themeOf(state_).scheme.error);
}

void ReconcileDialog::showTotals() {
  if (body_ == nullptr) return;
  totals_.reset();
  if (statementBalance_ && ticked_) {
    totals_ = reconcileTotals(startingBalance_, model_->candidates(), *statementBalance_, *ticked_);
  }
  const AppTheme theme = themeOf(state_);
  const std::optional<MoneyStyle> style = state_.read(registerAccountMoneyStyleProvider, accountId_);
  const auto amount = [&style](const Decimal& value) { return style ? style->format(value) : value.toString(); };
  if (!totals_) {
    readoutIcon_->hide();
    readout_->setText(QStringLiteral("Enter the statement ending balance to see the difference."));
    readout_->setFont(scaled(font(), 0.85));
    readout_->setForegroundRole(QPalette::PlaceholderText);
    readout_->setPalette(palette());
  } else if (totals_->isBalanced()) {
    readoutIcon_->setPixmap(symbolIcon(Symbol::check, theme.finance.positive).pixmap(18, 18));
    readoutIcon_->show();
    readout_->setText(QStringLiteral("Balanced — ready to finalize."));
    readout_->setFont(scaled(font(), 1.0, QFont::DemiBold));
    readout_->setForegroundRole(QPalette::WindowText);
    setColour(*readout_, theme.finance.positive);
  } else {
    readoutIcon_->setPixmap(registerIcon(RegisterIcon::info, theme.scheme.error).pixmap(18, 18));
    readoutIcon_->show();
    readout_->setText(state_.read(liveCatalogueProvider)
                          ->registerReconcileClearedDifference(amount(totals_->cleared), amount(totals_->difference)));
    readout_->setFont(scaled(font(), 1.0, QFont::DemiBold));
    readout_->setForegroundRole(QPalette::WindowText);
    setColour(*readout_, theme.scheme.error);
  }
  finalize_->setEnabled(!busy_ && totals_ && totals_->isBalanced());
  cancel_->setEnabled(!busy_);
  newButton_->setEnabled(!busy_);
  selectAll_->setEnabled(!busy_);
  deselectAll_->setEnabled(!busy_);
}

double ReconcileDialog::textScale() const {
  return std::max(1.0, QFontInfo(font()).pixelSize() / kBaseFontSize);
}

void ReconcileDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (body_ == nullptr) return;
  fitHeight();
  shapeControls();
}

void ReconcileDialog::fitHeight() {
  const bool narrow = contentsRect().width() < kNarrowBelow;
  if (height() < reconcileFixedHeight(textScale(), narrow)) {
    // Too short for the fixed parts: the body scrolls around a short list.
    listArea_->setFixedHeight(kShortListHeight);
  } else {
    listArea_->setMinimumHeight(0);
    listArea_->setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

void ReconcileDialog::shapeControls() {
  const bool narrow = contentsRect().width() < kNarrowBelow;
  const QColor ink = palette().color(QPalette::ButtonText);
  newButton_->setIcon(registerIcon(RegisterIcon::add, ink));
  selectAll_->setIcon(registerIcon(RegisterIcon::checklist, ink));
  deselectAll_->setIcon(emptyBoxIcon(ink));
  newButton_->setToolButtonStyle(narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  selectAll_->setToolButtonStyle(narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
  deselectAll_->setToolButtonStyle(narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
  day_->setIcon(symbolIcon(Symbol::dateRange, ink));
}

void ReconcileDialog::toggled(qint64 id, bool on) {
  if (!ticked_) return;
  TickedIds next = *ticked_;
  if (on) {
    next.insert(id);
  } else {
    next.erase(id);
  }
  setTicked(std::move(next));
}

void ReconcileDialog::setTicked(TickedIds ticked) {
  ticked_ = std::move(ticked);
  knownIds_.reset();
  clearFault();
  model_->setTicked(*ticked_);
  showTotals();
}

void ReconcileDialog::pickDay() {
  const DatePickerParts parts{.first = QDate(1900, 1, 1), .initial = statementDay_, .last = QDate(2100, 1, 1)};
  auto* picker = new LoftdeskDatePicker(parts,
                                        OrderedDateDelegate(state_.read(loftdeskDateFormatProvider)),
                                        firstDayOfWeekIndexFor(state_.read(regionLocaleProvider)), this);
  picker->setObjectName(QStringLiteral("reconcile-day-picker"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(picker, &QDialog::accepted, this, [this, picker] {
    const std::optional<QDate> picked = picker->chosen();
    if (!picked) return;
    statementDay_ = *picked;
    day_->setText(state_.read(loftdeskDateFormatProvider).shortDate(statementDay_));
    clearFault();
  });
  picker->open();
}

void ReconcileDialog::newTransaction() {
  knownIds_ = std::set<qint64>(lastShownIds_.begin(), lastShownIds_.end());
  clearFault();
  const NewTransactionOpener open = state_.read(reconcileNewTransactionProvider);
  QFuture<void> closed = open ? open(this, accountId_) : showTransactionDialog(state_, this, accountId_);
  whenFinished(this, std::move(closed), [this](const QFuture<void>& done) {
    if (const std::exception_ptr failure = failureOf(done); failure && isVisible()) {
      fault_->setMessage(faultWords(failure));
    }
  });
}

void ReconcileDialog::finalize() {
  if (busy_ || !totals_ || !totals_->isBalanced() || !statementBalance_ || !ticked_) return;
  busy_ = true;
  clearFault();
  showTotals();
  const ReconcileSides sides = splitReconcileSides(model_->candidates(), *ticked_);
  AppDatabase* const db = state_.read(databaseProvider);
  QFuture<void> done =
      db == nullptr ? QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(std::runtime_error("no document")))
                    : finalizeReconciliation(*db, accountId_, sides.destSide, *statementBalance_, sides.sourceSide,
                                             statementDay_);
  // Dismissed meanwhile, the dialog neither closes nor reports.
  whenFinished(this, std::move(done), [this](const QFuture<void>& ended) {
    if (!isVisible()) return;
    if (holdsValue(ended)) {
      accept();
      return;
    }
    busy_ = false;
    fault_->setMessage(faultWords(failureOf(ended)));
    showTotals();
  });
}

void ReconcileDialog::clearFault() {
  if (fault_ != nullptr) fault_->setMessage(QString());
}

QFuture<void> showReconcileDialog(QWidget* context, StateContainer& state, qint64 accountId) {
  auto* dialog = new ReconcileDialog(state, accountId, context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> closed = promise->future();
  const auto end = [promise] {
    if (!promise->future().isFinished()) promise->finish();
  };
  QObject::connect(dialog, &QDialog::finished, dialog, end);
  QObject::connect(dialog, &QObject::destroyed, end);
  dialog->open();
  return closed;
}

}  // namespace pv
