// What the schedule calendar shows of its entries, as pure functions: the
// amount and payee texts of an entry, a day cell's line capacity and whether
// it lists amounts or draws dots, its tooltip, the spoken label of a day and
// the colour of an entry. Callable from any thread.
#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

class QLocale;

namespace pv {

struct CalendarEntry;
struct MoneyStyle;

// A cell at least this wide lists amounts; a narrower one draws dots.
inline constexpr double kCalendarWideCell = 90.0;
// Text in a cell grows with the user's text size up to this factor.
inline constexpr double kCalendarMaxTextScale = 1.3;

// The two texts every entry of the grid is shown with, made once per draw.
struct CalendarEntryTexts {
  QString amount;  // "—" when not worked out, else the sign and the amount
  QString payee;   // "Transfer to …", the payee's name, or ""
  friend bool operator==(const CalendarEntryTexts&, const CalendarEntryTexts&) = default;
};

// "—" when the amount is not worked out; else no sign for a transfer, "+"
// for income, "−" (U+2212) otherwise, then the amount in `style`.
[[nodiscard]] QString calendarAmountText(const CalendarEntry& entry, const MoneyStyle& style);
// "Transfer to {account}" ("?" for an unknown account) for a transfer, else
// the payee's name or "".
[[nodiscard]] QString calendarPayeeText(const CalendarEntry& entry, const std::map<qint64, QString>& accountNames,
                                        const std::map<qint64, QString>& payeeNames);

// The user's text size over the base size of 14 pixels, 1 to 1.3.
[[nodiscard]] double calendarTextScale(double fontPixelSize);
// The whole lines of 11-pixel text that fit under the day number.
[[nodiscard]] int dayCellCapacity(double height, double textScale);

// What a day cell draws for its entries.
struct DayCellContent {
  bool wide = false;
  int capacity = 0;
  int listed = 0;               // entries listed by their amounts, from the first
  std::optional<int> listMore;  // the "+n" line after them
  int dots = 0;                 // dots for the first entries, in a narrow cell
  std::optional<int> dotsMore;  // "+n" after three dots
  bool tooltip = false;
  friend bool operator==(const DayCellContent&, const DayCellContent&) = default;
};
[[nodiscard]] DayCellContent dayCellContent(double width, double height, double textScale, int entries);

// One tooltip line of an entry: its amount, its payee and the schedule's
// comment, the empty ones left out, joined by " · ".
[[nodiscard]] QString calendarTooltipLine(const CalendarEntryTexts& texts, const QString& comment);
// The first 12 lines and "+n" for the rest, joined by line breaks.
[[nodiscard]] QString calendarTooltip(const QStringList& lines);

// The spoken label of a day: "Today, " when it is today, the full date, then
// ", " and each entry's amount, with a space and its payee when there is one.
[[nodiscard]] QString dayLabel(const QLocale& locale, QDate day, bool isToday,
                               const std::vector<CalendarEntryTexts>& texts);

// The colours an entry is drawn in.
struct CalendarColours {
  QColor primary;   // income
  QColor error;     // spending, and every entry before today
  QColor transfer;  // the finance colours' transfer colour
  QColor outline;   // days outside the month, "+n"
  friend bool operator==(const CalendarColours&, const CalendarColours&) = default;
};
struct EntryLook {
  QColor colour;
  bool bold = false;
  friend bool operator==(const EntryLook&, const EntryLook&) = default;
};
[[nodiscard]] EntryLook calendarEntryLook(const CalendarEntry& entry, const CalendarColours& colours);

}  // namespace pv
