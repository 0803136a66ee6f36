#include "ui/shell/layout/shell_layout.h"

#include <algorithm>

namespace pv {

std::vector<int> compactBarIndices(const AppDestinations& list) {
  std::vector<int> indices;
  for (const DestinationId id :
       {DestinationId::home, DestinationId::register_, DestinationId::schedule, DestinationId::reports}) {
    if (const int index = destinationIndex(list, id); index >= 0) indices.push_back(index);
  }
  return indices;
}

std::vector<int> compactMoreIndices(const AppDestinations& list) {
  const std::vector<int> onBar = compactBarIndices(list);
  std::vector<int> rest;
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    if (std::find(onBar.begin(), onBar.end(), i) == onBar.end()) rest.push_back(i);
  }
  return rest;
}

std::optional<QString> countBadge(int count) {
  if (count <= 0) return std::nullopt;
  if (count >= 100) return QString();
  return QString::number(count);
}

QString destinationAnnouncement(const QString& label, int index, int count) {
  return QStringLiteral("%1, %2 of %3").arg(label).arg(index + 1).arg(count);
}

}  // namespace pv
