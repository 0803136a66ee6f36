// Finds the key-slot sidecars on this machine that this version can no
// longer read: those of a container version other than the current one,
// beside the default document, its backups and the recent documents and
// their backups. The scan never fails: folders and files that cannot be
// read are passed over.
#pragma once

#include <QString>

#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

struct StalePvKeysContainer {
  QString path;  // the sidecar file itself (".pvkeys" or ".pvkeys.bak")

  friend bool operator==(const StalePvKeysContainer&, const StalePvKeysContainer&) = default;
};

// Candidates, without duplicates and in this order: in `documentSupportFolder`
// (the "Pennyvane" folder, when it exists) the default document, the
// ".pvdb" files directly in its "Backups" folder and directly in each
// direct subfolder of its "ExternalBackups" folder; then each recent
// document and the ".pvdb" files directly in the "Backups" folder beside
// it. For each, P + ".pvkeys" and then P + ".pvkeys.bak" are looked at; only
// the head of each file is read. Blocks on file access; any thread.
[[nodiscard]] std::vector<StalePvKeysContainer> findStalePvKeysContainers(
    const QString& documentSupportFolder, const std::vector<QString>& recentDocumentPaths);

// The scan's list, made off the UI thread when first read and again after
// refreshStalePvKeysContainers.
extern const FutureProvider<std::vector<StalePvKeysContainer>> stalePvKeysContainersProvider;
extern const SettableProvider<int> stalePvKeysContainersRefreshProvider;
void refreshStalePvKeysContainers(StateContainer& container);

}  // namespace pv
