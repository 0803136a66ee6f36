#include "update/engine/update_log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace pv {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

UpdateLogSink& currentSink() {
  static UpdateLogSink sink = updateLogSinkFor(stderr);
  return sink;
}

QString typeNameOf(const std::exception_ptr& error) {
  const std::type_info* type = nullptr;
  try {
    std::rethrow_exception(error);
  } catch (...) {
    type = abi::__cxa_current_exception_type();
  }
  if (type == nullptr) return QStringLiteral("unknown");
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                     std::free);
  return QString::fromUtf8(status == 0 && plain ? plain.get() : type->name());
}

}  // namespace

QString updateLogLine(const QString& message, const std::exception_ptr& error) {
  QString line = QStringLiteral("pennyvane-update: ") + message;
  if (error) line += QStringLiteral(" (") + typeNameOf(error) + QLatin1Char(')');
  return line;
}

UpdateLogSink updateLogSinkFor(std::FILE* stream) {
  return [stream](const QString& line) {
    if (stream == nullptr) return;
    const QByteArray bytes = line.toUtf8() + '\n';
    // A closed or full stream loses the line; nothing more.
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream) == 0) return;
    std::fflush(stream);
  };
}

void updateLog(const QString& message, const std::exception_ptr& error) {
  const QString line = updateLogLine(message, error);
  const std::lock_guard lock(sinkMutex());
  if (currentSink()) currentSink()(line);
}

ScopedUpdateLogSink::ScopedUpdateLogSink(UpdateLogSink sink) {
  const std::lock_guard lock(sinkMutex());
  previous_ = std::exchange(currentSink(), std::move(sink));
}

ScopedUpdateLogSink::~ScopedUpdateLogSink() {
  const std::lock_guard lock(sinkMutex());
  currentSink() = std::move(previous_);
}

}  // namespace pv
