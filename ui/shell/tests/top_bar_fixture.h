// A state container for the top bar's tests: preference files in a
// temporary folder, machine-wide preferences and the About-opened store in
// memory, a fake update engine, a fake clock for the backups, a backup list
// the test sets, and a real document with its portfolios.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPromise>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/platform_values.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/tests/preference_fixture.h"
#include "app/tests/test_documents.h"
#include "update/notices/update_ready_notices.h"
#include "update/status/update_engine_status.h"

namespace pv::testsupport {

struct MemoryPreferences final : PlatformPreferences {
  [[nodiscard]] std::optional<bool> boolean(const QString& key) const override {
    const auto found = values.find(key);
    return found == values.end() ? std::nullopt : std::optional<bool>(found->second);
  }
  void setBoolean(const QString& key, bool value) override { values[key] = value; }
  [[nodiscard]] std::optional<QStringList> stringList(const QString& key) const override {
    const auto found = lists.find(key);
    return found == lists.end() ? std::nullopt : std::optional<QStringList>(found->second);
  }
  void setStringList(const QString& key, const QStringList& value) override { lists[key] = value; }
  std::map<QString, bool> values;
  std::map<QString, QStringList> lists;
};

// Holds its reads until release() when `held`.
struct MemoryAboutOpenedStore final : UpdateReadyNoticeStore {
  [[nodiscard]] std::optional<QString> readAnnounced() const override { return std::nullopt; }
  void writeAnnounced(const QString&) override {}
  [[nodiscard]] QFuture<std::optional<QString>> readAboutOpened() const override {
    if (!held) return QtFuture::makeReadyFuture(stored);
    pending->start();
    return pending->future();
  }
  void writeAboutOpened(const QString& version) override {
    stored = version;
    ++writes;
  }
  void release() {
    pending->addResult(stored);
    pending->finish();
  }
  std::optional<QString> stored;
  int writes = 0;
  bool held = false;
  std::shared_ptr<QPromise<std::optional<QString>>> pending = std::make_shared<QPromise<std::optional<QString>>>();
};

struct FakeUpdateEngine final : UpdateEngineStatusNotifier {
  void set(UpdateEngineStatus status) { setState(std::move(status)); }
};

// The backup list the bar reads: none (not loaded), a failure, or entries.
inline const SettableProvider<std::optional<std::vector<BackupEntry>>> shownBackups(QStringLiteral("shownBackups"),
                                                                                      std::nullopt);
inline const SettableProvider<bool> backupsFail(QStringLiteral("backupsFail"), false);
inline const SettableProvider<bool> shownAutoUpdates(QStringLiteral("shownAutoUpdates"), true);

class TopBarWorld {
 public:
  explicit TopBarWorld(std::shared_ptr<MemoryAboutOpenedStore> store = std::make_shared<MemoryAboutOpenedStore>())
      : store_(std::move(store)) {
    container_ = folder_.container({
        Override::of(platformPreferencesProvider,
                     ComputedProvider<std::shared_ptr<PlatformPreferences>>(
                         QStringLiteral("platformPreferencesProvider"),
                         [prefs = prefs_](Ref&) -> std::shared_ptr<PlatformPreferences> { return prefs; })),
        Override::of(updateReadyNoticeStoreProvider, ComputedProvider<std::shared_ptr<UpdateReadyNoticeStore>>(
                                                   QStringLiteral("updateReadyNoticeStoreProvider"),
                                                   [store = store_](Ref&) -> std::shared_ptr<UpdateReadyNoticeStore> {
                                                     return store;
                                                   })),
        Override::of(autoUpdateEnabledProvider,
                     ComputedProvider<bool>(QStringLiteral("autoUpdateEnabledProvider"),
                                            [](Ref& ref) { return ref.watch(shownAutoUpdates); })),
        Override::of(updateEngineStatusProvider,
                     ControllerProvider<UpdateEngineStatusNotifier>(
                         QStringLiteral("updateEngineStatusProvider"), [] { return std::make_unique<FakeUpdateEngine>(); })),
        Override::of(backupClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                              QStringLiteral("backupClockProvider"),
                                              [clock = clock_](Ref&) -> std::shared_ptr<Clock> { return clock; })),
        Override::of(backupsProvider,
                     FutureProvider<std::vector<BackupEntry>>(
                         QStringLiteral("backupsProvider"),
                         [](Ref& ref) -> std::optional<QFuture<std::vector<BackupEntry>>> {
                           if (ref.watch(backupsFail)) {
                             return QtFuture::makeExceptionalFuture<std::vector<BackupEntry>>(
                                 std::make_exception_ptr(std::runtime_error("unreadable")));
                           }
                           const std::optional<std::vector<BackupEntry>> list = ref.watch(shownBackups);
                           if (!list.has_value()) return std::nullopt;
                           return QtFuture::makeReadyFuture(*list);
                         })),
    });
  }

  [[nodiscard]] StateContainer& container() { return *container_; }
  void openDocument(const QString& path, const QString& name) {
    container().controller(documentManagerProvider).setSession({db_, path, false, name});
  }
  void setUpdate(std::optional<QString> ready, bool automatic = true) {
    container().set(shownAutoUpdates, automatic);
    static_cast<FakeUpdateEngine&>(container().controller(updateEngineStatusProvider))
        .set(UpdateEngineStatus{.readyToInstallVersion = std::move(ready)});
  }
  [[nodiscard]] AppDatabase& db() { return *db_; }

  std::shared_ptr<MemoryPreferences> prefs_ = std::make_shared<MemoryPreferences>();
  std::shared_ptr<MemoryAboutOpenedStore> store_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>(QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC));

 private:
  PreferenceFolder folder_;
  TestDocuments documents_;
  std::shared_ptr<AppDatabase> db_ = documents_.open("ledger.pvdb");
  std::unique_ptr<StateContainer> container_;
};

}  // namespace pv::testsupport
