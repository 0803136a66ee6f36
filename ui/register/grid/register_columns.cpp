#include "ui/register/grid/register_columns.h"

namespace pv {

namespace {

using F = RegisterField;
using D = RegisterCellDrawing;
constexpr Qt::Alignment kStart = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

constexpr RegisterColumn kColumns[kRegisterColumnCount] = {
    {F::sel, "sel", "", 32, 32, kStart, false, false, true, D::plain},
    {F::id, "id", "Id", 0, 0, kStart, true, false, false, D::plain},
    {F::splitInfo, "splitInfo", "SplitInfo", 0, 0, kStart, true, false, false, D::plain},
    {F::tagColor, "tagColor", "TagColor", 0, 0, kStart, true, false, false, D::plain},
    {F::tagInfo, "tagInfo", "TagInfo", 0, 0, kStart, true, false, false, D::plain},
    {F::num, "num", "Num", 72, 0, kStart, true, true, false, D::plain},
    {F::date, "date", "Date", 110, 0, kStart, false, true, false, D::plain},
    {F::payee, "payee", "Payee", 220, 0, kStart, false, true, false, D::plain},
    {F::category, "category", "Category", 180, 0, kStart, false, true, false, D::category},
    {F::clip, "clip", "", 32, 32, kCentre, false, false, true, D::attachment},
    {F::s, "s", "S", 44, 0, kCentre, false, true, false, D::plain},
    {F::withdrawal, "withdrawal", "Withdrawal", 120, 0, kRight, false, true, false, D::plain},
    {F::deposit, "deposit", "Deposit", 120, 0, kRight, false, true, false, D::plain},
    {F::balance, "balance", "Balance", 130, 0, kRight, false, true, false, D::balance},
    {F::comment, "comment", "Comment", 220, 0, kStart, false, true, false, D::plain},
    {F::tags, "tags", "Tags", 160, 0, kStart, false, true, false, D::tags},
};

}  // namespace

std::span<const RegisterColumn> registerColumns() { return kColumns; }

const RegisterColumn& registerColumn(RegisterField field) { return kColumns[columnIndex(field)]; }

std::optional<RegisterField> fieldAt(int column) {
  if (column < 0 || column >= kRegisterColumnCount) return std::nullopt;
  return kColumns[column].field;
}

std::optional<RegisterField> fieldNamed(const QString& name) {
  for (const RegisterColumn& c : kColumns) {
    if (name == QLatin1String(c.name)) return c.field;
  }
  return std::nullopt;
}

}  // namespace pv
