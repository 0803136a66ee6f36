// Method channels between the application and the host program that owns
// the process. "pennyvane/documents" carries the documents and links the
// operating system hands the host ("openFile", "openUrl") and the
// application's "ready".
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace pv {

class DocumentOpenChannel;

inline constexpr const char* kDocumentsChannel = "pennyvane/documents";

class HostChannel {
 public:
  using Handler = std::function<void(const QString& method, const QVariant& arguments)>;
  virtual ~HostChannel();
  // Replaces the application's handler of the host's calls; an empty one
  // ignores them.
  virtual void setMethodCallHandler(Handler handler) = 0;
  // A call from the application to the host; it answers nothing.
  virtual void invokeMethod(const QString& method, const QVariant& arguments = {}) = 0;
};

// The documents channel inside this process. Files and links that reach the
// host before the application's first "ready" are held and delivered after
// it, files first; later ones are delivered at once.
class DocumentsHostChannel final : public HostChannel {
 public:
  void setMethodCallHandler(Handler handler) override { handler_ = std::move(handler); }
  void invokeMethod(const QString& method, const QVariant& arguments = {}) override;

  // The host's side.
  void openFile(const QString& path);
  void openUrl(const QString& url);

 private:
  void deliver(const QString& method, const QString& argument);

  Handler handler_;
  bool ready_ = false;
  QStringList heldFiles_;
  QStringList heldUrls_;
};

// The application's side of "pennyvane/documents" over `channel`, which must
// outlive it. In this process the host answers "ready" at once.
[[nodiscard]] std::shared_ptr<DocumentOpenChannel> documentOpenChannelOver(HostChannel& channel);

}  // namespace pv
