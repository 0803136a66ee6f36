// Posts each crash event as JSON to the build's endpoint, without waiting
// for the answer. makeCrashEventSender gives the sender of nothing when the
// build names no endpoint.
#pragma once

#include <QString>
#include <QUrl>

#include <memory>

#include "ui/shell/crash/crash_event.h"

class QNetworkAccessManager;
class QObject;

namespace pv {

// The endpoint the build was configured with; empty by default.
[[nodiscard]] QString buildCrashReportEndpoint();

class RestCrashEventSender final : public CrashEventSender {
 public:
  // Lives on the thread that makes it, which runs an event loop; send() may
  // be called from any thread.
  explicit RestCrashEventSender(QUrl endpoint);
  ~RestCrashEventSender() override;
  void send(const CrashEvent& event) override;

 private:
  QUrl endpoint_;
  std::unique_ptr<QObject> anchor_;
  QNetworkAccessManager* network_;  // owned by anchor_
};

// Only http and https endpoints are used; anything else sends nothing.
[[nodiscard]] std::shared_ptr<CrashEventSender> makeCrashEventSender(const QString& endpoint);

}  // namespace pv
