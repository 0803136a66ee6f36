// The update framework of this platform. A check fetches the feed over https
// (at most 1 MiB, within 30 s) and its detached signature (the feed's address
// with ".sig"), verifies the signature with the release key before it reads
// the XML, and for an item newer than the running version downloads the
// package (no longer than its declared length), verifies the package's own
// signature and only then stages it, not executable, in the staging folder.
// Installing hands the staged package to the system's package installer;
// nothing downloaded is ever run here, and quitting installs nothing. UI
// thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "update/feed/update_framework.h"

class QNetworkAccessManager;
class QObject;

namespace pv {

struct HttpResponse;
struct UpdateFeedItem;

inline constexpr int kUpdateFeedTimeoutMs = 30'000;
// The longest pause in a package's download.
inline constexpr int kPackageStallTimeoutMs = 30'000;
inline constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

struct SignedFeedOptions {
  QString releasePublicKey;  // Ed25519, Base64
  QString runningVersion;
  QString stagingFolder;
  // Hands a staged package to the system's installer; true when it took it.
  std::function<QFuture<bool>(const QString& path)> handToInstaller;
  int feedTimeoutMs = kUpdateFeedTimeoutMs;
};

class SignedFeedUpdateFramework : public UpdateFramework {
 public:
  explicit SignedFeedUpdateFramework(SignedFeedOptions options);
  ~SignedFeedUpdateFramework() override;
  SignedFeedUpdateFramework(const SignedFeedUpdateFramework&) = delete;
  SignedFeedUpdateFramework& operator=(const SignedFeedUpdateFramework&) = delete;

  [[nodiscard]] std::optional<UpdateFrameworkError> start(UpdateFrameworkEvents& events) override;
  [[nodiscard]] bool canCheckForUpdates() const override;
  void checkInBackground() override;

 protected:
  // Whether the feed, its signature or a package may be fetched from `url`:
  // https with a host.
  [[nodiscard]] virtual bool acceptsAddress(const QUrl& url) const;

 private:
  struct Fetch;
  void fetch(const QUrl& url, qint64 limit, int timeoutMs, std::function<void(const Fetch&)> then);
  void feedArrived(const QByteArray& feed);
  void packageArrived(const UpdateFeedItem& item, const Fetch& fetched);
  void stage(const UpdateFeedItem& item, const QByteArray& package);
  void abort(int code, const QString& description);

  SignedFeedOptions options_;
  QByteArray key_;
  UpdateFrameworkEvents* events_ = nullptr;
  bool busy_ = false;
  std::unique_ptr<QNetworkAccessManager> network_;
  // Owns the pending work; goes first, so that no answer reaches a framework
  // being taken down.
  std::unique_ptr<QObject> context_;
};

// The staged package's file name for an item: fixed but for its version and
// the kind of package, so that nothing from the feed chooses a path.
[[nodiscard]] std::optional<QString> stagedPackageName(const UpdateFeedItem& item);

}  // namespace pv
