#include "app/state/state_container.h"
#include "cloud/keys/services/document_protection_state.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/access/document_protection_flag.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/testing/quiet_services.h"
#include "database/testing/test_database.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/protection_reconcile.h"

namespace pv {
namespace {

using testsupport::ensureApplication;
using testsupport::spinUntil;

const SettableProvider<std::optional<QString>> testUid(QStringLiteral("testUid"), std::nullopt);

// Counts the reconciliations asked for, by document.
class CountingMarking final : public DocumentProtectionMarking {
 public:
  QFuture<bool> reconcile(const QString&, AppDatabase& database, const QString& deviceId,
                          const std::optional<QString>&) const override {
    asked.push_back({&database, deviceId});
    return QtFuture::makeReadyFuture(false);
  }
  mutable std::vector<std::pair<AppDatabase*, QString>> asked;
};

class FixedIds final : public EnrollmentDeviceIds {
 public:
  QFuture<QString> deviceIdFor(const QString&) override { return QtFuture::makeReadyFuture(QStringLiteral("me")); }
};

class ProtectionState : public ::testing::Test {
 protected:
  ProtectionState() { ensureApplication(); }

  std::shared_ptr<AppDatabase> openDocument(const QString& name) {
    return std::shared_ptr<AppDatabase>(AppDatabase::forFile(
        QDir(folder.path()).filePath(name),
        DatabaseServices{clock, backups, scrub, tables.clientDefaults(), tables.computerClock()}));
  }
  void show(const std::shared_ptr<AppDatabase>& db) {
    container.controller(documentManagerProvider).setSession(DocumentSession{db, *db->path()});
  }
  // Waits until the marking was asked `count` times in all.
  bool askedTimes(std::size_t count) {
    return spinUntil([&] { return marking->asked.size() >= count; }) && marking->asked.size() == count;
  }

  QTemporaryDir folder;
  FakeClock clock{QDateTime::fromSecsSinceEpoch(1000, Qt::UTC)};
  testing::NoBackups backups;
  testing::NoScrub scrub;
  testing::TestDatabase tables;
  std::shared_ptr<CountingMarking> marking = std::make_shared<CountingMarking>();
  StateContainer container{[this] {
    std::vector<Override> overrides = documentProtectionOverrides();
    overrides.push_back(Override::of(currentUserUidProvider,
                                     ComputedProvider<std::optional<QString>>(
                                         QStringLiteral("uid"), [](Ref& ref) { return ref.watch(testUid); })));
    overrides.push_back(Override::of(enrollmentDeviceIdsProvider,
                                     ComputedProvider<std::shared_ptr<EnrollmentDeviceIds>>(
                                         QStringLiteral("ids"), [](Ref&) -> std::shared_ptr<EnrollmentDeviceIds> {
                                           return std::make_shared<FixedIds>();
                                         })));
    std::shared_ptr<const DocumentProtectionMarking> counted = marking;
    overrides.push_back(Override::of(documentProtectionServiceProvider,
                                     ComputedProvider<std::shared_ptr<const DocumentProtectionMarking>>(
                                         QStringLiteral("marking"), [counted](Ref&) { return counted; })));
    return overrides;
  }()};
};

TEST_F(ProtectionState, EachSignInAndEachOpenedDocumentReconcileOnce) {
  const std::shared_ptr<AppDatabase> first = openDocument(QStringLiteral("first.pvdb"));
  show(first);
  container.set(testUid, std::optional<QString>(QStringLiteral("u1")));
  const auto watching = container.listen(documentProtectionReconcilerProvider, [](const auto*, const auto&) {});
  // Building it reconciles nothing.
  QCoreApplication::processEvents();
  EXPECT_TRUE(marking->asked.empty());

  container.set(testUid, std::optional<QString>());
  container.set(testUid, std::optional<QString>(QStringLiteral("u1")));
  ASSERT_TRUE(askedTimes(1));
  EXPECT_EQ(marking->asked.back(), std::make_pair(first.get(), QStringLiteral("me")));

  const std::shared_ptr<AppDatabase> second = openDocument(QStringLiteral("second.pvdb"));
  show(second);
  ASSERT_TRUE(askedTimes(2));
  EXPECT_EQ(marking->asked.back().first, second.get());

  // Signed out, a document opened: the reconciliation asks nothing.
  container.set(testUid, std::optional<QString>());
  show(first);
  const std::size_t before = marking->asked.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(marking->asked.size(), before);
  // The next sign-in asks once, for the document open now.
  container.set(testUid, std::optional<QString>(QStringLiteral("u2")));
  ASSERT_TRUE(askedTimes(before + 1));
  EXPECT_EQ(marking->asked.back().first, first.get());
}

TEST_F(ProtectionState, AnotherDevicesLiveProtectionIsTrueUntilItGoes) {
  const std::shared_ptr<AppDatabase> db = openDocument(QStringLiteral("doc.pvdb"));
  show(db);
  container.set(testUid, std::optional<QString>(QStringLiteral("u1")));
  std::vector<bool> seen;
  const auto subscription = container.listen(
      protectedOnAnotherDeviceProvider,
      [&seen](const AsyncValue<bool>*, const AsyncValue<bool>& next) {
        if (const bool* value = next.dataOrNull()) seen.push_back(*value);
      },
      true);
  ASSERT_TRUE(spinUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen.back(), false);

  setDocumentProtected(*db, QStringLiteral("me")).waitForFinished();
  setDocumentProtected(*db, QStringLiteral("other")).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return seen.back(); }));
  db->transaction<void>([](TransactionContext& tx) {
      tx.connection().execute("UPDATE document_protections SET deleted_at = 2000 WHERE device_id = 'other'");
      tx.connection().noteWritten(QStringLiteral("document_protections"));
    }).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return !seen.back(); }));

  // Signed out: false.
  setDocumentProtected(*db, QStringLiteral("third")).waitForFinished();
  ASSERT_TRUE(spinUntil([&] { return seen.back(); }));
  container.set(testUid, std::optional<QString>());
  ASSERT_TRUE(spinUntil([&] { return !seen.back(); }));
}

}  // namespace
}  // namespace pv
