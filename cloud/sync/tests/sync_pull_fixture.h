// A document and a sync service pulling from the fake store: records of
// another device sealed under chosen key versions and written one commit a
// server second, a transport that can take the server times off, fail the
// k-th page of the main pass or hold its pages back, and the pull's
// settings read back.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cloud/keys/codec/sync_record.h"
#include "cloud/store/firestore_rest_client.h"
#include "cloud/store/tests/store_test_support.h"
#include "cloud/sync/pull_counts.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/sync_service.h"
#include "cloud/sync/tests/sync_document.h"
#include "cloud/testing/fake_document_store.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"
#include "database/schema/setting_keys.h"

namespace pv::testsupport {

// The main pass's pages as the test wants them; everything else passes.
class ScriptedTransport final : public CloudChangeWatcher {
 public:
  explicit ScriptedTransport(std::shared_ptr<const CloudChangeWatcher> inner) : inner_(std::move(inner)) {}

  // Main-pass pages come back without server times.
  std::atomic<bool> unstamped{false};
  // The k-th main-pass page from now (1 the next) fails; 0 none.
  mutable std::atomic<int> failMainPage{0};
  mutable std::atomic<int> mainPages{0};
  mutable std::atomic<int> windowPages{0};
  // While set, a main-pass page is asked for only at the next releaseHeld().
  bool holdMainPages = false;

  // Application's thread, as the pull's calls are.
  [[nodiscard]] std::size_t heldPages() const { return held_.size(); }
  void releaseHeld() const {
    std::vector<std::function<void()>> calls = std::move(held_);
    held_.clear();
    for (const std::function<void()>& call : calls) call();
  }

  QFuture<void> writeRecords(const QString& userUid, const QString& documentUid,
                             const std::vector<RecordToWrite>& records) const override {
    return inner_->writeRecords(userUid, documentUid, records);
  }
  QFuture<std::vector<SyncRecordContainer>> fetchRecordsUpdatedAfter(const QString& userUid, const QString& documentUid,
                                                                     const QString& afterRecordUid,
                                                                     std::int64_t afterMicros,
                                                                     int pageSize) const override {
    if (holdMainPages) {
      auto promise = std::make_shared<QPromise<std::vector<SyncRecordContainer>>>();
      promise->start();
      held_.push_back([this, promise, userUid, documentUid, afterRecordUid, afterMicros, pageSize] {
        whenFinished(mainPage(userUid, documentUid, afterRecordUid, afterMicros, pageSize),
                     [promise](const QFuture<std::vector<SyncRecordContainer>>& page) {
                       future_watch_detail::settle(*promise, page);
                     });
      });
      return promise->future();
    }
    return mainPage(userUid, documentUid, afterRecordUid, afterMicros, pageSize);
  }
  QFuture<std::vector<SyncRecordContainer>> fetchRecordsInOverlapWindow(
      const QString& userUid, const QString& documentUid, const QString& afterRecordUid,
      std::optional<std::int64_t> afterMicros, std::int64_t ceilingMicros, std::int64_t floorMicros,
      int pageSize) const override {
    ++windowPages;
    return inner_->fetchRecordsInOverlapWindow(userUid, documentUid, afterRecordUid, afterMicros, ceilingMicros,
                                               floorMicros, pageSize);
  }
  QFuture<std::optional<std::int64_t>> fetchHighestServerMicros(const QString& userUid,
                                                                const QString& documentUid) const override {
    return inner_->fetchHighestServerMicros(userUid, documentUid);
  }
  ChangeTokenStream watchRecordsAfter(const QString& userUid, const QString& documentUid, const QString& afterRecordUid,
                                      std::int64_t afterMicros) const override {
    return inner_->watchRecordsAfter(userUid, documentUid, afterRecordUid, afterMicros);
  }

 private:
  QFuture<std::vector<SyncRecordContainer>> mainPage(const QString& userUid, const QString& documentUid,
                                                     const QString& afterRecordUid, std::int64_t afterMicros,
                                                     int pageSize) const {
    ++mainPages;
    if (failMainPage > 0 && --failMainPage == 0) {
      return QtFuture::makeExceptionalFuture<std::vector<SyncRecordContainer>>(
          std::make_exception_ptr(CloudUnreachable()));
    }
    QFuture<std::vector<SyncRecordContainer>> page =
        inner_->fetchRecordsUpdatedAfter(userUid, documentUid, afterRecordUid, afterMicros, pageSize);
    if (!unstamped) return page;
    return thenOn(QCoreApplication::instance(), page, [](std::vector<SyncRecordContainer> records) {
      for (SyncRecordContainer& c : records) c.serverUpdatedAt.reset();
      return records;
    });
  }

  std::shared_ptr<const CloudChangeWatcher> inner_;
  mutable std::vector<std::function<void()>> held_;
};

inline const QString kPullUser = QStringLiteral("u1");
inline const QString kPullDoc = QString::fromLatin1(kTestDocumentUid);
// 2024-03-01T00:00:00Z, in microseconds.
inline constexpr std::int64_t kServerStartMicros = 1'709'251'200'000'000;
inline constexpr std::int64_t kSecondMicros = 1'000'000;

class SyncPullFixture : public SyncDocument {
 protected:
  SyncPullFixture() {
    store.setClock([this] { return serverMicros.load(); });
    service->setHeldKeys(heldKeys({1}));
  }
  ~SyncPullFixture() override {
    service.reset();
    store.stop();
  }

  // Key version v is 32 bytes of 0x40 + v.
  static SecretBytes keyOf(std::uint32_t version) {
    return SecretBytes::copyOf(QByteArray(32, static_cast<char>(0x40 + version)));
  }
  static std::map<std::uint32_t, SecretBytes> heldKeys(std::initializer_list<std::uint32_t> versions) {
    std::map<std::uint32_t, SecretBytes> keys;
    for (const std::uint32_t v : versions) keys.emplace(v, keyOf(v));
    return keys;
  }
  // A new service of this document, as a reopen makes it: current key 4.
  std::unique_ptr<SyncService> makeService() {
    return std::make_unique<SyncService>(*db, scripted, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &clock),
                                         kPullUser, kPullDoc, keyOf(4), 4, sodium);
  }

  static QString txUid(int i) { return QStringLiteral("t%1").arg(i, 5, 10, QLatin1Char('0')); }

  // A transaction of the fixture's account written by another device.
  SyncRecordContainer sealTransaction(const QString& uid, qint64 stampSecs, std::uint32_t keyVersion = 4,
                                      const QString& amount = QStringLiteral("30")) const {
    const OrderedJson row = OrderedJson::parse(
        R"({"$w": 2, "date": 1711879200, "type": 0, "amount": ")" + amount.toStdString() + R"(", "updated_at": )" +
        std::to_string(stampSecs) + R"(, "deleted_at": null, "$refs": {"account_id": "a1"}})");
    const SyncRecordMeta meta{uid, keyVersion, static_cast<std::uint64_t>(stampSecs) * 1000, false};
    return encodeSyncRecord(*sodium, keyOf(keyVersion), kPullUser, kPullDoc, meta, QStringLiteral("Transaction"), row);
  }
  // One commit a server second; at most 400 records a commit.
  void writeToCloud(const std::vector<SyncRecordContainer>& records) {
    for (std::size_t at = 0; at < records.size(); at += 400) {
      serverMicros += kSecondMicros;
      std::vector<RecordToWrite> batch;
      for (std::size_t i = at; i < std::min(records.size(), at + 400); ++i)
        batch.push_back(RecordToWrite{records[i], {}});
      awaited(inner->writeRecords(kPullUser, kPullDoc, batch));
    }
  }
  // Transactions first..last, each stamped 200 s, under `keyVersion`.
  void writeTransactions(int first, int last, std::uint32_t keyVersion = 4) {
    std::vector<SyncRecordContainer> records;
    for (int i = first; i <= last; ++i) records.push_back(sealTransaction(txUid(i), 200, keyVersion));
    writeToCloud(records);
  }

  PullCounts pullNow() { return awaited(service->pull()); }
  // Pulls once the clock is past the settle time of the pull before.
  PullCounts pullLater() {
    clock.advance(std::chrono::seconds(31));
    return pullNow();
  }

  std::optional<qint64> number(const QString& key) {
    const std::optional<QString> text = setting(key);
    return text ? std::optional(text->toLongLong()) : std::nullopt;
  }
  std::optional<qint64> cursor() { return number(settingKeys::lastSyncedAt(kPullDoc)); }
  std::optional<qint64> floor() { return number(settingKeys::lastSyncedAtFloor(kPullDoc)); }
  std::optional<qint64> holdSince() { return number(settingKeys::keyHoldSince(kPullDoc)); }
  qint64 transactionsFromCloud() {
    return integer(
               "SELECT COUNT(*) FROM transactions WHERE uid LIKE 't%' AND "
               "deleted_at IS NULL")
        .value_or(0);
  }
  std::optional<DocumentUidKeyState> uidKey() {
    return DocumentUidKeyStore(*db).readDocumentUidKeyState(kPullDoc).result();
  }

  testing::FakeDocumentStore store{"loftdesk-fake"};
  std::atomic<std::int64_t> serverMicros{kServerStartMicros};
  std::shared_ptr<FakeClock> netClock = std::make_shared<FakeClock>();
  QString token = QString::fromStdString(store.tokenFor("u1"));
  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const RestCloudTransport> inner = std::make_shared<PollingRestCloudTransport>(
      FirestoreRestClient(
          RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk-fake"), true},
          [this] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }, netClock),
      [](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>()); },
      PollingPolicy{PollingPolicy::kInterval, netClock});
  std::shared_ptr<ScriptedTransport> scripted = std::make_shared<ScriptedTransport>(inner);
  std::unique_ptr<SyncService> service = makeService();
};

}  // namespace pv::testsupport
