#include "cloud/flows/sync/sync_failure.h"

#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/sync/wiring/sync_runs.h"

namespace pv {

SyncFailure sortSyncFailure(const std::exception_ptr& failure) {
  if (!failure) return SyncDidNotFinish{};
  try {
    std::rethrow_exception(failure);
  } catch (const DocumentBindingMismatch& e) {
    return SyncBindingMismatch{e.documentUid()};
  } catch (const ManifestFloorAlarmedException& e) {
    return SyncFloorAlarmed{e.candidateManifestVersion(), e.priorManifestVersion()};
  } catch (const ManifestFloorSelfRevokedException&) {
    return SyncSelfRevoked{};
  } catch (const ManifestFloorNeedsVerificationException& e) {
    return SyncSignerUnverified{e.deviceId()};
  } catch (const NoDocumentKeyHeldError&) {
    return SyncNoKeyHeld{};
  } catch (...) {
    return SyncDidNotFinish{};
  }
}

bool reportsSyncFailure(const SyncFailure& failure) {
  return std::holds_alternative<SyncNoKeyHeld>(failure) || std::holds_alternative<SyncDidNotFinish>(failure);
}

}  // namespace pv
