// Small readers the import tests share: a decimal from its text, and every
// sample a statement sampler gives.
#pragma once

#include <QStringList>

#include <optional>
#include <string_view>

#include "core/decimal.h"
#include "import/statements/statement_format.h"

namespace pv::testsupport {

inline Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

inline QStringList drain(const StatementSamples& samples) {
  QStringList all;
  while (std::optional<QString> sample = samples()) all.append(*sample);
  return all;
}

}  // namespace pv::testsupport
