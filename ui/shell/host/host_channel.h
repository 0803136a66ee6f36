// The host's end of "pennyvane/documents": the documents and links the
// operating system hands the host go to the application as "openFile" and
// "openUrl"; the application's "ready" is answered, with no value, once
// what was held back has gone out. Any other method is not implemented.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "app/platform/host_channels.h"

namespace pv {

class MethodChannel;

// Files and links that reach the host before the application's first
// "ready" are held and sent after it, files first; later ones are sent at
// once. UI thread.
class DocumentsHostChannel final {
 public:
  DocumentsHostChannel();
  ~DocumentsHostChannel();
  DocumentsHostChannel(const DocumentsHostChannel&) = delete;
  DocumentsHostChannel& operator=(const DocumentsHostChannel&) = delete;

  // The application's end.
  [[nodiscard]] MethodChannel& application() { return *application_; }
  [[nodiscard]] bool uiReady() const noexcept { return ready_; }

  void openFile(const QString& path);
  void openUrl(const QString& url);

 private:
  void flushPending();

  std::unique_ptr<MethodChannel> host_;
  std::unique_ptr<MethodChannel> application_;
  bool ready_ = false;
  QStringList pendingFiles_;
  QStringList pendingUrls_;
};

}  // namespace pv
