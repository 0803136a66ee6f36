// The captured receipts of a document's capture partition as state values:
// read afresh on each computation (the partition started or adopted first,
// a refused start a failure with its words), refreshed on demand and live
// while the application is in the foreground, with the partition's blob
// sweep let run after each read. The photos are not fetched here. UI
// thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/blobs/captured_receipts_reader.h"

namespace pv {

template <class T>
class FutureProvider;

// Replaces the partition start, given (owner uid, document uid, device id);
// none: a genesis service over the open document starts it.
using CapturedReceiptsStart = std::function<QFuture<CapturePartitionStartResult>(
    const QString& ownerUid, const QString& documentUid, const QString& deviceId)>;
extern const ComputedProvider<CapturedReceiptsStart> capturedReceiptsStartOverrideProvider;
// The sweeper to use in place of the one built for the open document.
extern const ComputedProvider<std::shared_ptr<const CapturePartitionBlobSweeper>>
    capturedReceiptsSweeperOverrideProvider;

// Dropped when nothing watches it; every computation starts the partition
// again, then reads.
extern const Family<CapturePartitionKey, FutureProvider<std::shared_ptr<const CapturedReceiptsFetch>>>
    capturedReceiptsProvider;
// While watched and the application is in the foreground: a live trigger
// over the partition's change stream that refreshes the receipts entry of
// its key. True while the trigger runs.
extern const Family<CapturePartitionKey, ComputedProvider<bool>> capturedReceiptsLiveProvider;

void refreshCapturedReceipts(StateContainer& container, const CapturePartitionKey& key);

}  // namespace pv
