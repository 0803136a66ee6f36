#include "reports/grid/report_grid.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace pv {
namespace {

// Quotes, an empty cell, a tab and a line break inside cells, text beyond
// ASCII, a subtotal row and a numeric column.
ReportGrid small() {
  return {.headers = {QStringLiteral("Name"), QStringLiteral("Note"), QStringLiteral("Amount")},
          .numeric = {false, false, true},
          .rows = {{QStringLiteral("Acme \"A\" & <Co>"), QString(), QStringLiteral("$1,234.50")},
                   {QStringLiteral("Café ≈"), QStringLiteral("tab\there"), QStringLiteral("$2.00")},
                   {QStringLiteral("Line\nbreak"), QStringLiteral("<&>"), QStringLiteral("-3.00")}},
          .totals = QStringList{QStringLiteral("Total"), QString(), QStringLiteral("$1,233.50")},
          .subtotalRows = {1}};
}

QByteArray golden(const char* name) {
  const QString folder = qEnvironmentVariable("PV_TEST_DATA_DIR");
  QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
  // A missing reference fails the comparison rather than skipping it.
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no reference " << name << " in \"" << folder.toStdString() << '"';
    return {};
  }
  return file.readAll();
}

TEST(ReportGridWriters, EachFormatMatchesItsReferenceByteForByte) {
  const QString title = QStringLiteral("P&L <2026> \"Q1\"");
  const struct {
    const char* file;
    QString text;
  } cases[] = {{"grid.csv", gridToCsv(small())}, {"grid.txt", gridToTxt(small())}, {"grid.html", gridToHtml(small(), title)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QByteArray bytes = c.text.toUtf8();
    EXPECT_EQ(bytes.toStdString(), golden(c.file).toStdString());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.endsWith('\n'));
  }
}

TEST(ReportGridWriters, TotalsAbsentEmptyOrShortAndFlagsMissing) {
  const ReportGrid none{.headers = {QStringLiteral("A"), QStringLiteral("B")}, .numeric = {true}};
  EXPECT_EQ(gridToCsv(none), QStringLiteral("\"A\",\"B\"\n"));
  EXPECT_EQ(gridToTxt(none), QStringLiteral("A\tB\n"));
  EXPECT_TRUE(gridToHtml(none, QString()).endsWith(
      QStringLiteral("<tr><th align=\"right\">A</th><th>B</th></tr>\n</table></body></html>\n")))
      << "a column without a flag is not numeric; no total row";

  ReportGrid empty = none;
  empty.totals = QStringList();
  EXPECT_EQ(gridToCsv(empty), QStringLiteral("\"A\",\"B\"\n\n"));
  EXPECT_EQ(gridToTxt(empty), QStringLiteral("A\tB\n\n"));
  EXPECT_TRUE(gridToHtml(empty, QString()).endsWith(QStringLiteral("</tr>\n<tr></tr>\n</table></body></html>\n")));

  ReportGrid shortRow = none;
  shortRow.rows = {{QStringLiteral("x")}};
  EXPECT_TRUE(gridToHtml(shortRow, QString()).contains(QStringLiteral("\n<tr><td align=\"right\">x</td></tr>\n")))
      << "no cells are made up for a short row";
}

TEST(ReportGridWriters, EscapingLeavesTheEntitiesItInsertsAlone) {
  const ReportGrid grid{.headers = {QStringLiteral("<&amp;>")}, .rows = {{QStringLiteral("<&'\"")}}};
  const QString page = gridToHtml(grid, QStringLiteral("&lt;"));
  EXPECT_TRUE(page.contains(QStringLiteral("<title>&amp;lt;</title>")));
  EXPECT_TRUE(page.contains(QStringLiteral("<th>&lt;&amp;amp;&gt;</th>")));
  EXPECT_TRUE(page.contains(QStringLiteral("<td>&lt;&amp;'\"</td>")));
}

TEST(ReportGrid, LandscapeFromSevenColumns) {
  for (const int columns : {0, 6, 7, 12}) {
    SCOPED_TRACE(columns);
    ReportGrid grid;
    for (int i = 0; i < columns; ++i) grid.headers.append(QString::number(i));
    EXPECT_EQ(grid.landscape(), columns >= 7);
  }
}

TEST(ReportGrid, WithoutColumnDropsTheFirstNumberColumnEverywhere) {
  const ReportGrid plain = small();
  const ReportGrid same = withoutColumn(plain);
  EXPECT_EQ(same.headers, plain.headers);
  EXPECT_EQ(same.numeric, plain.numeric);
  EXPECT_EQ(same.rows, plain.rows);
  EXPECT_EQ(same.totals, plain.totals);

  const ReportGrid accounts{
      .headers = {QStringLiteral("Account"), QStringLiteral("Number"), QStringLiteral("Balance"), QStringLiteral("Number")},
      .numeric = {false, false, true, false},
      .rows = {{QStringLiteral("Cheque"), QStringLiteral("12-34"), QStringLiteral("10"), QStringLiteral("a")},
               {QStringLiteral("Cash")}},
      .totals = QStringList{QStringLiteral("Total"), QString(), QStringLiteral("10"), QString()},
      .subtotalRows = {0}};
  const ReportGrid dropped = withoutColumn(accounts);
  EXPECT_EQ(dropped.headers, (QStringList{QStringLiteral("Account"), QStringLiteral("Balance"), QStringLiteral("Number")}));
  EXPECT_EQ(dropped.numeric, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(dropped.rows, (std::vector<QStringList>{{QStringLiteral("Cheque"), QStringLiteral("10"), QStringLiteral("a")},
                                                     {QStringLiteral("Cash")}}));
  EXPECT_EQ(dropped.totals, (QStringList{QStringLiteral("Total"), QStringLiteral("10"), QString()}));
  EXPECT_EQ(dropped.subtotalRows, accounts.subtotalRows);

  const ReportGrid lower{.headers = {QStringLiteral("number")}, .rows = {{QStringLiteral("1")}}};
  EXPECT_EQ(withoutColumn(lower).headers, lower.headers) << "the header is matched case-sensitively";
}

}  // namespace
}  // namespace pv
