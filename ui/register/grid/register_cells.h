// The texts of a register line's grid cells, formatted one cell at a time,
// and the reading back of the hidden cells. Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "ui/register/grid/register_columns.h"

namespace pv {

class Decimal;
class LoftdeskDateFormat;
struct MoneyStyle;
struct RegisterRow;
struct RegisterTag;

// How the cells are written; `money` none while the account's currency is
// still loading (every amount cell is then empty).
struct RegisterCellFormat {
  const std::optional<MoneyStyle>* money = nullptr;
  const LoftdeskDateFormat* dates = nullptr;
};

// Empty for zero or without a money style, else the style's text.
[[nodiscard]] QString formatRowMoney(const Decimal& amount, const std::optional<MoneyStyle>& style);
// "—" for a bill whose amount is not worked out, else formatRowMoney.
[[nodiscard]] QString withdrawalCell(const RegisterRow& row, const std::optional<MoneyStyle>& style);

// One line per tag: id, tab, ARGB colour, tab, name with line feeds made
// spaces; lines joined by line feeds.
[[nodiscard]] QString encodeTagInfo(const std::vector<RegisterTag>& tags);
// The reverse; empty and malformed lines are skipped, tabs in a name kept.
[[nodiscard]] std::vector<RegisterTag> decodeTagInfo(const QString& text);

// The text of one cell of the row: the balance as exact decimal text (its
// drawing formats it), the date in the short form, "sel" empty.
[[nodiscard]] QString registerCellText(const RegisterRow& row, RegisterField field, const RegisterCellFormat& format);

// The "id" cell read back; none when it is not a number.
[[nodiscard]] std::optional<qint64> gridRowId(const QString& idCell);

// Whether two lines show the same cells; fields the grid does not show
// are not compared, amounts compare by value.
[[nodiscard]] bool rowContentEquals(const RegisterRow& a, const RegisterRow& b);

}  // namespace pv
