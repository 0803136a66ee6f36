#include "ui/register/grid/register_grid_style.h"

#include <gtest/gtest.h>

#include <QTableView>

#include "ui/foundation/design/app_theme.h"
#include "ui/register/grid/register_cell_delegate.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/tests/register_rows_fixture.h"

namespace pv {
namespace {

double worst(const QColor& c, std::span<const QColor> backgrounds) {
  double least = 100;
  for (const QColor& b : backgrounds) least = std::min(least, contrastRatio(c, b));
  return least;
}

AppTheme theme(Brightness brightness) {
  return AppTheme::fromAccent(presetById(QString()).accent, brightness, false);
}

TEST(RegisterGridStyle, ATagColourColoursTextOnlyWhereItCanBeRead) {
  const QColor white(Qt::white);
  const QColor activated(0xF0, 0xF4, 0xF8);
  EXPECT_EQ(readableTagTextColor(0xFF0D47A1u, activated, white), QColor(0x0D, 0x47, 0xA1));
  EXPECT_EQ(readableTagTextColor(0xFFFFEB3Bu, activated, white), std::nullopt);  // yellow on white
  EXPECT_EQ(readableTagTextColor(kNoTagColour, activated, white), std::nullopt);
  EXPECT_EQ(readableTagTextColor(std::nullopt, activated, white), std::nullopt);
  // Readable on the row but not on the current row's colour: not used.
  const QColor darkActivated(0x30, 0x30, 0x30);
  EXPECT_EQ(readableTagTextColor(0xFF000000u, darkActivated, white), std::nullopt);
}

TEST(RegisterGridStyle, MutedBillTextIsAsLightAsAContrastOfFourAndAHalfAllows) {
  const RegisterGridStyle style = registerGridStyle(theme(Brightness::light));
  const std::array<QColor, 3> backgrounds = {style.rowColour, style.activatedColour,
                                             composited(style.checkedColour, style.rowColour)};
  const QColor text = style.cellTextColour;
  const QColor muted = mutedKeepingContrast(text, backgrounds);
  EXPECT_GE(worst(muted, backgrounds), 4.5);
  EXPECT_NE(muted, text);
  EXPECT_GT(muted.lightness(), text.lightness());
  // One step lighter would no longer be readable, unless the muting went the full 40 %.
  bool found = false;
  for (double t = 0.40; t > 0; t -= 0.05) {
    if (lerpColor(text, backgrounds[0], t) != muted) continue;
    found = true;
    if (t < 0.39) {
      EXPECT_LT(worst(lerpColor(text, backgrounds[0], t + 0.05), backgrounds), 4.5);
    }
  }
  EXPECT_TRUE(found);
}

TEST(RegisterGridStyle, AnUnreadableColourIsPushedTowardBlackOrWhite) {
  struct Case {
    const char* what;
    QColor colour;
    std::vector<QColor> backgrounds;
  };
  const Case cases[] = {
      {"light on white", QColor(0xEE, 0xEE, 0xEE), {Qt::white, QColor(0xF2, 0xF2, 0xF7)}},
      {"dark on dark", QColor(0x22, 0x22, 0x22), {QColor(0x11, 0x11, 0x11), QColor(0x1A, 0x1A, 0x20)}},
      {"nothing reads on mid grey", QColor(0x77, 0x77, 0x77), {QColor(0x76, 0x76, 0x76), Qt::black, Qt::white}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QColor muted = mutedKeepingContrast(c.colour, c.backgrounds);
    EXPECT_TRUE(worst(muted, c.backgrounds) >= 4.5 || muted == QColor(Qt::black) || muted == QColor(Qt::white));
  }
}

TEST(RegisterGridStyle, BillRowsAreMutedAndItalicAndNegativeBalancesTakeTheExpenseColour) {
  RegisterGrid grid;
  const AppTheme light = theme(Brightness::light);
  grid.setTheme(light);
  std::vector<RegisterRow> rows = testsupport::linesOf({1, 2, 3});
  rows[1].balance = Decimal(-5);
  rows[2].tags = {{1, QStringLiteral("grey"), kNoTagColour}, {2, QStringLiteral("navy"), 0xFF0D2A6Bu}};
  RegisterRow bill = testsupport::lineOf(billRowId(2, QDate(2030, 1, 1), 0));
  bill.balance = Decimal(-1);
  rows.push_back(bill);
  RegisterGridIdentity identity;
  identity.moneyStyle = MoneyStyle{};
  grid.showRows(testsupport::listOf(rows), identity);
  const RegisterCellDelegate& cells = grid.delegate();
  const RegisterGridStyle& style = cells.gridStyle();

  EXPECT_EQ(cells.textLook(0).colour, style.cellTextColour);
  EXPECT_FALSE(cells.textLook(0).italic);
  EXPECT_EQ(cells.balanceColour(1), light.finance.negative);
  EXPECT_EQ(cells.textLook(2).colour, QColor(0x0D, 0x2A, 0x6B));  // the first tag that is not grey

  const RegisterTextLook billLook = cells.textLook(3);
  EXPECT_TRUE(billLook.italic);
  EXPECT_NE(billLook.colour, style.cellTextColour);
  EXPECT_GE(contrastRatio(billLook.colour, style.rowColour), 4.5);
  EXPECT_NE(cells.balanceColour(3), light.finance.negative);
  EXPECT_GE(contrastRatio(cells.balanceColour(3), style.activatedColour), 4.5);

  grid.view().setCurrentIndex(grid.model().index(1, columnIndex(RegisterField::payee)));
  EXPECT_EQ(cells.rowBackground(1), style.activatedColour);
  EXPECT_EQ(cells.rowBackground(0), style.rowColour);
}

}  // namespace
}  // namespace pv
