// The built-in table of the world's currencies (ISO 4217): names, signs and
// minor-unit digits. Compiled-in data; immutable and safe from any thread.
#pragma once

#include <QString>
#include <span>

namespace pv {

struct WorldCurrency {
  QString code;         // three upper-case letters
  QString name;         // the English name as ISO 4217 gives it
  QString symbol;       // the usual sign; the code when there is none
  int minorUnitDigits;  // 0, 2 or 3

  // "USD — US Dollar"; also the row's text form.
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString toString() const { return label(); }
};

// All rows in alphabetical order of code, the order pickers list them in.
[[nodiscard]] std::span<const WorldCurrency> worldCurrencies();

// Each lookup trims the code and upper-cases it first (" usd" finds USD).
// The row, or nullptr when the code has none.
[[nodiscard]] const WorldCurrency* worldCurrencyByCode(QStringView code);
// The row's minor-unit digits, or 2 for codes without a row.
[[nodiscard]] int minorUnitDigitsOf(QStringView code);
// True for codes with a row and for the further ISO codes (funds, metals,
// test and historic codes) that have none.
[[nodiscard]] bool isIsoCurrencyCode(QStringView code);
// True for the currencies that customarily write a plain "$".
[[nodiscard]] bool hasBareDollarSign(QStringView code);

// Removes currency signs (with up to three letters before them, so US$ and
// CA$ go whole) and a leading or trailing code of the table.
[[nodiscard]] QString dropCurrencySigns(const QString& text);
// Removes every "," and then the currency marks, for amount search.
[[nodiscard]] QString stripCurrencyMarks(const QString& text);

}  // namespace pv
