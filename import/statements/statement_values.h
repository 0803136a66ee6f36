// Dates and amounts as the QIF and CSV statement readers read them, and the
// calendar check that refuses a day that does not exist. Pure functions;
// safe on any thread.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "core/decimal.h"
#include "import/statements/transaction_info.h"

namespace pv {

// The date of exactly these numbers: nothing for a date that would roll over
// (31 February, month 13, day 0) or that the calendar cannot hold (year 0).
[[nodiscard]] std::optional<QDate> strictCalendarDate(int year, int month, int day);

// The parts of a statement date text: "-", ".", " ", "'" and every white
// space character split it like "/"; empty parts are dropped, the others
// trimmed. "1/15'04" gives 1, 15 and 04.
[[nodiscard]] QList<QStringView> statementDateParts(QStringView text);

// A statement date: the first three parts in the option's order, or year,
// month, day when the first part has four characters; later parts (a time of
// day) are ignored. Years below 30 are 20xx, 30 to 99 are 19xx.
[[nodiscard]] std::optional<QDate> parseStatementDate(QStringView text, QifDateFormat format);

// A statement amount: spaces dropped, then the separator's grouping mark
// dropped and its decimal mark read as the point, then a plain decimal
// numeral ([+-] digits [. digits] [e [+-] digits]). Currency signs,
// parentheses and trailing signs are no amount.
[[nodiscard]] std::optional<Decimal> parseStatementAmount(QStringView text, QifDecimalSeparator separator);

// The longest texts the transaction form takes: a statement's longer ones
// are cut to them.
inline constexpr qsizetype kStatementNameLimit = 200;  // payee, category
inline constexpr qsizetype kStatementMemoLimit = 500;
inline constexpr qsizetype kStatementNumberLimit = 40;

// A cell as a warning quotes it: in quotes, at most its first 40 characters.
[[nodiscard]] QString quotedCell(QStringView cell);

// Cuts the payee, category, number and memo of each transaction and its
// split lines to the form's limits; one note for each transaction cut,
// numbering the transactions from 1.
[[nodiscard]] QStringList cutToFormLimits(QList<TransactionInfo>& infos);

}  // namespace pv
