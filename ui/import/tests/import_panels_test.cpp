#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QWheelEvent>

#include <optional>
#include <vector>

#include "app/state/state_container.h"
#include "core/decimal.h"
#include "import/statements/bank_feed_import_service.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/import/panels/import_cards.h"
#include "ui/import/panels/import_options_panel.h"
#include "ui/import/panels/preview_panel.h"
#include "ui/import/panels/report_card.h"

namespace pv {
namespace {

using testsupport::saveScreenshot;

template <class W = QLabel>
W* child(QWidget& root, const QString& name) {
  return root.findChild<W*>(name);
}

QString textOf(QWidget& root, const QString& name) {
  QLabel* label = child(root, name);
  return label != nullptr ? label->text() : QStringLiteral("<none: %1>").arg(name);
}

bool shown(QWidget& root, const QString& name) {
  QWidget* found = child<QWidget>(root, name);
  return found != nullptr && found->isVisibleTo(&root);
}

TransactionInfo row(QDate date, const char* amount, const QString& payee) {
  TransactionInfo info;
  info.date = date;
  info.amount = Decimal::parse(std::string_view(amount)).value();
  info.payee = payee;
  return info;
}

QStringList numbered(const char* prefix, int count) {
  QStringList texts;
  for (int i = 1; i <= count; ++i) texts.push_back(QString::fromLatin1(prefix) + QString::number(i));
  return texts;
}

class ImportPanels : public ::testing::Test {
 protected:
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false)};
};

struct OptionsRecord {
  std::vector<bool> single;
  std::vector<CsvColumnMap> columns;
  std::vector<bool> legacy;
  std::vector<QChar> delimiters;
};

ImportOptionsPanel::Actions recording(OptionsRecord& seen) {
  return {{},
          {},
          [&seen](bool legacy) { seen.legacy.push_back(legacy); },
          [&seen](QChar delimiter) { seen.delimiters.push_back(delimiter); },
          [&seen](bool on) { seen.single.push_back(on); },
          [&seen](CsvColumnMap columns) { seen.columns.push_back(columns); }};
}

TEST_F(ImportPanels, OnlyACsvFileShowsTheColumnMappingAndTheCustomLayoutItsForm) {
  OptionsRecord seen;
  ImportOptionsPanel panel(recording(seen));
  StatementImportOptions options;
  options.dateFormatDetected = true;
  panel.setInputs(BankFeedFormat::qif, options);
  EXPECT_FALSE(shown(panel, QStringLiteral("import-csv-options")));
  EXPECT_TRUE(shown(panel, QStringLiteral("import-date-format-detected")));
  EXPECT_FALSE(shown(panel, QStringLiteral("import-decimal-separator-detected")));

  panel.setInputs(BankFeedFormat::csv, options);
  EXPECT_TRUE(shown(panel, QStringLiteral("import-csv-options")));
  EXPECT_TRUE(child<QRadioButton>(panel, QStringLiteral("import-layout-legacy"))->isChecked());
  EXPECT_FALSE(shown(panel, QStringLiteral("import-custom-mapping")));

  child<QRadioButton>(panel, QStringLiteral("import-layout-custom"))->click();
  EXPECT_EQ(seen.legacy, std::vector<bool>{false});
  auto* delimiter = child<QComboBox>(panel, QStringLiteral("import-delimiter"));
  ASSERT_NE(delimiter, nullptr);
  EXPECT_EQ(delimiter->count(), 3);
  delimiter->activated(2);
  EXPECT_EQ(seen.delimiters, std::vector<QChar>{QChar(u'\t')});
}

TEST_F(ImportPanels, TheAmountSwitchSwapsTheDropDownsAndAChoiceChangesOneField) {
  OptionsRecord seen;
  CustomCsvMappingForm form({[&seen](bool on) { seen.single.push_back(on); },
                             [&seen](CsvColumnMap columns) { seen.columns.push_back(columns); }});
  const CsvColumnMap legacy = CsvColumnMap::legacyLayout();
  form.setInputs(false, legacy);
  EXPECT_TRUE(shown(form, QStringLiteral("import-column-withdrawal")));
  EXPECT_TRUE(shown(form, QStringLiteral("import-column-deposit")));
  EXPECT_FALSE(shown(form, QStringLiteral("import-column-amount")));
  EXPECT_EQ(textOf(form, QStringLiteral("import-column-label-date")), QStringLiteral("Date *"));

  auto* date = child<QComboBox>(form, QStringLiteral("import-column-date"));
  auto* payee = child<QComboBox>(form, QStringLiteral("import-column-payee"));
  ASSERT_NE(date, nullptr);
  ASSERT_NE(payee, nullptr);
  // The date is required: no "Not present".
  EXPECT_EQ(date->count(), kMappedColumns);
  EXPECT_EQ(date->itemText(0), QStringLiteral("Column 1"));
  EXPECT_EQ(payee->count(), kMappedColumns + 1);
  EXPECT_EQ(payee->itemText(0), QStringLiteral("Not present"));
  EXPECT_EQ(payee->currentText(), QStringLiteral("Column 3"));
  // A header names the columns it has.
  form.setInputs(false, legacy, {QStringLiteral("Booked"), QString(), QStringLiteral("Who")});
  EXPECT_EQ(date->itemText(0), QStringLiteral("Booked (column 1)"));
  EXPECT_EQ(date->itemText(1), QStringLiteral("Column 2"));
  EXPECT_EQ(payee->currentText(), QStringLiteral("Who (column 3)"));
  EXPECT_EQ(payee->itemText(4), QStringLiteral("Column 4"));
  // Without the focus, a wheel over a drop-down leaves it as it is.
  QWheelEvent wheel(QPointF(5, 5), payee->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(payee, &wheel);
  EXPECT_EQ(payee->currentText(), QStringLiteral("Who (column 3)"));
  EXPECT_FALSE(wheel.isAccepted());
  form.setInputs(false, legacy);
  payee->activated(0);
  date->activated(19);
  EXPECT_EQ(seen.columns, (std::vector<CsvColumnMap>{legacy.with(CsvColumn::payee, -1),
                                                     legacy.with(CsvColumn::date, 19)}));

  child<QCheckBox>(form, QStringLiteral("import-single-amount"))->click();
  EXPECT_EQ(seen.single, std::vector<bool>{true});
  // The form shows what it is given: the map keeps its withdrawal and deposit.
  form.setInputs(true, legacy);
  EXPECT_TRUE(shown(form, QStringLiteral("import-column-amount")));
  EXPECT_FALSE(shown(form, QStringLiteral("import-column-withdrawal")));
  EXPECT_FALSE(shown(form, QStringLiteral("import-column-deposit")));
  EXPECT_EQ(child<QComboBox>(form, QStringLiteral("import-column-amount"))->currentText(), QStringLiteral("Not present"));
}

TEST_F(ImportPanels, PreviewListsTenSkippedRowsFiveOfEachKindAndCountsTheRest) {
  BankFeedPreviewResult result;
  for (int i = 0; i < 7; ++i) result.fresh.push_back(row(QDate(2024, 3, 1 + i), i == 0 ? "-12.5" : "30", {}));
  result.duplicates.push_back({row(QDate(2024, 2, 9), "-4.25", QStringLiteral("Cafe")), 7});
  result.warnings = numbered("row ", 12);
  PreviewPanel panel;
  panel.setState(false, std::nullopt, result, NumberMarks{QStringLiteral(","), QStringLiteral(".")});
  panel.resize(520, 900);
  panel.show();
  saveScreenshot(panel, QStringLiteral("import-preview-panel"));

  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-new")), QStringLiteral("7 new"));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-duplicates")), QStringLiteral("1 duplicate"));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-skipped")), QStringLiteral("12 rows skipped"));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-skipped-9")), QStringLiteral("\u2022 row 10"));
  EXPECT_FALSE(shown(panel, QStringLiteral("import-preview-skipped-10")));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-skipped-more")), QStringLiteral("\u2026 and 2 more"));
  EXPECT_FALSE(shown(panel, QStringLiteral("import-preview-duplicates-more")));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-duplicate-0-payee")), QStringLiteral("Cafe"));
  EXPECT_FALSE(shown(panel, QStringLiteral("import-preview-sample-5")));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-sample-more")), QStringLiteral("\u2026 and 2 more"));

  QLabel* negative = child(panel, QStringLiteral("import-preview-sample-0-amount"));
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->text(), QStringLiteral("-12,5"));
  EXPECT_EQ(negative->palette().color(negative->foregroundRole()), panel.palette().color(QPalette::BrightText));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-sample-0-payee")), QStringLiteral("(no payee)"));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-sample-0-date")), QStringLiteral("2024-03-01"));
  QLabel* positive = child(panel, QStringLiteral("import-preview-sample-1-amount"));
  EXPECT_EQ(positive->palette().color(positive->foregroundRole()), financeColors(Brightness::light, false).positive);

  result.duplicates.push_back(result.duplicates.front());
  result.warnings = {QStringLiteral("row 4: bad date")};
  panel.setState(false, std::nullopt, result, {});
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-duplicates")), QStringLiteral("2 duplicates"));
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-skipped")), QStringLiteral("1 row skipped"));
}

TEST_F(ImportPanels, PreviewWithoutAResultSaysWhyAndAnErrorStandsAlone) {
  PreviewPanel panel;
  panel.setState(true, std::nullopt, std::nullopt, {});
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-none")), QStringLiteral("Computing preview\u2026"));
  EXPECT_NE(child<QWidget>(panel, QStringLiteral("import-preview-spinner")), nullptr);
  panel.setState(false, std::nullopt, std::nullopt, {});
  EXPECT_EQ(textOf(panel, QStringLiteral("import-preview-none")), QStringLiteral("Choose an account and file to preview."));
  EXPECT_EQ(child<QWidget>(panel, QStringLiteral("import-preview-spinner")), nullptr);
  panel.setState(false, QStringLiteral("Couldn't preview this file."), BankFeedPreviewResult{}, {});
  EXPECT_EQ(textOf(panel, QStringLiteral("import-error-text")), QStringLiteral("Couldn't preview this file."));
  EXPECT_EQ(child<QWidget>(panel, QStringLiteral("import-preview-title")), nullptr);
}

TEST_F(ImportPanels, ReportShowsTheMarkedRowOnlyWhenRowsWereMarked) {
  ReportCard plain(BankFeedImportReport{3, 1, 0, {}});
  EXPECT_EQ(textOf(plain, QStringLiteral("import-report-added")), QStringLiteral("3"));
  EXPECT_EQ(textOf(plain, QStringLiteral("import-report-duplicates")), QStringLiteral("1"));
  EXPECT_EQ(child<QWidget>(plain, QStringLiteral("import-report-marked")), nullptr);
  EXPECT_EQ(child<QWidget>(plain, QStringLiteral("import-report-warnings")), nullptr);

  ReportCard marked(BankFeedImportReport{0, 2, 2, {QStringLiteral("Skipped: row 3: bad amount")}});
  EXPECT_EQ(textOf(marked, QStringLiteral("import-report-label-marked")), QStringLiteral("Existing rows marked imported"));
  EXPECT_EQ(textOf(marked, QStringLiteral("import-report-marked")), QStringLiteral("2"));
  EXPECT_EQ(textOf(marked, QStringLiteral("import-report-warning-0")), QStringLiteral("\u2022 Skipped: row 3: bad amount"));
}

TEST_F(ImportPanels, LegacyCardsLabelTheKindsAndListEightWarnings) {
  CountCard counts(QIcon(), QStringLiteral("Will import"), {{QStringLiteral("accountGroups"), 2}, {QStringLiteral("payees"), 14}});
  EXPECT_EQ(textOf(counts, QStringLiteral("import-count-label-accountGroups")), QStringLiteral("Account groups"));
  EXPECT_EQ(textOf(counts, QStringLiteral("import-count-value-payees")), QStringLiteral("14"));

  WarningsCard warnings(numbered("warning ", 11));
  EXPECT_EQ(textOf(warnings, QStringLiteral("import-warnings-title")), QStringLiteral("11 warning(s)"));
  EXPECT_EQ(textOf(warnings, QStringLiteral("import-warning-7")), QStringLiteral("\u2022 warning 8"));
  EXPECT_EQ(child<QWidget>(warnings, QStringLiteral("import-warning-8")), nullptr);
  EXPECT_EQ(textOf(warnings, QStringLiteral("import-warnings-more")), QStringLiteral("\u2026and 3 more"));

  ErrorCard error(QStringLiteral("<b>not bold</b>"));
  QLabel* text = child(error, QStringLiteral("import-error-text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace pv
