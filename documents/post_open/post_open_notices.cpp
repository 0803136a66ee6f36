#include "documents/post_open/post_open_notices.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <vector>

#include "core/resilience.h"
#include "database/database.h"
#include "database/engine/pre_open_backup.h"
#include "database/migration/schema_migration.h"
#include "database/schema/setting_keys.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/documents_state.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"
#include "core/future_watch.h"
#include "documents/recents/document_meta.h"
#include "documents/recents/recent_documents.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/future_value.h"

namespace pv {
namespace {

const QString kAnnouncedKey = QStringLiteral("doctor.downgradeNoticeAnnounced");

const char* const kDowngradeText =
    "This document was last used with a newer version of Pennyvane. Anything added with that version's features "
    "won't show here until Pennyvane updates again. Nothing was deleted.";
const char* const kDowngradeWithBackupText =
    "This document was last used with a newer version of Pennyvane. Anything added with that version's features "
    "won't show here until Pennyvane updates again. Nothing was deleted, and a backup was saved before this "
    "version opened it (Settings \u25B8 Document \u25B8 Backups).";


// The result of a finished future; its error rethrown.
template <class T>
T resultOf(const QFuture<T>& done) {
  QFuture<T> future = done;
  if constexpr (std::is_void_v<T>) {
    rethrowIfFailed(future);
  } else {
    return future.result();
  }
}

// Answers one value once; the first answer counts.
template <class T>
class Answer {
 public:
  Answer() {
    promise_->start();
  }
  [[nodiscard]] QFuture<T> future() const { return promise_->future(); }
  void give(T value) const {
    if (promise_->future().isFinished()) return;
    promise_->addResult(std::move(value));
    promise_->finish();
  }

 private:
  std::shared_ptr<QPromise<T>> promise_ = std::make_shared<QPromise<T>>();
};

// Whether the value that asked is still wanted: false once it was made again
// or disposed.
using Wanted = std::shared_ptr<std::atomic<bool>>;

Wanted wantedWhileBuilt(Ref& ref) {
  auto wanted = std::make_shared<std::atomic<bool>>(true);
  ref.onDispose([wanted] { *wanted = false; });
  return wanted;
}

// Waits for the launch document's settling, then for the launch file's,
// when either is under way; `then` learns whether the value is still wanted.
void afterLaunchSettled(StateContainer& container, const Wanted& wanted, std::function<void(bool)> then) {
  const auto waitFor = [](const std::optional<QFuture<void>>& signal, std::function<void()> next) {
    if (!signal) {
      next();
      return;
    }
    whenFinished(*signal, [next = std::move(next)](const QFuture<void>&) { next(); });
  };
  waitFor(container.read(launchDocumentSettledProvider), [&container, wanted, waitFor, then] {
    if (!*wanted) {
      then(false);
      return;
    }
    waitFor(container.read(launchFileSettledProvider), [wanted, then] { then(*wanted); });
  });
}

// Runs `step`; a throw goes to `failed`.
void guarded(const std::function<void()>& step, const std::function<void(std::exception_ptr)>& failed) {
  try {
    step();
  } catch (...) {
    failed(std::current_exception());
  }
}

struct DowngradeJudge {
  std::shared_ptr<AppDatabase> db;
  QString documentPath;
  std::shared_ptr<DocumentBackups> backups;
  Answer<std::optional<DowngradeNotice>> answer;

  void fail(const std::exception_ptr& error) const {
    qInfo().noquote() << QStringLiteral(
                             "downgradeNoticeProvider: failed to judge the pending downgrade notice (showing nothing "
                             "this open): ") +
                             errorText(error) + QLatin1Char('\n');
    answer.give(std::nullopt);
  }

  void judge(const std::shared_ptr<const DowngradeJudge>& self) const {
    const auto failed = [self](const std::exception_ptr& error) { self->fail(error); };
    const QString pendingKey(settingKeys::kDowngradeNoticePending);
    guarded(
        [self, failed, pendingKey] {
          whenFinished(self->db->getSetting(pendingKey), [self, failed, pendingKey](const auto& readPending) {
            guarded(
                [&] {
                  const std::optional<qint64> pending = parseLastDowngradeValue(resultOf(readPending));
                  if (!pending) {
                    self->answer.give(std::nullopt);
                    return;
                  }
                  whenFinished(self->db->getSetting(kAnnouncedKey), [self, failed, pendingKey,
                                                                  pending](const auto& readAnnounced) {
                    guarded([&] { self->decide(self, *pending, parseLastDowngradeValue(resultOf(readAnnounced)),
                                               pendingKey); },
                            failed);
                  });
                },
                failed);
          });
        },
        failed);
  }

  void decide(const std::shared_ptr<const DowngradeJudge>& self, qint64 pending, std::optional<qint64> announced,
              const QString& pendingKey) const {
    const auto failed = [self](const std::exception_ptr& error) { self->fail(error); };
    if (pending <= kCurrentSchemaVersion || (announced && *announced >= pending)) {
      whenFinished(db->clearSetting(pendingKey), [self, failed](const QFuture<void>& cleared) {
        guarded(
            [&] {
              resultOf(cleared);
              self->answer.give(std::nullopt);
            },
            failed);
      });
      return;
    }
    const QString reason = QStringLiteral("pre-downgrade-v") + QString::number(pending);
    QFuture<bool> backedUp = QtConcurrent::run([backups = backups, path = documentPath, reason] {
      try {
        const std::vector<BackupEntry> entries = backups->list(path);
        return std::any_of(entries.begin(), entries.end(),
                           [&reason](const BackupEntry& entry) { return entry.reason == reason; });
      } catch (...) {
        return false;
      }
    });
    whenFinished(backedUp, [self, pending](const QFuture<bool>& listed) {
      bool withBackup = false;
      try {
        withBackup = resultOf(listed);
      } catch (...) {
      }
      self->answer.give(DowngradeNotice{
          self->db, QString::fromUtf8(withBackup ? kDowngradeWithBackupText : kDowngradeText), pending});
    });
  }
};

}  // namespace

const FutureProvider<std::optional<DowngradeNotice>> downgradeNoticeProvider(
    QStringLiteral("downgradeNoticeProvider"),
    [](Ref& ref) -> std::optional<QFuture<std::optional<DowngradeNotice>>> {
      const DocumentSession session = ref.watch(documentManagerProvider);
      if (session.closed || !session.database) return QtFuture::makeReadyFuture(std::optional<DowngradeNotice>());
      auto judge = std::make_shared<DowngradeJudge>();
      judge->db = session.database;
      judge->documentPath = openDocumentFilePath(ref);
      judge->backups = ref.read(backupServiceProvider);
      const Wanted wanted = wantedWhileBuilt(ref);
      QFuture<std::optional<DowngradeNotice>> answered = judge->answer.future();
      afterLaunchSettled(ref.container(), wanted, [judge](bool stillWanted) {
        if (!stillWanted) {
          judge->answer.give(std::nullopt);
          return;
        }
        judge->judge(judge);
      });
      return answered;
    });

const FutureProvider<std::optional<SameDeviceDuplicate>> sameDeviceDuplicateProvider(
    QStringLiteral("sameDeviceDuplicateProvider"),
    [](Ref& ref) -> std::optional<QFuture<std::optional<SameDeviceDuplicate>>> {
      const DocumentSession session = ref.watch(documentManagerProvider);
      if (!session.database) return QtFuture::makeReadyFuture(std::optional<SameDeviceDuplicate>());
      const std::shared_ptr<AppDatabase> db = session.database;
      const QString currentPath = openDocumentFilePath(ref);
      const std::shared_ptr<DocumentRegistry> registry = ref.read(documentManagerServicesProvider)->registry;
      const std::shared_ptr<RecentDocuments> recents = ref.read(recentDocumentsStoreProvider);
      const Wanted wanted = wantedWhileBuilt(ref);
      Answer<std::optional<SameDeviceDuplicate>> answer;
      const auto none = [answer](const std::exception_ptr&) { answer.give(std::nullopt); };
      afterLaunchSettled(ref.container(), wanted, [=](bool stillWanted) {
        if (!stillWanted) {
          answer.give(std::nullopt);
          return;
        }
        guarded(
            [&] {
              whenFinished(registry->readLocalDocumentUid(*db), [=](const QFuture<std::optional<QString>>& readUid) {
                guarded(
                    [&] {
                      const std::optional<QString> uid = resultOf(readUid);
                      if (!uid || uid->isEmpty()) {
                        answer.give(std::nullopt);
                        return;
                      }
                      whenFinished(recents->readRecentDocuments(),
                               [=](const QFuture<std::vector<DocumentMeta>>& readRecents) {
                                 guarded(
                                     [&] {
                                       for (const DocumentMeta& entry : resultOf(readRecents)) {
                                         if (entry.documentUid == *uid &&
                                             !DocumentManager::sameFile(entry.path, currentPath)) {
                                           answer.give(SameDeviceDuplicate{db, *uid, entry.path});
                                           return;
                                         }
                                       }
                                       answer.give(std::nullopt);
                                     },
                                     none);
                               });
                    },
                    none);
              });
            },
            none);
      });
      return answer.future();
    });

QFuture<void> markDowngradeNoticeShown(const DowngradeNotice& notice) {
  Answer<bool> done;
  const std::shared_ptr<AppDatabase> db = notice.db;
  const qint64 version = notice.version;
  const auto failed = [done, version](const std::exception_ptr& error) {
    qInfo().noquote() << QStringLiteral("markDowngradeNoticeShown: failed to record that the v") +
                             QString::number(version) +
                             QStringLiteral(
                                 " downgrade notice was shown (it may show again at this document's next open): ") +
                             errorText(error) + QLatin1Char('\n');
    done.give(false);
  };
  guarded(
      [&] {
        whenFinished(db->setSetting(kAnnouncedKey, QString::number(version)), [=](const QFuture<void>& set) {
          guarded(
              [&] {
                resultOf(set);
                whenFinished(db->clearSetting(QString(settingKeys::kDowngradeNoticePending)),
                         [=](const QFuture<void>& cleared) {
                           guarded(
                               [&] {
                                 resultOf(cleared);
                                 done.give(true);
                               },
                               failed);
                         });
              },
              failed);
        });
      },
      failed);
  return QFuture<void>(done.future());
}

}  // namespace pv
