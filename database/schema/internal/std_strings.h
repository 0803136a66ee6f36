// Text between QString and the UTF-8 std::string that JSON values hold, for
// the units that read and write the schedule children documents.
#pragma once

#include <QString>

#include <string>

namespace pv::internal {

[[nodiscard]] inline QString fromStd(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[nodiscard]] inline std::string toStd(const QString& text) { return text.toStdString(); }

}  // namespace pv::internal
