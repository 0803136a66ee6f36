// The words an import summary shows for a record kind. Pure; safe on any
// thread.
#pragma once

#include <QString>

namespace pv {

// A camel-case key as a label: each capital A-Z becomes a space and its
// lower case, then the first character is upper-cased ("favoriteReports"
// gives "Favorite reports"). An empty key gives itself.
[[nodiscard]] QString importSummaryLabel(const QString& key);

}  // namespace pv
