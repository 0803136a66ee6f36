// The words of the cloud page: the outcome of each sync-enable result, the
// device words two of them name, the identity-failure line, and the
// recorder of a watched value's failures. Plain text throughout. UI thread.
#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <optional>

#include "app/state/async_value.h"
#include "cloud/keys/services/document_sync_enable_flow.h"

namespace pv {

class CrashReporter;
struct RingThisDevice;

// One line for the result, none for a forged or unanchored document list
// (a continue prompt is shown instead). `deviceWords` names this computer.
[[nodiscard]] std::optional<QString> describeDocumentSyncEnableFlowResult(const DocumentSyncEnableFlowResult& result,
                                                                          const QString& deviceWords);
// This computer's short name for the peer-approval and served-key-mismatch
// results; empty for every other.
[[nodiscard]] QString thisDeviceNameFor(const DocumentSyncEnableFlowResult& result, const RingThisDevice& device);

// "Couldn't read this computer's cloud-sync identity. Restart Pennyvane and try again."
[[nodiscard]] QString cloudSyncIdentityFailureCopy();

// Reports `next`'s failure under `context` when `previous` (none counting
// as no failure) was not a failure; nothing else.
template <class T>
void recordWhenErrored(const std::shared_ptr<CrashReporter>& reporter, const AsyncValue<T>* previous,
                       const AsyncValue<T>& next, const QString& context);
void recordCloudError(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error,
                      const QString& stackTrace, const QString& context);

template <class T>
void recordWhenErrored(const std::shared_ptr<CrashReporter>& reporter, const AsyncValue<T>* previous,
                       const AsyncValue<T>& next, const QString& context) {
  const AsyncError* failed = next.errorOrNull();
  if (failed == nullptr || (previous != nullptr && previous->hasError())) return;
  recordCloudError(reporter, failed->error, failed->stackTrace, context);
}

}  // namespace pv
