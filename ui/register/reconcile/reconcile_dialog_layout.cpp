// The reconcile dialog's parts and their shape: the body it builds once the
// account's lines are read, how it folds when narrow or short, and the look
// its texts share.
#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/preferences/date_format_preference.h"
#include "app/state/state_container.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/register/page/register_icons.h"
#include "ui/register/reconcile/reconcile_candidates.h"
#include "ui/register/reconcile/reconcile_dialog.h"
#include "ui/register/reconcile/reconcile_look.h"

namespace pv {

namespace reconcile_look {

AppTheme themeOf(StateContainer& state) {
  const ThemeChoice choice = state.read(themeControllerProvider);
  bool dark = choice.mode == ThemeMode::dark;
  if (choice.mode == ThemeMode::system) dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  return dark ? choice.dark() : choice.light();
}

QFont scaled(QFont font, double factor, std::optional<QFont::Weight> weight) {
  font.setPointSizeF(font.pointSizeF() * factor);
  if (weight) font.setWeight(*weight);
  return font;
}

void setColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  widget.setPalette(palette);
}

}  // namespace reconcile_look

using namespace reconcile_look;

namespace {

constexpr double kBaseFontSize = 14.0;

QWidget* reconcileDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  return line;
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

int reconcileFixedHeight(double textScale, bool narrow) {
  const double s = std::max(1.0, textScale);
  const double grow = 1 + 0.1 * (s - 1);
  const double parts = narrow ? (278 + 285 * (s - 1)) : (210 + 160 * (s - 1));
  // Whole pixels up; the tolerance keeps 407.0000001 at 407.
  return static_cast<int>(std::ceil(parts * grow + 100 - 1e-9));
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
  day_->setText(state_.read(loftdeskDateFormatProvider).shortDate(session_.statementDay()));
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
  QObject::connect(selectAll_, &QToolButton::clicked, this, [this] {
    session_.tickAll();
    ticksChanged();
  });
  QObject::connect(deselectAll_, &QToolButton::clicked, this, [this] {
    session_.tickNone();
    ticksChanged();
  });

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

}  // namespace pv
