// What the shell reads of the application's updates: the version that is
// downloaded and ready (from the update status), the version for which About
// was last opened, and the running version. Its reads may finish on any
// thread and are watched.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "update/status/update_engine_status.h"

namespace pv {

inline constexpr const char* kAboutOpenedVersionPreference = "loftdesk.update_ready.about_opened_version";

// The ready version while this build takes part in automatic updates; none
// otherwise.
extern const ComputedProvider<std::optional<QString>> updateReadyVersionProvider;

// The remembered About-opened version in the user's preferences.
class AboutOpenedStore {
 public:
  virtual ~AboutOpenedStore() = default;
  // None when nothing is stored or the store cannot be read.
  [[nodiscard]] virtual QFuture<std::optional<QString>> read() const = 0;
  // A failed write is not reported.
  virtual void write(const QString& version) = 0;
};

// QSettings under kAboutOpenedVersionPreference; an INI file at `path` when
// one is given.
class QSettingsAboutOpenedStore final : public AboutOpenedStore {
 public:
  explicit QSettingsAboutOpenedStore(QString path = {}) : path_(std::move(path)) {}
  [[nodiscard]] QFuture<std::optional<QString>> read() const override;
  void write(const QString& version) override;

 private:
  QString path_;
};

extern const ComputedProvider<std::shared_ptr<AboutOpenedStore>> aboutOpenedStoreProvider;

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

}  // namespace pv
