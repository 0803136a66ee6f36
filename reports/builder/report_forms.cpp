#include "reports/builder/report_forms.h"

#include <algorithm>

namespace pv {
namespace {

QString fixedWithMark(const Decimal& value, int places, const ReportMoneyStyle& style) {
  return withDecimalMark(value.toFixed(places), style ? style->marks : NumberMarks{});
}

}  // namespace

QString money(const ReportMoneyStyle& style, const Decimal& amount) {
  return style ? style->format(amount) : QString();
}

const ReportMoneyStyle& styleOfCurrency(const ReportStyle& style, std::optional<qint64> currencyId) {
  if (!currencyId) return style.fallbackStyle;
  const auto found = style.currencyStyles.find(*currencyId);
  return found == style.currencyStyles.end() ? style.fallbackStyle : found->second;
}

const ReportMoneyStyle& styleOfAccount(const ReportStyle& style, qint64 accountId) {
  const auto found = style.accountStyles.find(accountId);
  return found == style.accountStyles.end() ? style.fallbackStyle : found->second;
}

QString percentText(const Decimal& value, const ReportMoneyStyle& style) { return fixedWithMark(value, 2, style); }

QString performanceText(const Decimal& value, const ReportMoneyStyle& style) { return fixedWithMark(value, 4, style); }

QString isoDay(QDate day) {
  if (!day.isValid()) return {};
  const auto two = [](int value) { return QString(QChar(u'0' + value / 10)) + QChar(u'0' + value % 10); };
  return QString::number(day.year()) + u'-' + two(day.month()) + u'-' + two(day.day());
}

std::vector<ReportPieSlice> slices(std::span<const std::pair<QString, Decimal>> pairs, int paletteLength) {
  std::vector<const std::pair<QString, Decimal>*> kept;
  for (const auto& pair : pairs) {
    if (pair.second.signum() > 0) kept.push_back(&pair);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) { return a->second > b->second; });
  const int length = std::max(paletteLength, 1);
  std::vector<ReportPieSlice> out;
  out.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    out.push_back({kept[i]->first, kept[i]->second.toDouble(), static_cast<int>(i % static_cast<std::size_t>(length))});
  }
  return out;
}

QString barLabel(const QString& periodLabel) { return periodLabel.size() > 5 ? periodLabel.mid(5) : periodLabel; }

QStringList fallbackCodes(std::span<const qint64> currencyIds, const std::map<qint64, QString>& currencyCodes) {
  QStringList codes;
  for (const qint64 id : currencyIds) {
    const auto found = currencyCodes.find(id);
    if (found != currencyCodes.end()) codes.push_back(found->second);
  }
  return codes;
}

}  // namespace pv
