// Small legacy documents written as JSON text, mapped to a plan.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

#include "core/decimal.h"
#include "import/legacy/import_plan.h"
#include "import/legacy/legacy_json.h"
#include "import/legacy/legacy_mapping.h"

namespace pv::testing {

inline ImportPlan mapped(const std::string& json, const QStringList& extraWarnings = {}) {
  return mapLegacyDocument(readLegacyJson(QString::fromStdString(json)), extraWarnings);
}

inline Decimal dec(std::string_view text) { return *Decimal::parse(text); }

}  // namespace pv::testing
