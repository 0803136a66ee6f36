#include "ui/register/page/register_status_lines.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/text/app_localizations.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/register/page/register_icons.h"

namespace pv {

namespace {

QFont smaller(QFont font) {
  font.setPointSizeF(font.pointSizeF() * 0.85);
  return font;
}

// A label that cuts its text with an ellipsis instead of growing.
class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
  void setFullText(const QString& text) {
    full_ = text;
    setToolTip(plainAutoText(text));
    elide();
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

 private:
  void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, width())); }
  QString full_;
};

}  // namespace

RegisterResultLine::RegisterResultLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("register-result-line"));
  setTextFormat(Qt::PlainText);
  setContentsMargins(12, 4, 12, 4);
  setFont(smaller(font()));
  setAutoFillBackground(true);
  hide();
}

void RegisterResultLine::setTheme(const AppTheme& theme) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, theme.scheme.secondaryContainer);
  colours.setColor(QPalette::WindowText, theme.scheme.onSecondaryContainer);
  setPalette(colours);
}

void RegisterResultLine::showResult(const AppLocalizations& catalogue, int shown, int total, const QString& sum) {
  setText(catalogue.registerResultLine(shown, total, sum));
  show();
}

RegisterSummaryBar::RegisterSummaryBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("register-summary-bar"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  column->addWidget(line);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(6);

  notice_ = new QWidget(this);
  notice_->setObjectName(QStringLiteral("register-summary-notice"));
  auto* noticeRow = new QHBoxLayout(notice_);
  noticeRow->setContentsMargins(0, 0, 0, 0);
  noticeRow->setSpacing(6);
  noticeIcon_ = plainLabel(notice_);
  auto* noticeText = new ElidedLabel(notice_);
  noticeText->setObjectName(QStringLiteral("register-summary-notice-text"));
  noticeText->setFullText(QStringLiteral("Full account (filter not applied)"));
  noticeText_ = noticeText;
  noticeRow->addWidget(noticeIcon_);
  noticeRow->addWidget(noticeText_, 1);
  notice_->hide();
  row->addWidget(notice_, 1);
  row->addStretch();

  label_ = plainLabel(this);
  label_->setObjectName(QStringLiteral("register-summary-label"));
  amount_ = plainLabel(this);
  amount_->setObjectName(QStringLiteral("register-summary-amount"));
  QFont bold = amount_->font();
  bold.setBold(true);
  amount_->setFont(bold);
  row->addWidget(label_);
  row->addWidget(amount_);
  column->addLayout(row);
  text_ = palette().color(QPalette::WindowText);
  hide();
}

void RegisterSummaryBar::setTheme(const AppTheme& theme) {
  negative_ = theme.finance.negative;
  text_ = theme.scheme.onSurface;
  noticeIcon_->setPixmap(registerIcon(RegisterIcon::info, theme.scheme.onSurfaceVariant, 16).pixmap(16, 16));
  QPalette colours = amount_->palette();
  colours.setColor(QPalette::WindowText, negativeShown_ ? negative_ : text_);
  amount_->setPalette(colours);
}

void RegisterSummaryBar::showFigures(const Figures& figures) {
  notice_->setVisible(figures.filtered);
  label_->setText(figures.hideReconciled ? QStringLiteral("Reconciled total ") : QStringLiteral("Balance "));
  label_->setToolTip(plainAutoText(figures.tooltip));
  amount_->setText(figures.amount);
  negativeShown_ = figures.negative;
  QPalette colours = amount_->palette();
  colours.setColor(QPalette::WindowText, negativeShown_ ? negative_ : text_);
  amount_->setPalette(colours);
  show();
}

}  // namespace pv
