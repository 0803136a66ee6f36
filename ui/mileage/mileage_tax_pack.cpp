#include "ui/mileage/mileage_tax_pack.h"

#include <algorithm>

#include "database/values/accounts/account_money_style.h"
#include "mileage/model/mileage_format.h"
#include "mileage/model/mileage_report.h"

namespace pv::mileage {
namespace {

QString spreadsheetSafe(const QString& text) {
  if (text.isEmpty()) return text;
  const QChar first = text.front();
  if (first == u'=' || first == u'+' || first == u'-' || first == u'@') return QLatin1Char('\'') + text;
  return text;
}

}  // namespace

ReportGrid buildTaxPackGrid(const QString& jurisdiction, const std::vector<MileageRate>& rates,
                            const MoneyStyle& style, const std::vector<Trip>& trips,
                            const QHash<QString, QString>& vehicleNames) {
  std::vector<const Trip*> business;
  for (const Trip& trip : trips) {
    if (trip.classification == TripClassification::business) business.push_back(&trip);
  }
  std::stable_sort(business.begin(), business.end(),
                   [](const Trip* a, const Trip* b) { return a->startTime < b->startTime; });

  const JurisdictionRates applicable(rates, jurisdiction);
  ReportGrid grid;
  grid.headers = {QStringLiteral("Date"), QStringLiteral("Vehicle"), QStringLiteral("Purpose"),
                  QStringLiteral("Distance"), QStringLiteral("Deduction")};
  grid.numeric = {false, false, false, true, true};
  grid.rows.reserve(business.size());
  Decimal total;
  for (const Trip* trip : business) {
    const std::optional<Decimal> deduction = applicable.deduction(*trip);
    if (deduction) total += *deduction;
    const QString vehicle = trip->vehicleUid ? vehicleNames.value(*trip->vehicleUid) : QString();
    grid.rows.push_back({tripDay(*trip).toString(QStringLiteral("yyyy-MM-dd")), spreadsheetSafe(vehicle),
                         spreadsheetSafe(trip->purpose), formatMiles(trip->distanceMeters, style.marks),
                         deduction ? style.format(*deduction) : QStringLiteral("no matching rate")});
  }
  grid.totals = QStringList{QString(), QString(), QString(), QString(),
                            QStringLiteral("Total: ") + style.format(total)};
  return grid;
}

QString taxPackFileName(const QString& jurisdiction) {
  QString name = jurisdiction;
  for (QChar& c : name) {
    if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) c = u'_';
  }
  for (QChar& c : name) {
    if (c != u'.') break;
    c = u'_';
  }
  return QStringLiteral("mileage-tax-pack-") + name + QStringLiteral(".csv");
}

}  // namespace pv::mileage
