// The update framework as the host's bridge drives it: started once, asked
// whether it can check and told to check in the background; it reports what
// it does through its events, on the UI thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pv {

// The domain of the framework's own errors and the codes the bridge reads.
inline constexpr const char* kUpdateFrameworkErrorDomain = "pennyvane.update";
enum UpdateErrorCode : int {
  kFeedUnreadableError = 1000,
  kNoUpdateError = 1001,
  kFeedError = 1002,  // not fetched, or improperly signed
  kPackageDownloadError = 2001,
  // From here on the package itself failed.
  kPackageFailedError = 3000,
  kPackageSignatureError = 3001,
  kPackageLengthError = 3002,
  kPackageAddressError = 3003,
  kPackageStagingError = 3004,
  kInstallerError = 3005,
};

struct UpdateFrameworkError {
  QString domain;
  int code = 0;
  QString description;

  friend bool operator==(const UpdateFrameworkError&, const UpdateFrameworkError&) = default;
};

struct LoadedUpdateFeed {
  bool signatureValidated = false;
  // One entry for each item; an invalid moment for an item without a date.
  QList<QDateTime> itemDates;
};

class UpdateFrameworkEvents {
 public:
  virtual ~UpdateFrameworkEvents() = default;
  // The feed's address; none when there is none.
  [[nodiscard]] virtual std::optional<QString> feedAddress() = 0;
  virtual void feedLoaded(const LoadedUpdateFeed& feed) = 0;
  virtual void foundUpdate() = 0;
  virtual void foundNoUpdate() = 0;
  virtual void willExtractUpdate() = 0;
  // The update is prepared; `installNow` installs it at once. True when the
  // receiver takes charge of the installation.
  virtual bool willInstallOnQuit(const QString& displayVersion, std::function<void()> installNow) = 0;
  virtual void aborted(const UpdateFrameworkError& error) = 0;
};

class UpdateFramework {
 public:
  virtual ~UpdateFramework() = default;
  // Once; the events must outlive the framework. The error when it did not
  // start.
  [[nodiscard]] virtual std::optional<UpdateFrameworkError> start(UpdateFrameworkEvents& events) = 0;
  [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
  virtual void checkInBackground() = 0;
};

}  // namespace pv
