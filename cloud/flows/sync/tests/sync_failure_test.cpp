#include "cloud/flows/sync/sync_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/sync/wiring/sync_runs.h"
#include "core/error.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(SyncFailureTest, EachFailureASyncEndsInIsSortedIntoItsOutcome) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    SyncFailure sorted;
    bool reported;
  };
  const Case cases[] = {
      {"binding", std::make_exception_ptr(DocumentBindingMismatch(u"doc-1"_s)), SyncBindingMismatch{u"doc-1"_s}, false},
      {"floor with a candidate", std::make_exception_ptr(ManifestFloorAlarmedException(4, 6)), SyncFloorAlarmed{6, 4},
       false},
      {"floor without one", std::make_exception_ptr(ManifestFloorAlarmedException(4, std::nullopt)),
       SyncFloorAlarmed{std::nullopt, 4}, false},
      {"revoked", std::make_exception_ptr(ManifestFloorSelfRevokedException()), SyncSelfRevoked{}, false},
      {"signer", std::make_exception_ptr(ManifestFloorNeedsVerificationException(u"dev-9"_s, 3)),
       SyncSignerUnverified{u"dev-9"_s}, false},
      {"no key", std::make_exception_ptr(NoDocumentKeyHeldError(u"doc-1"_s)), SyncNoKeyHeld{}, true},
      {"another error", std::make_exception_ptr(Error("offline")), SyncDidNotFinish{}, true},
      {"not an error", std::make_exception_ptr(std::runtime_error("x")), SyncDidNotFinish{}, true},
      {"none", nullptr, SyncDidNotFinish{}, true},
  };
  for (const Case& c : cases) {
    const SyncFailure sorted = sortSyncFailure(c.failure);
    EXPECT_EQ(sorted, c.sorted) << c.name;
    EXPECT_EQ(reportsSyncFailure(sorted), c.reported) << c.name;
  }
}

}  // namespace
}  // namespace pv
