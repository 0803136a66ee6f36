// "pennyvane/sparkle": the host's side of updates. Answers "configure",
// "checkNow", "restartToUpdate" and "status" with its status snapshot, starts
// the update framework only once the feed address and the release key pass
// their tests, and pushes "statusChanged" with the snapshot at every change
// of state. Refusals are states with fixed messages, never error replies.
// UI thread; the channel must outlive the bridge.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "app/platform/method_channel.h"
#include "host/bundle_info.h"
#include "update/feed/update_framework.h"

namespace pv::host {

inline constexpr const char* kSparkleChannel = "pennyvane/sparkle";

inline constexpr const char* kDisabledMessage = "Updates are switched off for this build.";
inline constexpr const char* kNoFeedMessage = "No update feed address was given.";
inline constexpr const char* kNoKeyMessage = "This build carries no update key, so it will not start updates.";
inline constexpr const char* kKeyMismatchMessage =
    "This build's update key is not the one expected for its environment, so it will not start updates.";

class SparkleBridge final : private UpdateFrameworkEvents {
 public:
  // Makes the framework for one start; none counts as a failed start.
  using FrameworkMaker = std::function<std::unique_ptr<UpdateFramework>()>;

  // Installs its handler on `channel`. `now` defaults to the system clock.
  SparkleBridge(MethodChannel& channel, BundleInfo bundle, FrameworkMaker makeFramework,
                std::function<QDateTime()> now = {});
  // Every later call on the channel is answered as not implemented.
  ~SparkleBridge() override;
  SparkleBridge(const SparkleBridge&) = delete;
  SparkleBridge& operator=(const SparkleBridge&) = delete;

  [[nodiscard]] QVariantMap snapshot() const;

 private:
  QFuture<MethodReply> handle(const QString& method, const QVariant& arguments);
  void configure(const std::optional<QString>& feedUrl, const std::optional<QString>& expectedKey, bool enabled);
  void set(const QString& state, const std::optional<QString>& message = std::nullopt);

  std::optional<QString> feedAddress() override;
  void feedLoaded(const LoadedUpdateFeed& feed) override;
  void foundUpdate() override;
  void foundNoUpdate() override;
  void willExtractUpdate() override;
  bool willInstallOnQuit(const QString& displayVersion, std::function<void()> installNow) override;
  void aborted(const UpdateFrameworkError& error) override;

  MethodChannel& channel_;
  BundleInfo bundle_;
  FrameworkMaker makeFramework_;
  std::function<QDateTime()> now_;
  std::unique_ptr<UpdateFramework> updater_;
  std::optional<QString> feedUrl_;
  std::function<void()> installNow_;
  QString state_ = QStringLiteral("notStarted");
  std::optional<QString> readyVersion_;
  std::optional<QDateTime> lastCheckedAt_;
  std::optional<QDateTime> newestSignedAppcastDate_;
  bool feedVerificationFailing_ = false;
  bool installFailed_ = false;
  std::optional<QString> message_;
};

}  // namespace pv::host
