#include "app/state/telemetry.h"

#include <QMetaType>

#include <array>

namespace pv {
namespace {

constexpr std::array<const char*, 42> kForbiddenKeys{
    "account",  "account_name", "payee",     "payee_name",    "category",      "category_name", "amount",
    "balance",  "number",       "comment",   "memo",          "note",          "description",   "file",
    "file_name", "path",        "file_path", "document",      "document_name", "portfolio",     "portfolio_name",
    "search",   "search_text",  "query",     "question",      "question_text", "email",         "name",
    "lat",      "lng",          "latitude",  "longitude",     "geo",           "address",       "serial",
    "idfa",     "ad_id",        "advertising_id", "device_id", "machine_id",   "token",         "digest"};

bool isInteger(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

bool isText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

bool allowedParam(const QVariant& value) {
  if (!value.isValid() || value.isNull() || isInteger(value) || isText(value) ||
      value.metaType().id() == QMetaType::Bool || value.metaType().id() == QMetaType::QStringList) {
    return true;
  }
  if (value.metaType().id() != QMetaType::QVariantList) return false;
  for (const QVariant& element : value.toList()) {
    if (!isInteger(element) && !isText(element)) return false;
  }
  return true;
}

}  // namespace

QStringList telemetryViolations(const TelemetryEvent& event) {
  QStringList violations;
  for (const auto& [key, value] : event.params) {
    const QString lower = key.toLower();
    for (const char* forbidden : kForbiddenKeys) {
      if (lower == QLatin1String(forbidden)) {
        violations << QStringLiteral("forbidden key \"%1\"").arg(key);
        break;
      }
    }
    if (!allowedParam(value)) {
      violations << QStringLiteral("disallowed value type for \"%1\": %2 (params must be int/bool/enum/bucket)")
                        .arg(key, QString::fromLatin1(value.typeName()));
    }
  }
  return violations;
}

TelemetrySink::~TelemetrySink() = default;
CrashReporter::~CrashReporter() = default;

void Telemetry::log(const TelemetryEvent& event) {
  if (!consent_().isGranted(TelemetryPurpose::analytics) || !telemetryViolations(event).isEmpty()) return;
  sink_->send(event, envelope_());
}

void ConsentGatedCrashReporter::recordError(const std::exception_ptr& error, const QString& stackTrace,
                                            const CrashReportOptions& options) {
  if (granted()) inner_->recordError(error, stackTrace, options);
}

void ConsentGatedCrashReporter::recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) {
  if (granted()) inner_->recordFrameworkError(error, stackTrace);
}

void ConsentGatedCrashReporter::recordAnomaly(const QString& code, const TelemetryParams& data) {
  if (granted()) inner_->recordAnomaly(code, data);
}

void MultiCrashReporter::recordError(const std::exception_ptr& error, const QString& stackTrace,
                                     const CrashReportOptions& options) {
  for (const auto& reporter : reporters_) reporter->recordError(error, stackTrace, options);
}

void MultiCrashReporter::recordFrameworkError(const std::exception_ptr& error, const QString& stackTrace) {
  for (const auto& reporter : reporters_) reporter->recordFrameworkError(error, stackTrace);
}

void MultiCrashReporter::recordAnomaly(const QString& code, const TelemetryParams& data) {
  for (const auto& reporter : reporters_) reporter->recordAnomaly(code, data);
}

void recordErrorUnder(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error,
                      const QString& context) {
  if (reporter == nullptr) return;
  CrashReportOptions options;
  options.context = context;
  try {
    reporter->recordError(error, QString(), options);
  } catch (...) {
  }
}

}  // namespace pv
