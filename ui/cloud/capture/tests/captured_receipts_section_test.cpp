#include "ui/cloud/capture/captured_receipts_section.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPromise>
#include <QTimeZone>
#include <QToolButton>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/app_lifecycle.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "cloud/flows/capture/tests/capture_test_support.h"
#include "app/state/state_fwd.h"
#include "cloud/blobs/capture_partition_state.h"
#include "cloud/blobs/capture_words.h"
#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/partition_records_transport.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/date_format.h"
#include "core/money.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/testing/test_database.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/enrollment_device_id.h"
#include "ui/cloud/capture/capture_section.h"
#include "ui/foundation/design/app_look.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/cloud/capture/tests/capture_screen_lookups.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::constantValue;
using testsupport::readyValue;
using testsupport::MemoryKeychainStore;
using namespace std::chrono_literals;
using testsupport::spinUntil;

const QString kOwner = u"owner-1"_s;
const QString kDocument = u"doc-1"_s;
const QString kPartition = u"part-1"_s;
const CapturePartitionKey kKey{kDocument, kOwner, kPartition};

// The partition's records as a capture device leaves them, newest first;
// the watch polls at once and then every 15 s on the fake clock, telling
// the newest record's id when it differs, as the store's transport does.
class CaptureStore final : public PartitionRecordsTransport {
 public:
  explicit CaptureStore(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

  std::vector<PartitionRecord> recent;
  bool fails = false;
  mutable int fetches = 0;
  mutable int polls = 0;

  PartitionPageStream everyRecordPages(const QString&, const QString&, int, const QString&) const override {
    throw std::logic_error("not swept here");
  }
  QFuture<std::vector<PartitionRecord>> fetchRecent(const QString&, const QString&, const QString&) const override {
    ++fetches;
    if (fails) {
      return QtFuture::makeExceptionalFuture<std::vector<PartitionRecord>>(
          std::make_exception_ptr(std::runtime_error("records down")));
    }
    return QtFuture::makeReadyFuture(recent);
  }
  ChangeTokenStream watchForChanges(const QString&, const QString&, const QString&) const override {
    return ChangeTokenStream([this](MarkerHandlers handlers) {
      auto poll = std::make_unique<Poll>(this, std::move(handlers));
      poll->tick();
      return std::unique_ptr<MarkerSubscription>(std::move(poll));
    });
  }

 private:
  class Poll final : public MarkerSubscription {
   public:
    Poll(const CaptureStore* store, MarkerHandlers handlers) : store_(store), handlers_(std::move(handlers)) {}
    void cancel() override { timer_.reset(); }
    void tick() {
      ++store_->polls;
      const QString newest = store_->recent.empty() ? QString() : store_->recent.front().container.recordUid;
      if (!told_ || newest != *told_) {
        told_ = newest;
        handlers_.onMarker(newest);
      }
      timer_ = store_->clock_->startTimer(RestPartitionRecordsTransport::kPollInterval, [this] { tick(); });
    }

   private:
    const CaptureStore* store_;
    MarkerHandlers handlers_;
    std::optional<QString> told_;
    std::unique_ptr<Timer> timer_;
  };

  std::shared_ptr<FakeClock> clock_;
};

SecretBytes partitionKey() { return SecretBytes::copyOf(QByteArray(32, 'p')); }

// Asked when the partition was last swept: holds every answer until told,
// or fails it.
class HeldSweepLedger final : public CaptureSweepLedger {
 public:
  bool fails = false;
  mutable std::vector<std::shared_ptr<QPromise<std::optional<QDateTime>>>> asked;
  QFuture<std::optional<QDateTime>> lastAttemptAt(const QString&) const override {
    if (fails) {
      asked.push_back(nullptr);
      return QtFuture::makeExceptionalFuture<std::optional<QDateTime>>(
          std::make_exception_ptr(std::runtime_error("ledger down")));
    }
    asked.push_back(std::make_shared<QPromise<std::optional<QDateTime>>>());
    asked.back()->start();
    return asked.back()->future();
  }
  QFuture<void> recordAttempt(const QString&, const QDateTime&) const override {
    throw std::logic_error("no sweep runs here");
  }
};

class UntouchedBlobs final : public PartitionBlobStorageTransport {
 public:
  QFuture<QStringList> listBlobIds(const QString&, const QString&, const QString&) override {
    throw std::logic_error("no sweep runs here");
  }
  QFuture<std::optional<QDateTime>> blobCreatedAt(const QString&, const QString&, const QString&,
                                                  const QString&) override {
    throw std::logic_error("no sweep runs here");
  }
  QFuture<void> deleteBlob(const QString&, const QString&, const QString&, const QString&) override {
    throw std::logic_error("no sweep runs here");
  }
};

class CapturedReceiptsSectionTest : public ::testing::Test {
 protected:
  CapturedReceiptsSectionTest() {
    testsupport::ensureApplication();
    window.resize(640, 560);
    window.show();
  }
  ~CapturedReceiptsSectionTest() override { delete card.data(); }

  using Started = std::variant<CapturePartitionStartResult, std::exception_ptr>;

  std::vector<Override> overrides() {
    std::vector<Override> all;
    all.push_back(readyValue<std::shared_ptr<const Sodium>>(sodiumProvider, sodium));
    all.push_back(readyValue<QString>(enrollmentDeviceIdProvider, u"device-1"_s));
    all.push_back(constantValue<std::optional<QString>>(currentUserEmailProvider, u"ada@example.com"_s));
    all.push_back(constantValue<std::shared_ptr<const PartitionRecordsTransport>>(partitionRecordsTransportProvider, store));
    all.push_back(constantValue<std::shared_ptr<const OwnerDevicesTransport>>(ownerDevicesTransportProvider, nullptr));
    all.push_back(constantValue<std::shared_ptr<const EnrollmentRingTransport>>(enrollmentRingTransportProvider, nullptr));
    all.push_back(constantValue<std::shared_ptr<const KeychainCapturePartitionKeyStore>>(capturePartitionKeyStoreProvider,
                                                                                    keys));
    all.push_back(constantValue<std::shared_ptr<Clock>>(liveSyncClockProvider, clock));
    all.push_back(constantValue<std::shared_ptr<AppLifecycle>>(appLifecycleProvider, lifecycle));
    all.push_back(Override::of(numberMarksProvider, ComputedProvider<NumberMarks>(u"marks"_s, [this](Ref&) {
                                 return marks;
                               })));
    all.push_back(constantValue<std::shared_ptr<const CapturePartitionBlobSweeper>>(
        capturedReceiptsSweeperOverrideProvider,
        std::make_shared<const CapturePartitionBlobSweeper>(CapturePartitionBlobSweeper::Parts{
            sodium, store, std::make_shared<UntouchedBlobs>(), ledger, std::make_shared<CaptureSweepsInFlight>(),
            clock})));
    all.push_back(constantValue<CapturedReceiptsStart>(
        capturedReceiptsStartOverrideProvider, [this](const QString&, const QString&, const QString& device) {
          startedBy.push_back(device);
          Started next = starts.empty() ? Started(CapturePartitionAdopted{1, kPartition}) : starts.front();
          if (!starts.empty()) starts.pop_front();
          if (auto* failure = std::get_if<std::exception_ptr>(&next)) {
            return QtFuture::makeExceptionalFuture<CapturePartitionStartResult>(*failure);
          }
          return QtFuture::makeReadyFuture(std::get<CapturePartitionStartResult>(next));
        }));
    return all;
  }

  void SetUp() override {
    container = std::make_unique<StateContainer>(overrides());
    QFuture<void> written = keys->writeVersion(kOwner, kDocument, kPartition, partitionKey(), 1);
    ASSERT_TRUE(spinUntil([&] { return written.isFinished(); }));
  }

  // A receipt row sealed with the partition key, as a capture device writes it.
  void write(const OrderedJson& row, std::uint32_t version = 1) {
    const SyncRecordMeta meta{u"r%1"_s.arg(++recordsWritten), version, 1'700'000'000'000 + recordsWritten, false};
    const QByteArray aad = buildSharedPartitionRecordAad(3, kOwner, kDocument, kPartition, meta);
    SecretBytes key = version == 1 ? partitionKey() : SecretBytes::copyOf(QByteArray(32, 'q'));
    store->recent.insert(store->recent.begin(),
                         PartitionRecord{encodeRecordWithAad(*sodium, key, aad, meta, u"TransactionAttachment"_s, row),
                                         std::nullopt});
  }

  void open() {
    card = new CapturedReceiptsSection(*container, kKey, &window);
    card->resize(window.size());
    card->show();
  }
  template <class T = QWidget>
  T* shown(const QString& name) {
    return testsupport::shownIn<T>(window, name);
  }
  QString text(const QString& name) { return testsupport::shownTextIn(window, name); }
  bool waitFor(const QString& name) { return testsupport::waitForShown(window, name); }
  int rows() {
    auto* list = shown<QListView>(u"captured-receipts-list"_s);
    return list != nullptr ? list->model()->rowCount() : 0;
  }
  QString rowText(int row, int role) {
    auto* list = shown<QListView>(u"captured-receipts-list"_s);
    return list->model()->index(row, 0).data(role).toString();
  }
  // Moves the fake clock on a second at a time until `done`, letting the
  // event loop run between steps; false after a simulated minute.
  bool advanceUntil(const std::function<bool()>& done) {
    for (int second = 0; second < 60; ++second) {
      if (!testsupport::passPostedEvents()) return false;
      if (done()) return true;
      clock->advance(1s);
    }
    return done();
  }

  testsupport::ScopedAppTheme theme{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<CaptureStore> store = std::make_shared<CaptureStore>(clock);
  std::shared_ptr<MemoryKeychainStore> keychain = std::make_shared<MemoryKeychainStore>();
  std::shared_ptr<const KeychainCapturePartitionKeyStore> keys =
      std::make_shared<const KeychainCapturePartitionKeyStore>(keychain);
  std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
  std::shared_ptr<HeldSweepLedger> ledger = std::make_shared<HeldSweepLedger>();
  NumberMarks marks;
  std::deque<Started> starts;
  std::vector<QString> startedBy;
  std::uint64_t recordsWritten = 0;
  std::unique_ptr<StateContainer> container;
  QWidget window;
  QPointer<CapturedReceiptsSection> card;
};

TEST_F(CapturedReceiptsSectionTest, TheCountLinesTakeTheSingularForOneAndThePluralOtherwise) {
  EXPECT_EQ(capturedReceiptsNeedKeyLine(1), u"1 captured receipt use a key this computer doesn't have yet."_s);
  EXPECT_EQ(capturedReceiptsNeedKeyLine(3), u"3 captured receipts use a key this computer doesn't have yet."_s);
  EXPECT_EQ(capturedReceiptsIntegrityLine(1), u"⚠ 1 captured receipt failed an integrity check on this computer."_s);
  EXPECT_EQ(capturedReceiptsIntegrityLine(2), u"⚠ 2 captured receipts failed an integrity check on this computer."_s);
}

// One receipt under a key this computer lacks shows the singular key line
// alone; two forged records the plural integrity line; neither a list.
TEST_F(CapturedReceiptsSectionTest, ReceiptsThatCannotBeShownAreCountedInsteadOfListed) {
  write({{"merchant", "Later key"}}, 2);
  open();
  ASSERT_TRUE(waitFor(u"captured-receipts-need-key"_s));
  EXPECT_EQ(text(u"captured-receipts-need-key"_s), capturedReceiptsNeedKeyLine(1));
  EXPECT_EQ(shown(u"captured-receipts-integrity"_s), nullptr);
  EXPECT_EQ(shown(u"captured-receipts-empty"_s), nullptr);
  EXPECT_EQ(shown(u"captured-receipts-list"_s), nullptr);
  testsupport::saveScreenshot(window, u"captured-receipts-need-key"_s);

  store->recent.clear();
  for (int i = 0; i < 2; ++i) {
    const SyncRecordMeta meta{u"forged-%1"_s.arg(i), 1, 1'700'000'000'000, false};
    const QByteArray aad = buildSharedPartitionRecordAad(3, kOwner, kDocument, u"other"_s, meta);
    store->recent.push_back(PartitionRecord{
        encodeRecordWithAad(*sodium, partitionKey(), aad, meta, u"TransactionAttachment"_s, {{"merchant", "x"}}),
        std::nullopt});
  }
  refreshCapturedReceipts(*container, kKey);
  ASSERT_TRUE(waitFor(u"captured-receipts-integrity"_s));
  EXPECT_EQ(text(u"captured-receipts-integrity"_s), capturedReceiptsIntegrityLine(2));
  EXPECT_EQ(shown(u"captured-receipts-need-key"_s), nullptr);
  EXPECT_EQ(shown(u"captured-receipts-list"_s), nullptr);
  testsupport::saveScreenshot(window, u"captured-receipts-integrity"_s);
}

TEST_F(CapturedReceiptsSectionTest, TheCardShowsLoadingThenNoCapturesThenItsRowsNewestFirst) {
  starts.push_back(Started(CapturePartitionAdopted{1, kPartition}));
  // The first start waits until the test lets it go.
  auto held = std::make_shared<QPromise<CapturePartitionStartResult>>();
  held->start();
  container->updateOverrides([&] {
    std::vector<Override> all = overrides();
    all.push_back(constantValue<CapturedReceiptsStart>(capturedReceiptsStartOverrideProvider,
                                                  [held](const QString&, const QString&, const QString&) {
                                                    return held->future();
                                                  }));
    return all;
  }());
  open();
  ASSERT_TRUE(waitFor(u"captured-receipts-loading"_s));
  testsupport::saveScreenshot(window, u"captured-receipts-loading"_s);
  held->addResult(CapturePartitionAdopted{1, kPartition});
  held->finish();
  ASSERT_TRUE(waitFor(u"captured-receipts-empty"_s));
  EXPECT_EQ(text(u"captured-receipts-empty"_s), u"No captures yet."_s);
  testsupport::saveScreenshot(window, u"captured-receipts-empty"_s);

  write({{"merchant", "Corner Bakery"}, {"captured_amount", "12.5"}, {"captured_currency", "EUR"}});
  write({{"merchant", ""}});
  auto* refresh = shown<QToolButton>(u"captured-receipts-refresh"_s);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->toolTip(), u"Refresh"_s);
  refresh->click();
  ASSERT_TRUE(spinUntil([&] { return rows() == 2; }));
  EXPECT_EQ(rowText(0, Qt::DisplayRole), u"Unknown merchant"_s);
  EXPECT_EQ(rowText(1, Qt::DisplayRole), u"Corner Bakery"_s);
  EXPECT_TRUE(rowText(1, CapturedReceiptsModel::kSubtitleRole).startsWith(u"EUR 12.5 · "_s));
  EXPECT_EQ(shown(u"captured-receipts-empty"_s), nullptr);
  testsupport::saveScreenshot(window, u"captured-receipts-listed"_s);
}

// The user's decimal mark and date order; the capture moment when neither
// an amount nor a date is known, in the local day of a zone west of UTC.
TEST_F(CapturedReceiptsSectionTest, AReceiptIsDescribedByItsAmountItsDateOrItsCaptureMoment) {
  const testing::ScopedLocalZone zone("America/Los_Angeles");
  NumberMarks comma;
  comma.decimal = u","_s;
  comma.group = u"."_s;
  const LoftdeskDateFormat dayFirst(DateOrder::dayFirst);
  CapturedReceiptSummary receipt;
  receipt.captureDeviceLabel = u"Kitchen phone"_s;
  // 2024-03-06 07:30 UTC is 23:30 on the 5th in Los Angeles.
  receipt.capturedAt = QDateTime(QDate(2024, 3, 6), QTime(7, 30), QTimeZone::utc()).toLocalTime();
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(describeCapturedReceipt(receipt, comma, dayFirst), u"Captured 5 Mar 2024 11:30 PM · Kitchen phone"_s);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(localHourAndMinute(QTime(23, 30, 45)), u"23:30"_s);
  QLocale::setDefault(before);

  CapturedReceiptSummary amount = receipt;
  amount.capturedAmount = Decimal::parse(u"12.5"_s);
  amount.capturedCurrency = u"EUR"_s;
  EXPECT_EQ(describeCapturedReceipt(amount, comma, dayFirst), u"EUR 12,5 · Kitchen phone"_s);
  amount.capturedCurrency.reset();
  EXPECT_EQ(describeCapturedReceipt(amount, NumberMarks{}, dayFirst), u"12.5 · Kitchen phone"_s);
  amount.capturedDate = QDate(2024, 3, 5);
  EXPECT_EQ(describeCapturedReceipt(amount, NumberMarks{}, LoftdeskDateFormat(DateOrder::monthFirst)),
            u"12.5 · Mar 5, 2024 · Kitchen phone"_s);
  CapturedReceiptSummary dated = receipt;
  dated.capturedDate = QDate(2024, 3, 5);
  EXPECT_EQ(describeCapturedReceipt(dated, comma, dayFirst), u"5 Mar 2024 · Kitchen phone"_s);

  CapturedReceiptSummary named;
  named.merchant = u"<b>Shop</b>"_s;
  EXPECT_EQ(capturedReceiptTitle(named), u"<b>Shop</b>"_s);
  named.merchant = u""_s;
  EXPECT_EQ(capturedReceiptTitle(named), u"Unknown merchant"_s);
  named.merchant.reset();
  EXPECT_EQ(capturedReceiptTitle(named), u"Unknown merchant"_s);
}

// Each refused start, a failed start and a failed read end in the failed
// line, a state failure after "Bad state: ".
TEST_F(CapturedReceiptsSectionTest, EachFailureEndsInTheFailedLine) {
  const QString prefix = u"Could not load captured receipts: "_s;
  struct Row {
    Started start;
    bool readFails;
    QString line;
  };
  QFuture<QString> diagnosed = capturePartitionDiagnosisCopy(CapturePartitionDiagnosisReason::escrowMissing,
                                                             u"ada@example.com"_s, nullptr, std::nullopt, kOwner);
  ASSERT_TRUE(spinUntil([&] { return diagnosed.isFinished(); }));
  CapturePartitionDiagnosis missing;
  missing.reason = CapturePartitionDiagnosisReason::escrowMissing;
  const std::vector<Row> table = {
      {missing, false, u"Bad state: "_s + diagnosed.result()},
      {CapturePartitionGenesisIncomplete{}, false,
       u"Bad state: Still finishing setup on another device — try again in a moment."_s},
      {CapturePartitionPreconditionFailed{CapturePartitionPrecondition::documentNotSyncEnabled}, false,
       u"Bad state: Enable cloud sync for this document first."_s},
      {CapturePartitionPreconditionFailed{CapturePartitionPrecondition::documentBindingMismatch}, false,
       u"Bad state: This copy of the document is not bound for sync — re-materialize it first."_s},
      {CapturePartitionPreconditionFailed{CapturePartitionPrecondition::deviceNotActive}, false,
       u"Bad state: This device is not an active sync device yet."_s},
      {CapturePartitionPreconditionFailed{CapturePartitionPrecondition::dekNotHeld}, false,
       u"Bad state: This device does not hold this document's encryption key yet."_s},
      {std::make_exception_ptr(std::runtime_error("start down")), false, u"start down"_s},
      {CapturePartitionAdopted{1, kPartition}, true, u"records down"_s},
  };
  open();
  ASSERT_TRUE(waitFor(u"captured-receipts-empty"_s));
  for (const Row& row : table) {
    SCOPED_TRACE(row.line.toStdString());
    starts.push_back(row.start);
    store->fails = row.readFails;
    refreshCapturedReceipts(*container, kKey);
    ASSERT_TRUE(spinUntil([&] { return text(u"captured-receipts-error"_s) == prefix + row.line; }))
        << text(u"captured-receipts-error"_s).toStdString();
  }
  testsupport::saveScreenshot(window, u"captured-receipts-failed"_s);
}

TEST_F(CapturedReceiptsSectionTest, ARecordACaptureDeviceWritesAppearsAfterTheNextPoll) {
  open();
  ASSERT_TRUE(waitFor(u"captured-receipts-empty"_s));
  // The first poll's marker has the list read once more.
  ASSERT_TRUE(advanceUntil([&] { return store->fetches >= 2 && clock->pendingTimers() > 0; }));
  ASSERT_TRUE(waitFor(u"captured-receipts-empty"_s));
  write({{"merchant", "Night Market"}});
  ASSERT_TRUE(advanceUntil([&] { return rows() == 1; }));
  EXPECT_EQ(rowText(0, Qt::DisplayRole), u"Night Market"_s);
  EXPECT_EQ(startedBy.front(), u"device-1"_s);
}

TEST_F(CapturedReceiptsSectionTest, InTheBackgroundNewRecordsWaitForTheReturnToTheForeground) {
  open();
  ASSERT_TRUE(waitFor(u"captured-receipts-empty"_s));
  ASSERT_TRUE(advanceUntil([&] { return store->fetches >= 2; }));
  lifecycle->report(AppLifecycleState::paused);
  ASSERT_TRUE(testsupport::passPostedEvents());
  const int polls = store->polls;
  const int fetches = store->fetches;
  write({{"merchant", "While away"}});
  for (int second = 0; second < 90; ++second) clock->advance(1s);
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(store->polls, polls);
  EXPECT_EQ(store->fetches, fetches);
  EXPECT_EQ(rows(), 0);

  lifecycle->report(AppLifecycleState::resumed);
  ASSERT_TRUE(advanceUntil([&] { return rows() == 1; }));
  EXPECT_EQ(rowText(0, Qt::DisplayRole), u"While away"_s);
}

// The sweep is asked after each successful read, which shows while the
// sweep still waits; a failed sweep leaves the card as it was, and a
// failed read asks none.
TEST_F(CapturedReceiptsSectionTest, EachSuccessfulReadLetsTheSweepRunWithoutWaitingForIt) {
  write({{"merchant", "Swept later"}});
  open();
  ASSERT_TRUE(spinUntil([&] { return rows() == 1 && ledger->asked.size() == 1; }));
  ledger->asked.front()->addResult(clock->now());
  ledger->asked.front()->finish();

  ledger->fails = true;
  write({{"merchant", "Second"}});
  refreshCapturedReceipts(*container, kKey);
  ASSERT_TRUE(spinUntil([&] { return rows() == 2 && ledger->asked.size() == 2; }));
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(rows(), 2);
  EXPECT_EQ(shown(u"captured-receipts-error"_s), nullptr);

  store->fails = true;
  refreshCapturedReceipts(*container, kKey);
  ASSERT_TRUE(waitFor(u"captured-receipts-error"_s));
  ASSERT_TRUE(testsupport::passPostedEvents());
  EXPECT_EQ(ledger->asked.size(), 2u);
}

TEST_F(CapturedReceiptsSectionTest, TheCaptureSectionPlacesTheReceiptsAndOwnDevicesCards) {
  const CaptureSectionSeams seams = container->read(captureSectionSeamsProvider);
  ASSERT_TRUE(seams.buildCapturedReceipts);
  ASSERT_TRUE(seams.buildOwnerDevices);
  card = dynamic_cast<CapturedReceiptsSection*>(seams.buildCapturedReceipts(*container, kKey, &window));
  ASSERT_FALSE(card.isNull());
  EXPECT_EQ(card->key(), kKey);
}

}  // namespace
}  // namespace pv
