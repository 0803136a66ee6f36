#include "ui/import/panels/report_card.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "import/statements/bank_feed_import_service.h"
#include "ui/import/panels/import_cards.h"

namespace pv {

ReportCard::ReportCard(const BankFeedImportReport& report, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("import-report-card"));
  setProperty("card", true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  QLabel* title = importText(QStringLiteral("Import complete"), this, QFont::Bold, 1.15);
  title->setObjectName(QStringLiteral("import-report-title"));
  layout->addWidget(title);

  auto* rows = new QGridLayout;
  rows->setColumnStretch(0, 1);
  const auto addRow = [&](const QString& name, const QString& label, int count) {
    const int row = rows->rowCount();
    QLabel* left = importText(label, this);
    left->setObjectName(QStringLiteral("import-report-label-") + name);
    QLabel* right = importText(QString::number(count), this, QFont::Bold);
    right->setObjectName(QStringLiteral("import-report-") + name);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(left, row, 0);
    rows->addWidget(right, row, 1);
  };
  addRow(QStringLiteral("added"), QStringLiteral("Transactions added"), report.added);
  addRow(QStringLiteral("duplicates"), QStringLiteral("Duplicates skipped"), report.duplicatesSkipped);
  if (report.markedImported > 0) {
    addRow(QStringLiteral("marked"), QStringLiteral("Existing rows marked imported"), report.markedImported);
  }
  layout->addLayout(rows);

  if (!report.warnings.isEmpty()) {
    QLabel* heading = importText(QStringLiteral("Warnings:"), this, QFont::Bold);
    heading->setObjectName(QStringLiteral("import-report-warnings"));
    layout->addWidget(heading);
    for (qsizetype i = 0; i < report.warnings.size(); ++i) {
      QLabel* line = importText(QStringLiteral("\u2022 ") + report.warnings.at(i), this);
      line->setObjectName(QStringLiteral("import-report-warning-") + QString::number(i));
      layout->addWidget(line);
    }
  }
}

}  // namespace pv
