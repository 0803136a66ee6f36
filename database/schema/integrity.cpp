#include "database/schema/integrity.h"

namespace pv {
namespace {

std::string refusal(const QString& valueText, const IntegrityResult& result) {
  QString text = QStringLiteral("Sorry, ") + valueText + QStringLiteral(" cannot be used for that because: \n");
  for (const IntegrityFailure& failure : result.failures) {
    text += QStringLiteral("\u2022 ") +
            QString::fromLatin1(failure.field.data(), static_cast<qsizetype>(failure.field.size())) +
            QStringLiteral(": ") + failure.message + QLatin1Char('\n');
  }
  return text.toStdString();
}

}  // namespace

QString IntegrityResult::messageFor(std::string_view field) const {
  for (const IntegrityFailure& failure : failures) {
    if (failure.field == field) return failure.message;
  }
  return {};
}

InvalidDataError::InvalidDataError(const QString& valueText, IntegrityResult result)
    : Error(refusal(valueText, result)), result_(std::move(result)) {}

RowMappingError::RowMappingError(std::string_view table, std::string_view column, const QString& problem)
    : Error("cannot read " + std::string(table) + "." + std::string(column) + ": " + problem.toStdString()) {}

}  // namespace pv
