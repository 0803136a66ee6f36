// The forms every report kind writes its cells in: money in a style, the
// percentage and performance figures, dates, pie slices, bar labels and the
// fallback notes. Pure functions; any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "reports/builder/report_data.h"
#include "reports/builder/report_style.h"

namespace pv {

// The amount in the style; the empty text while the style is pending.
[[nodiscard]] QString money(const ReportMoneyStyle& style, const Decimal& amount);

// The style of a currency or an account; `fallbackStyle` without an entry.
[[nodiscard]] const ReportMoneyStyle& styleOfCurrency(const ReportStyle& style, std::optional<qint64> currencyId);
[[nodiscard]] const ReportMoneyStyle& styleOfAccount(const ReportStyle& style, qint64 accountId);

// Fixed to 2 decimals (percentages) or 4 (performance figures), halves away
// from zero, with the style's decimal mark ("." while it is pending); no
// symbol, no grouping.
[[nodiscard]] QString percentText(const Decimal& value, const ReportMoneyStyle& style);
[[nodiscard]] QString performanceText(const Decimal& value, const ReportMoneyStyle& style);

// 2024-03-07, the year as a plain integer.
[[nodiscard]] QString isoDay(QDate day);

// The positive amounts as slices, largest first (ties in input order), each
// taking the next palette position.
[[nodiscard]] std::vector<ReportPieSlice> slices(std::span<const std::pair<QString, Decimal>> pairs, int paletteLength);

// A period label longer than 5 characters loses its first 5 ("2024-03"
// becomes "03"); a shorter one stays whole.
[[nodiscard]] QString barLabel(const QString& periodLabel);

// The ids mapped through the codes in their order, ids without a code skipped.
[[nodiscard]] QStringList fallbackCodes(std::span<const qint64> currencyIds,
                                        const std::map<qint64, QString>& currencyCodes);

}  // namespace pv
