#include "ui/shell/crash/crash_event.h"

#include <QMetaType>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

#include <cxxabi.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace pv {
namespace {

QString demangled(const char* name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                             &std::free);
  return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

std::string utf8(const QString& text) { return text.toStdString(); }

CrashJson variantJson(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return nullptr;
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::QString:
      return utf8(value.toString());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
      return value.toULongLong();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
      return value.toLongLong();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      CrashJson list = CrashJson::array();
      for (const QVariant& element : value.toList()) list.push_back(variantJson(element));
      return list;
    }
    default:
      return utf8(value.toString());
  }
}

bool namesASecret(const std::string& key) {
  const QString lower = QString::fromStdString(key).toLower();
  static const std::array<QString, 5> kinds{QStringLiteral("machineid"), QStringLiteral("machine_id"),
                                            QStringLiteral("secretkey"), QStringLiteral("secret_key"),
                                            QStringLiteral("totp")};
  for (const QString& kind : kinds) {
    if (lower.contains(kind)) return true;
  }
  return false;
}

const char* serviceName(CrashService service) {
  return service == CrashService::sentry ? "sentry" : "crashlytics";
}

}  // namespace

CrashEventSender::~CrashEventSender() = default;

CrashJson crashEventJson(const CrashEvent& event) {
  CrashJson out = CrashJson::object();
  out["service"] = serviceName(event.service);
  out["environment"] = utf8(event.environment);
  out["level"] = utf8(event.level);
  if (event.message) out["message"] = utf8(*event.message);
  CrashJson exceptions = CrashJson::array();
  for (const CrashException& exception : event.exceptions) {
    exceptions.push_back({{"type", utf8(exception.type)},
                          {"value", utf8(exception.value)},
                          {"stacktrace", utf8(exception.stackTrace)}});
  }
  out["exceptions"] = exceptions;
  out["tags"] = event.tags;
  out["contexts"] = event.contexts;
  CrashJson breadcrumbs = CrashJson::array();
  for (const CrashBreadcrumb& breadcrumb : event.breadcrumbs) {
    breadcrumbs.push_back({{"message", utf8(breadcrumb.message)}, {"data", breadcrumb.data}});
  }
  out["breadcrumbs"] = breadcrumbs;
  if (event.service == CrashService::crashlytics) {
    out["reason"] = event.reason ? CrashJson(utf8(*event.reason)) : CrashJson(nullptr);
    out["frameworkError"] = event.frameworkError;
    if (event.information) out["information"] = utf8(*event.information);
  }
  return out;
}

std::optional<CrashException> describeException(const std::exception_ptr& error, const QString& stackTrace) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return CrashException{demangled(typeid(thrown).name()), QString::fromUtf8(thrown.what()), stackTrace};
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return CrashException{type ? demangled(type->name()) : QStringLiteral("unknown"), QString(), stackTrace};
  }
}

QString currentStackTrace() {
  std::array<void*, 64> frames{};
  const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  const std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count), &std::free);
  QStringList lines;
  for (int i = 1; symbols && i < count; ++i) lines << QString::fromUtf8(symbols.get()[i]);
  return lines.join(u'\n');
}

CrashJson paramsJson(const TelemetryParams& params) {
  CrashJson out = CrashJson::object();
  for (const auto& [key, value] : params) out[utf8(key)] = variantJson(value);
  return out;
}

QString redactText(const QString& text) {
  static const QRegularExpression kSetUpAddress(QStringLiteral("otpauth://\\S+"),
                                                QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(kSetUpAddress, QStringLiteral("[redacted]"));
  return out;
}

void redactMap(CrashJson& map) {
  if (!map.is_object()) return;
  std::vector<std::string> keys;
  for (const auto& item : map.items()) keys.push_back(item.key());
  for (const std::string& key : keys) {
    CrashJson& value = map[key];
    if (namesASecret(key)) {
      value = "[redacted]";
    } else if (value.is_string()) {
      value = utf8(redactText(QString::fromStdString(value.get<std::string>())));
    } else if (value.is_object()) {
      redactMap(value);
    }
  }
}

void redactBreadcrumb(CrashBreadcrumb& breadcrumb) {
  breadcrumb.message = redactText(breadcrumb.message);
  redactMap(breadcrumb.data);
}

void redactEvent(CrashEvent& event) {
  if (event.message) event.message = redactText(*event.message);
  for (CrashException& exception : event.exceptions) exception.value = redactText(exception.value);
  redactMap(event.tags);
  for (auto& context : event.contexts.items()) {
    if (context.value().is_object()) redactMap(context.value());
  }
  for (CrashBreadcrumb& breadcrumb : event.breadcrumbs) redactBreadcrumb(breadcrumb);
}

}  // namespace pv
