// Collects the messages of one logging category while it lives, so tests can
// assert the exact diagnostic lines. Replaces the process's message handler;
// only one may live at a time.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <QtGlobal>

namespace pv::testing {

class LogCapture {
 public:
  explicit LogCapture(const char* category) {
    category_ = category;
    lines_.clear();
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] QStringList lines() const {
    const QMutexLocker lock(&mutex());
    return lines_;
  }

 private:
  static QMutex& mutex() {
    static QMutex instance;
    return instance;
  }
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    const QMutexLocker lock(&mutex());
    if (context.category != nullptr && qstrcmp(context.category, category_) == 0) lines_ << message;
  }

  static inline const char* category_ = nullptr;
  static inline QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

}  // namespace pv::testing
