#include "ui/schedule/schedule_calendar_cells.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "core/enums.h"
#include "database/values/accounts/account_money_style.h"
#include "schedule/state/schedule_occurrence_cache.h"

namespace pv {
namespace {

constexpr double kBaseFontSize = 14.0;
constexpr int kTooltipLines = 12;

TransactionType typeOf(const CalendarEntry& entry) {
  return fromCode<TransactionType>(static_cast<int>(entry.schedule.type));
}

QString moreText(int count) { return QStringLiteral("+%1").arg(count); }

}  // namespace

QString calendarAmountText(const CalendarEntry& entry, const MoneyStyle& style) {
  if (!entry.amounts.amount) return QStringLiteral("—");
  const TransactionType type = typeOf(entry);
  const QString sign = type == TransactionType::transfer  ? QString()
                       : type == TransactionType::deposit ? QStringLiteral("+")
                                                          : QStringLiteral("\u2212");
  return sign + style.format(entry.amounts.amount->abs());
}

QString calendarPayeeText(const CalendarEntry& entry, const std::map<qint64, QString>& accountNames,
                          const std::map<qint64, QString>& payeeNames) {
  if (typeOf(entry) == TransactionType::transfer) {
    QString account = QStringLiteral("?");
    if (entry.schedule.transferAccountId) {
      if (const auto found = accountNames.find(*entry.schedule.transferAccountId); found != accountNames.end()) {
        account = found->second;
      }
    }
    return QStringLiteral("Transfer to %1").arg(account);
  }
  if (!entry.schedule.payeeId) return {};
  const auto found = payeeNames.find(*entry.schedule.payeeId);
  return found == payeeNames.end() ? QString() : found->second;
}

double calendarTextScale(double fontPixelSize) {
  return std::clamp(fontPixelSize / kBaseFontSize, 1.0, kCalendarMaxTextScale);
}

int dayCellCapacity(double height, double textScale) {
  const double s12 = 12.0 * textScale;
  const double s11 = 11.0 * textScale;
  const double room = height - 6.0 - (1.5 * s12 + 4.0);
  return room <= 0 ? 0 : static_cast<int>(std::floor(room / (1.3 * s11)));
}

DayCellContent dayCellContent(double width, double height, double textScale, int entries) {
  DayCellContent out;
  out.wide = width >= kCalendarWideCell;
  out.capacity = dayCellCapacity(height, textScale);
  if (entries <= 0) return out;
  if (out.wide && out.capacity >= 1) {
    const int lines = std::min(out.capacity, 4);
    if (entries <= std::min(lines, 3)) {
      out.listed = entries;
    } else {
      out.listed = lines - 1;
      out.listMore = entries - out.listed;
    }
  } else {
    out.dots = std::min(entries, 3);
    if (entries > 3) out.dotsMore = entries - 3;
  }
  out.tooltip = out.wide;
  return out;
}

QString calendarTooltipLine(const CalendarEntryTexts& texts, const QString& comment) {
  QStringList parts{texts.amount};
  if (!texts.payee.isEmpty()) parts << texts.payee;
  if (!comment.isEmpty()) parts << comment;
  return parts.join(QStringLiteral(" · "));
}

QString calendarTooltip(const QStringList& lines) {
  QStringList shown = lines.mid(0, kTooltipLines);
  if (lines.size() > kTooltipLines) shown << moreText(static_cast<int>(lines.size()) - kTooltipLines);
  return shown.join(QLatin1Char('\n'));
}

QString dayLabel(const QLocale& locale, QDate day, bool isToday, const std::vector<CalendarEntryTexts>& texts) {
  QString label = isToday ? QStringLiteral("Today, ") : QString();
  label += locale.toString(day, QLocale::LongFormat);
  for (const CalendarEntryTexts& each : texts) {
    label += QStringLiteral(", ") + each.amount;
    if (!each.payee.isEmpty()) label += QLatin1Char(' ') + each.payee;
  }
  return label;
}

EntryLook calendarEntryLook(const CalendarEntry& entry, const CalendarColours& colours) {
  if (entry.beforeToday) return {colours.error, true};
  switch (typeOf(entry)) {
    case TransactionType::transfer:
      return {colours.transfer, false};
    case TransactionType::deposit:
      return {colours.primary, false};
    case TransactionType::withdrawal:
      break;
  }
  return {colours.error, false};
}

}  // namespace pv
