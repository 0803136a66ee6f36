#include "cloud/testing/recording_message_handler.h"

#include <QLoggingCategory>

#include <mutex>

namespace pv::testing {
namespace {

std::mutex recordMutex;
QStringList recorded;
QtMessageHandler previous = nullptr;

void record(QtMsgType, const QMessageLogContext& context, const QString& message) {
  const std::lock_guard lock(recordMutex);
  recorded << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category ? context.category : ""), message);
}

}  // namespace

RecordingMessageHandler::RecordingMessageHandler() {
  {
    const std::lock_guard lock(recordMutex);
    recorded.clear();
  }
  previous = qInstallMessageHandler(record);
  QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
}

RecordingMessageHandler::~RecordingMessageHandler() {
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(previous);
}

QStringList RecordingMessageHandler::lines() const {
  const std::lock_guard lock(recordMutex);
  return recorded;
}

}  // namespace pv::testing
