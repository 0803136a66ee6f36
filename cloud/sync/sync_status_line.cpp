#include "cloud/sync/sync_status_line.h"

#include <QStringList>

#include "app/text/app_localizations.h"

namespace pv {

QString syncLineWithTooLarge(const AppLocalizations& catalogue, const std::optional<QString>& line, int tooLarge,
                             int childrenDropped) {
  QStringList parts;
  if (line) parts << *line;
  if (tooLarge > 0) parts << catalogue.syncChangesTooLarge(tooLarge);
  if (childrenDropped > 0) parts << catalogue.syncChildrenTooLarge(childrenDropped);
  return parts.join(QLatin1Char(' '));
}

}  // namespace pv
