// The register's lines written out: one nine-column grid for CSV, text,
// HTML and print, and the register's own QIF. Pure functions of the lines;
// callable from any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

#include "core/date_format.h"
#include "core/money.h"
#include "database/values/register/register_rows.h"
#include "reports/grid/report_grid.h"

namespace pv {

// The payee of a line as exports write it: a transfer names its other
// account ("Transfer from" or "Transfer to" and the name, the line's own
// name first, else the map's); other lines, and a transfer whose account
// has no name, their payee text.
[[nodiscard]] QString exportPayee(const RegisterRow& row, const IdNames& accountNames = {});

// "", "C", "R" or "I" for uncleared, cleared, reconciled and imported.
[[nodiscard]] QString registerStatusLetter(TransactionState state);

// How the grid writes days and amounts. Without marks amounts are plain
// ("." and no grouping); with them, readable without a symbol.
struct RegisterGridForm {
  int decimalPlaces = 2;
  std::function<QString(const QDate&)> day{};
  std::optional<NumberMarks> marks{};
};

// "Number", "Date", "Payee", "Category", "Status", "Withdrawal", "Deposit",
// "Balance", "Comment"; the three amounts to the right; a zero withdrawal
// or deposit is empty, the balance is always written.
[[nodiscard]] ReportGrid registerGrid(const std::vector<RegisterRow>& rows, const RegisterGridForm& form);

// ISO days, plain amounts; every cell as it stands (CSV quotes it).
[[nodiscard]] QString registerToCsv(const std::vector<RegisterRow>& rows, int decimalPlaces);
// Short days and readable amounts, cells joined by tabs. A tab or line
// break inside a cell is written as a blank, so that each line keeps its
// nine cells.
[[nodiscard]] QString registerToTxt(const std::vector<RegisterRow>& rows, const LoftdeskDateFormat& dates,
                                    int decimalPlaces, const NumberMarks& marks);
// A page titled "Register — " and the account name.
[[nodiscard]] QString registerToHtml(const std::vector<RegisterRow>& rows, const QString& accountName,
                                     const LoftdeskDateFormat& dates, int decimalPlaces, const NumberMarks& marks);
// "!Type:Bank", then one record per line ending in "^", every line ended by
// a line feed. A line break inside a field is written as a blank, so that
// no text can start a record line of its own.
[[nodiscard]] QString registerToQif(const std::vector<RegisterRow>& rows, const IdNames& accountNames,
                                    int decimalPlaces);
// Short days and readable amounts, as printed.
[[nodiscard]] ReportGrid registerPrintGrid(const std::vector<RegisterRow>& rows, const LoftdeskDateFormat& dates,
                                           int decimalPlaces, const NumberMarks& marks);

// The copied lines as the clipboard gets them: the grid's body rows with
// short days and readable amounts, cells joined by tabs and lines by line
// feeds, no header and no line feed after the last line. A tab or line
// break inside a cell is written as a blank, so that each line keeps its
// nine cells.
[[nodiscard]] QString registerToClipboardText(const std::vector<RegisterRow>& rows, const LoftdeskDateFormat& dates,
                                              int decimalPlaces, const NumberMarks& marks);

// "Register - " and the account name: the print job's title.
[[nodiscard]] QString registerPrintTitle(const QString& accountName);
// The file name offered for an export: the account's name with path
// separators and control characters made "_" and leading dots dropped
// ("Register" when nothing is left), ".", the format.
[[nodiscard]] QString registerExportFileName(const QString& accountName, const QString& format);

}  // namespace pv
