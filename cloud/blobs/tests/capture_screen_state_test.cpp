#include "cloud/blobs/capture_screen_state.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/spk_grant_transport.h"
#include "core/crypto/sodium_library.h"
#include "core/tests/test_application.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

const CapturePartitionKey kKey{u"doc-1"_s, u"owner-1"_s, u"part-1"_s};

class CountingGrants final : public SpkGrantTransport {
 public:
  mutable int listings = 0;
  QFuture<void> createGrant(const QString&, const std::optional<QString>&, const QString&, const SpkGrant&,
                            const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture();
  }
  QFuture<SpkGrantRevokeResult> revokeAndReissue(const QString&, const QString&, const QString&,
                                                 const QList<SpkGrantReissueEntry>&, const std::set<QString>&,
                                                 const std::set<SpkGrantDeviceRef>&) const override {
    return QtFuture::makeReadyFuture(SpkGrantRevokeResult::committed);
  }
  QFuture<QList<SpkGrantEntry>> listGrants(const QString&, const QString&, const QString&) const override {
    ++listings;
    return QtFuture::makeReadyFuture(QList<SpkGrantEntry>());
  }
};

class CountingInvites final : public JoinInviteTransport {
 public:
  mutable int mints = 0;
  QFuture<JoinRequestListing> listJoinRequests(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(JoinRequestListing{{JoinRequestEntry{u"r1"_s, QByteArray(32, 'k'), {}, {}}},
                                                        {u"bad"_s}});
  }
  QFuture<QString> mintFreshInvite(const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture(u"invite-"_s + QString::number(++mints));
  }
  QFuture<void> deleteJoinRequest(const QString&, const QString&, const QString&, const QString&) const override {
    return QtFuture::makeReadyFuture();
  }
};

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}
template <class T>
Override ready(const FutureProvider<T>& provider, T value) {
  return Override::of(provider, FutureProvider<T>(provider.name(), [value](Ref&) {
                        return std::optional(QtFuture::makeReadyFuture(value));
                      }));
}

class CaptureScreenState : public ::testing::Test {
 protected:
  CaptureScreenState() { testsupport::ensureApplication(); }
  struct ListCall {
    QString userUid, documentUid, deviceId;
  };
  std::vector<Override> overrides() {
    return {
        ready<std::shared_ptr<const Sodium>>(sodiumProvider, loadSodium()),
        ready<QString>(enrollmentDeviceIdProvider, u"device-1"_s),
        ready<std::shared_ptr<const JoinInviteTransport>>(joinInviteTransportProvider, invites),
        constant<std::shared_ptr<const SpkGrantTransport>>(spkGrantTransportProvider, grants),
        constant<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, nullptr),
        constant<std::optional<QString>>(currentUserEmailProvider, u"ada@example.com"_s),
        constant<CapturerListReadOverride>(
            capturerListReadOverrideProvider,
            [this](const QString& userUid, const QString& documentUid, const QString& deviceId) {
              calls.push_back({userUid, documentUid, deviceId});
              return QtFuture::makeReadyFuture(listed);
            }),
    };
  }

  // The value of the key once it has loaded, watched while `held` lives.
  template <class T>
  AsyncValue<T> settled(const Family<CapturePartitionKey, FutureProvider<T>>& family, StateSubscription& held) {
    held = container->listen(family, kKey, [](const AsyncValue<T>*, const AsyncValue<T>&) {});
    spinUntil([&] { return !container->read(family, kKey).isLoading(); });
    return container->read(family, kKey);
  }

  std::shared_ptr<CountingGrants> grants = std::make_shared<CountingGrants>();
  std::shared_ptr<CountingInvites> invites = std::make_shared<CountingInvites>();
  CapturerListRead listed = CapturerListUncheckable{1};
  std::vector<ListCall> calls;
  std::unique_ptr<StateContainer> container;
  void SetUp() override { container = std::make_unique<StateContainer>(overrides()); }
};

// The card follows the list read; grants are listed only for a verified
// list, and the message names what keeps the list unavailable.
TEST_F(CaptureScreenState, TheCaptureDeviceCardFollowsTheListRead) {
  struct Row {
    const char* name;
    CapturerListRead read;
    std::size_t card;
    std::optional<QString> message;
    int listings;
  };
  const std::vector<Row> rows{
      {"verified", CapturerListVerified{2, {}}, 0, std::nullopt, 1},
      {"uncheckable", CapturerListUncheckable{2}, 3, std::nullopt, 0},
      {"precondition",
       CapturerListUnavailable{CapturePartitionPreconditionFailed{CapturePartitionPrecondition::dekNotHeld}}, 2,
       u"This device does not hold this document's encryption key yet."_s, 0},
      {"incomplete", CapturerListUnavailable{CapturePartitionGenesisIncomplete{}}, 2,
       u"Still finishing setup on another device — try again in a moment."_s, 0},
      {"diagnosed", CapturerListDiagnosed{{CapturePartitionDiagnosisReason::escrowMissing, std::nullopt, false}}, 1,
       u"Shared capture could not be opened. Contact support."_s, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    grants->listings = 0;
    calls.clear();
    listed = row.read;
    StateSubscription held;
    const AsyncValue<std::shared_ptr<const CapturerCardData>> card = settled(activeCapturersProvider, held);
    ASSERT_TRUE(card.hasData());
    EXPECT_EQ(card.value()->card.index(), row.card);
    EXPECT_EQ(card.value()->message, row.message);
    EXPECT_EQ(grants->listings, row.listings);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].userUid, u"owner-1"_s);
    EXPECT_EQ(calls[0].documentUid, u"doc-1"_s);
    EXPECT_EQ(calls[0].deviceId, u"device-1"_s);
  }
}

// Each computation of the invite mints anew: a refresh does, and so does
// watching the key again after it was dropped.
TEST_F(CaptureScreenState, EachComputationOfTheInviteMintsANewOne) {
  StateSubscription held;
  EXPECT_EQ(settled(joinInviteProvider, held).value(), u"invite-1"_s);
  refreshJoinInvite(*container, kKey);
  ASSERT_TRUE(spinUntil([&] {
    const AsyncValue<QString> now = container->read(joinInviteProvider, kKey);
    return now.hasData() && now.value() == u"invite-2"_s;
  }));
  held = StateSubscription();
  EXPECT_FALSE(container->holds(joinInviteProvider, kKey));
  EXPECT_EQ(settled(joinInviteProvider, held).value(), u"invite-3"_s);
  EXPECT_EQ(invites->mints, 3);
}

TEST_F(CaptureScreenState, JoinRequestsAreTheListingsReadableRequests) {
  StateSubscription held;
  const AsyncValue<QList<JoinRequestEntry>> requests = settled(pendingJoinRequestsProvider, held);
  ASSERT_TRUE(requests.hasData());
  ASSERT_EQ(requests.value().size(), 1);
  EXPECT_EQ(requests.value().front().requestId, u"r1"_s);
}

// Keys are the same entry only when every text is equal, however the texts
// would join.
TEST_F(CaptureScreenState, KeysOfDifferentTextsAreDifferentEntries) {
  StateSubscription first = container->listen(joinInviteProvider, CapturePartitionKey{u"a:b"_s, u"c"_s, u"p"_s},
                                              [](const AsyncValue<QString>*, const AsyncValue<QString>&) {});
  EXPECT_FALSE(container->holds(joinInviteProvider, CapturePartitionKey{u"a"_s, u"b:c"_s, u"p"_s}));
  EXPECT_TRUE(container->holds(joinInviteProvider, CapturePartitionKey{u"a:b"_s, u"c"_s, u"p"_s}));
}

}  // namespace
}  // namespace pv
