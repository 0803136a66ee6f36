#include "ui/register/page/register_account_picker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "ui/foundation/design/flow_layout.h"

namespace pv {

namespace {

constexpr int kMargin = 12;

}  // namespace

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

RegisterAccountPicker::RegisterAccountPicker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("register-account-bar"));
  auto* flow = new FlowLayout(12, 8, this);
  flow->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

  accountGroup_ = new QWidget(this);
  auto* accountRow = new QHBoxLayout(accountGroup_);
  accountRow->setContentsMargins(0, 0, 0, 0);
  accountRow->setSpacing(8);
  auto* accountLabel = new QLabel(QStringLiteral("Account"), accountGroup_);
  QFont semiBold = accountLabel->font();
  semiBold.setWeight(QFont::DemiBold);
  accountLabel->setFont(semiBold);
  accounts_ = new ElidingComboBox(accountGroup_);
  accounts_->setObjectName(QStringLiteral("register-account-picker"));
  accounts_->setToolTip(QStringLiteral("Account"));
  accountRow->addWidget(accountLabel);
  accountRow->addWidget(accounts_, 1);
  flow->addWidget(accountGroup_);

  auto* hideGroup = new QWidget(this);
  auto* hideRow = new QHBoxLayout(hideGroup);
  hideRow->setContentsMargins(0, 0, 0, 0);
  hideRow->setSpacing(8);
  auto* hideLabel = new QLabel(QStringLiteral("Hide reconciled"), hideGroup);
  hideReconciled_ = new QCheckBox(hideGroup);
  hideReconciled_->setObjectName(QStringLiteral("register-hide-reconciled"));
  hideReconciled_->setAccessibleName(QStringLiteral("Hide reconciled"));
  hideRow->addWidget(hideLabel);
  hideRow->addWidget(hideReconciled_);
  flow->addWidget(hideGroup);
}

void RegisterAccountPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int width = event->size().width();
  if (width < kNarrowBelow) {
    // The account group fills its own line; the switch wraps below it.
    accountGroup_->setFixedWidth(std::max(0, width - 2 * kMargin));
    accounts_->setMinimumContentsLength(1);
    accounts_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  } else {
    accountGroup_->setMinimumWidth(0);
    accountGroup_->setMaximumWidth(QWIDGETSIZE_MAX);
    accounts_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  }
  updateGeometry();
}

}  // namespace pv
