#include "documents/encryption/stale_sidecars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "documents/documents_state.h"
#include "documents/encryption/background_work.h"
#include "documents/recents/document_meta.h"
#include "documents/recents/recent_documents.h"
#include "app/state/future_value.h"

namespace pv {
namespace {

// A sidecar starts with "PVKEYS" and its container version byte.
constexpr char kMagic[] = "PVKEYS";
constexpr qsizetype kMagicBytes = 6;
constexpr char kReadableVersion = 2;
const QString kDocumentSuffix = QStringLiteral(".pvdb");

class Candidates {
 public:
  void add(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (std::find(paths_.begin(), paths_.end(), clean) == paths_.end()) paths_.push_back(clean);
  }
  // The documents directly in `folder`; nothing when it does not exist.
  void addDocumentsIn(const QDir& folder) {
    if (!folder.exists()) return;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
      if (entry.fileName().endsWith(kDocumentSuffix)) add(entry.filePath());
    }
  }
  [[nodiscard]] const std::vector<QString>& paths() const noexcept { return paths_; }

 private:
  std::vector<QString> paths_;
};

// Whether the file at `path` is a sidecar of another version; a missing,
// unreadable or short file or another magic is not.
bool isStaleSidecar(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(kMagicBytes + 1);
  if (head.size() < kMagicBytes + 1) return false;
  if (QByteArrayView(head).first(kMagicBytes) != QByteArrayView(kMagic, kMagicBytes)) return false;
  return head.at(kMagicBytes) != kReadableVersion;
}

void collectSupportFolder(const QString& documentSupportFolder, Candidates& candidates) {
  const QDir support(documentSupportFolder);
  if (documentSupportFolder.isEmpty() || !support.exists()) return;
  candidates.add(support.filePath(QStringLiteral("pennyvane.db")));
  candidates.addDocumentsIn(QDir(support.filePath(QStringLiteral("Backups"))));
  const QDir external(support.filePath(QStringLiteral("ExternalBackups")));
  if (!external.exists()) return;
  for (const QFileInfo& keyed : external.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    candidates.addDocumentsIn(QDir(keyed.filePath()));
  }
}

}  // namespace

std::vector<StalePvKeysContainer> findStalePvKeysContainers(const QString& documentSupportFolder,
                                                            const std::vector<QString>& recentDocumentPaths) {
  Candidates candidates;
  try {
    collectSupportFolder(documentSupportFolder, candidates);
  } catch (...) {
    // What was found so far stays.
  }
  try {
    for (const QString& recent : recentDocumentPaths) {
      if (recent.isEmpty()) continue;
      candidates.add(recent);
      candidates.addDocumentsIn(QDir(QFileInfo(recent).dir().filePath(QStringLiteral("Backups"))));
    }
  } catch (...) {
    // What was found so far stays.
  }
  std::vector<StalePvKeysContainer> stale;
  for (const QString& document : candidates.paths()) {
    try {
      const QString sidecar = document + QStringLiteral(".pvkeys");
      for (const QString& path : {sidecar, sidecar + QStringLiteral(".bak")}) {
        if (isStaleSidecar(path)) stale.push_back({path});
      }
    } catch (...) {
      // The rest of this candidate is skipped.
    }
  }
  return stale;
}

const SettableProvider<int> stalePvKeysContainersRefreshProvider(QStringLiteral("stalePvKeysContainersRefreshProvider"),
                                                                 0);

const FutureProvider<std::vector<StalePvKeysContainer>> stalePvKeysContainersProvider(
    QStringLiteral("stalePvKeysContainersProvider"),
    [](Ref& ref) -> std::optional<QFuture<std::vector<StalePvKeysContainer>>> {
      ref.watch(stalePvKeysContainersRefreshProvider);
      const QString support = ref.read(documentSupportFolderProvider);
      const std::shared_ptr<RecentDocuments> recents = ref.read(recentDocumentsStoreProvider);
      return runInBackground([support, recents] {
        std::vector<QString> paths;
        try {
          for (const DocumentMeta& meta : recents->readRecentDocuments().result()) paths.push_back(meta.path);
        } catch (...) {
          // Without the list only the support folder is looked at.
        }
        return findStalePvKeysContainers(support, paths);
      });
    });

void refreshStalePvKeysContainers(StateContainer& container) {
  container.set(stalePvKeysContainersRefreshProvider, container.read(stalePvKeysContainersRefreshProvider) + 1);
}

}  // namespace pv
