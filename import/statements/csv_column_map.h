// Which column of a statement CSV holds what. A plain value; safe to share
// between threads.
#pragma once

namespace pv {

// The fields a statement CSV may hold, in the map's order.
enum class CsvColumn { number, date, payee, category, status, withdrawal, deposit, amount, comment };

// Zero-based column indexes; -1 (any negative index) when the file has no
// such column. A map is not changed once built: with() gives another.
struct CsvColumnMap {
  int number = -1;      // check number
  int date = -1;
  int payee = -1;
  int category = -1;
  int status = -1;
  int withdrawal = -1;  // money out, written as a positive number
  int deposit = -1;
  int amount = -1;      // a signed amount; when present, withdrawal and deposit are not read
  int comment = -1;     // the memo

  // The layout of the legacy edition's CSV export: number, date, payee,
  // category, status, withdrawal and deposit in columns 0 to 6, column 7 not
  // read, the comment in column 8.
  [[nodiscard]] static constexpr CsvColumnMap legacyLayout() { return {0, 1, 2, 3, 4, 5, 6, -1, 8}; }

  [[nodiscard]] constexpr int index(CsvColumn column) const {
    switch (column) {
      case CsvColumn::number: return number;
      case CsvColumn::date: return date;
      case CsvColumn::payee: return payee;
      case CsvColumn::category: return category;
      case CsvColumn::status: return status;
      case CsvColumn::withdrawal: return withdrawal;
      case CsvColumn::deposit: return deposit;
      case CsvColumn::amount: return amount;
      case CsvColumn::comment: return comment;
    }
    return -1;
  }

  // This map with one field's index replaced.
  [[nodiscard]] constexpr CsvColumnMap with(CsvColumn column, int columnIndex) const {
    CsvColumnMap map = *this;
    switch (column) {
      case CsvColumn::number: map.number = columnIndex; break;
      case CsvColumn::date: map.date = columnIndex; break;
      case CsvColumn::payee: map.payee = columnIndex; break;
      case CsvColumn::category: map.category = columnIndex; break;
      case CsvColumn::status: map.status = columnIndex; break;
      case CsvColumn::withdrawal: map.withdrawal = columnIndex; break;
      case CsvColumn::deposit: map.deposit = columnIndex; break;
      case CsvColumn::amount: map.amount = columnIndex; break;
      case CsvColumn::comment: map.comment = columnIndex; break;
    }
    return map;
  }

  [[nodiscard]] constexpr bool hasAmountColumn() const { return amount >= 0; }

  friend constexpr bool operator==(const CsvColumnMap&, const CsvColumnMap&) = default;
};

}  // namespace pv
