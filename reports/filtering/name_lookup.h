// The name an id has in a table of names, for the reports that show payees,
// categories and accounts by name.
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>

namespace pv::internal {

// The name of `id` in `names`; `missing` without an id or a name for it.
[[nodiscard]] inline QString nameIn(const std::map<qint64, QString>& names, const std::optional<qint64>& id,
                                    const QString& missing) {
  if (!id) return missing;
  const auto found = names.find(*id);
  return found == names.end() ? missing : found->second;
}

// The name of `id` in `names`; empty without an id or a name for it.
[[nodiscard]] inline QString nameIn(const std::map<qint64, QString>& names, const std::optional<qint64>& id) {
  return nameIn(names, id, QString());
}

}  // namespace pv::internal
