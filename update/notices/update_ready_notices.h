// What the rest of the program reads of a ready update: the ready version,
// whether About's indicator pulses, for which version About was opened, the
// two versions remembered across launches in the user's preferences, the
// running version and the privacy policy's opener. UI thread.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/state/future_value.h"
#include "app/state/state_container.h"

namespace pv {

inline constexpr const char* kAnnouncedVersionPreference = "loftdesk.update_ready.announced_version";
inline constexpr const char* kAboutOpenedVersionPreference = "loftdesk.update_ready.about_opened_version";

// The last version whose banner was shown and the last version for which
// About was opened. A read that fails is logged and gives none, so the
// notice comes back; a failed write is logged, not passed on.
class UpdateReadyNoticeStore {
 public:
  virtual ~UpdateReadyNoticeStore() = default;
  [[nodiscard]] virtual std::optional<QString> readAnnounced() const = 0;
  virtual void writeAnnounced(const QString& version) = 0;
  [[nodiscard]] virtual QFuture<std::optional<QString>> readAboutOpened() const = 0;
  virtual void writeAboutOpened(const QString& version) = 0;
};

// QSettings under the two keys; an INI file at `path` when one is given.
class QSettingsUpdateReadyNoticeStore final : public UpdateReadyNoticeStore {
 public:
  explicit QSettingsUpdateReadyNoticeStore(QString path = {}) : path_(std::move(path)) {}
  [[nodiscard]] std::optional<QString> readAnnounced() const override;
  void writeAnnounced(const QString& version) override;
  [[nodiscard]] QFuture<std::optional<QString>> readAboutOpened() const override;
  void writeAboutOpened(const QString& version) override;

 private:
  [[nodiscard]] std::optional<QString> read(const char* key) const;
  void write(const char* key, const QString& version);
  QString path_;
};

extern const ComputedProvider<std::shared_ptr<UpdateReadyNoticeStore>> updateReadyNoticeStoreProvider;

// The ready version while this build takes part in automatic updates; none
// otherwise. Its watchers hear only changes of the version.
extern const ComputedProvider<std::optional<QString>> updateReadyVersionProvider;

struct AboutOpened {
  bool loaded = false;
  std::optional<QString> version{};
  friend bool operator==(const AboutOpened&, const AboutOpened&) = default;
};

// Unloaded until the stored version arrives; loads on first use, and a
// markOpened() before the read lands wins over it.
class AboutOpenedNotifier final : public LoadOnceController<AboutOpened, std::optional<QString>> {
 public:
  AboutOpened build(Ref& ref) override;
  // With a ready version: records it at once in memory and in the store.
  // Without one, changes nothing.
  void markOpened();

 private:
  void loaded(const std::optional<QString>& stored) override { setState(AboutOpened{true, stored}); }
  // An unreadable store counts as nothing remembered.
  void loadFailed(const std::exception_ptr&) override { setState(AboutOpened{true, std::nullopt}); }
};

extern const ControllerProvider<AboutOpenedNotifier> aboutOpenedProvider;
// A ready version, the remembered version loaded, and the two differ.
extern const ComputedProvider<bool> updateIndicatorPulsingProvider;
// The application's version (QCoreApplication::applicationVersion); none
// when it is not set.
extern const FutureProvider<std::optional<QString>> runningVersionProvider;
// Opens an address in the system browser; true when it was opened
// (replaceable).
extern const ComputedProvider<std::function<QFuture<bool>(const QString&)>> privacyPolicyOpenerProvider;

}  // namespace pv
