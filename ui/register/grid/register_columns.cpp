#include "ui/register/grid/register_columns.h"

namespace pv {

namespace {

using Field = RegisterField;
using D = RegisterCellDrawing;
constexpr Qt::Alignment kStart = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

constexpr RegisterColumn kColumns[kRegisterColumnCount] = {
    {Field::sel, "sel", "", 32, 32, kStart, false, false, true, D::plain, 0, false},
    {Field::id, "id", "Id", 0, 0, kStart, true, false, false, D::plain, 0, false},
    {Field::splitInfo, "splitInfo", "SplitInfo", 0, 0, kStart, true, false, false, D::plain, 0, false},
    {Field::tagColor, "tagColor", "TagColor", 0, 0, kStart, true, false, false, D::plain, 0, false},
    {Field::tagInfo, "tagInfo", "TagInfo", 0, 0, kStart, true, false, false, D::plain, 0, false},
    {Field::num, "num", "Num", 72, 0, kStart, true, true, false, D::plain, 56, true},
    {Field::date, "date", "Date", 110, 0, kStart, false, true, false, D::plain, 90, true},
    {Field::payee, "payee", "Payee", 220, 0, kStart, false, true, false, D::plain, 120, true},
    {Field::category, "category", "Category", 180, 0, kStart, false, true, false, D::category, 110, true},
    {Field::clip, "clip", "", 32, 32, kCentre, false, false, true, D::attachment, 0, false},
    {Field::s, "s", "S", 44, 0, kCentre, false, true, false, D::plain, 0, true},
    {Field::withdrawal, "withdrawal", "Withdrawal", 120, 0, kRight, false, true, false, D::plain, 90, true},
    {Field::deposit, "deposit", "Deposit", 120, 0, kRight, false, true, false, D::plain, 90, true},
    {Field::balance, "balance", "Balance", 130, 0, kRight, false, true, false, D::balance, 100, true},
    {Field::comment, "comment", "Comment", 220, 0, kStart, false, true, false, D::plain, 100, true},
    {Field::tags, "tags", "Tags", 160, 0, kStart, false, true, false, D::tags, 80, true},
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
