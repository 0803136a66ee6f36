#include "ui/import/panels/import_cards.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "app/navigation/import_summary_label.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

constexpr int kErrorTint = 40;

QLabel* iconLabel(const QIcon& icon, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(icon.pixmap(20, 20));
  label->setAlignment(Qt::AlignTop);
  return label;
}

}  // namespace

FilledPanel::FilledPanel(QPalette::ColorRole role, int alpha, QWidget* parent)
    : QWidget(parent), role_(role), alpha_(alpha) {}

void FilledPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  QColor fill = palette().color(role_);
  fill.setAlpha(alpha_);
  painter.fillPath(panel, fill);
}

QWidget* importCard(const QString& objectName, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(objectName);
  card->setProperty("card", true);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(6);
  return card;
}

QLabel* importText(const QString& text, QWidget* parent, int weight, qreal scale) {
  QLabel* label = plainLabel(text, parent);
  label->setWordWrap(true);
  if (weight >= 0 || scale != 1.0) {
    QFont font = label->font();
    if (weight >= 0) font.setWeight(static_cast<QFont::Weight>(weight));
    if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
  }
  return label;
}

CountCard::CountCard(const QIcon& icon, const QString& title, const std::vector<std::pair<QString, qint64>>& counts,
                     QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("import-count-card"));
  setProperty("card", true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  auto* heading = new QHBoxLayout;
  heading->addWidget(iconLabel(icon, this));
  QLabel* titled = importText(title, this, QFont::Bold);
  titled->setObjectName(QStringLiteral("import-count-title"));
  heading->addWidget(titled, 1);
  layout->addLayout(heading);
  auto* rows = new QGridLayout;
  rows->setColumnStretch(0, 1);
  int row = 0;
  for (const auto& [key, count] : counts) {
    QLabel* name = importText(importSummaryLabel(key), this);
    name->setObjectName(QStringLiteral("import-count-label-") + key);
    QLabel* value = importText(QString::number(count), this, QFont::DemiBold);
    value->setObjectName(QStringLiteral("import-count-value-") + key);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(name, row, 0);
    rows->addWidget(value, row, 1);
    ++row;
  }
  layout->addLayout(rows);
}

WarningsCard::WarningsCard(const QStringList& warnings, QWidget* parent)
    : FilledPanel(QPalette::AlternateBase, 255, parent) {
  setObjectName(QStringLiteral("import-warnings-card"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  auto* heading = new QHBoxLayout;
  heading->addWidget(iconLabel(style()->standardIcon(QStyle::SP_MessageBoxWarning), this));
  QLabel* title = importText(QString::number(warnings.size()) + QStringLiteral(" warning(s)"), this, QFont::Bold);
  title->setObjectName(QStringLiteral("import-warnings-title"));
  heading->addWidget(title, 1);
  layout->addLayout(heading);
  const qsizetype listed = std::min<qsizetype>(warnings.size(), kWarningsListed);
  for (qsizetype i = 0; i < listed; ++i) {
    QLabel* line = importText(QStringLiteral("\u2022 ") + warnings.at(i), this, -1, 0.9);
    line->setObjectName(QStringLiteral("import-warning-") + QString::number(i));
    layout->addWidget(line);
  }
  if (warnings.size() > listed) {
    QLabel* more =
        importText(QStringLiteral("\u2026and ") + QString::number(warnings.size() - listed) + QStringLiteral(" more"),
                   this, -1, 0.9);
    more->setObjectName(QStringLiteral("import-warnings-more"));
    layout->addWidget(more);
  }
}

ErrorCard::ErrorCard(const QString& text, QWidget* parent) : FilledPanel(QPalette::BrightText, kErrorTint, parent) {
  setObjectName(QStringLiteral("import-error-card"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(14, 10, 14, 10);
  layout->addWidget(iconLabel(style()->standardIcon(QStyle::SP_MessageBoxCritical), this));
  text_ = importText(text, this);
  text_->setObjectName(QStringLiteral("import-error-text"));
  layout->addWidget(text_, 1);
}

void ErrorCard::setText(const QString& text) { text_->setText(text); }

QString ErrorCard::text() const { return text_->text(); }

}  // namespace pv
