#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "core/money.h"
#include "core/testing/fake_clock.h"
#include "documents/backups/backups_state.h"
#include "ui/documents/backups/backup_section.h"
#include "ui/documents/backups/backup_texts.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/future_value.h"
#include "ui/foundation/tests/screenshots.h"
#include "app/text/app_localizations_en.h"

namespace pv {
namespace {

const QDateTime kNow(QDate(2025, 3, 9), QTime(15, 0), Qt::LocalTime);

TEST(BackupTexts, AgesTimesAndSizesReadAsTheBlockShowsThem) {
  const AppLocalizationsEn words;
  const LoftdeskDateFormat format(DateOrder::monthFirst);
  const std::pair<qint64, const char*> ages[] = {
      {-30, "just now"}, {59, "just now"}, {5 * 60, "5m ago"}, {90 * 60, "1h ago"},
      {30 * 3600, "yesterday"}, {3 * 86400, "3d ago"}, {7 * 86400, "Mar 2, 2025"},
  };
  for (const auto& [secondsAgo, shown] : ages) {
    SCOPED_TRACE(secondsAgo);
    EXPECT_EQ(formatBackupRelative(words, format, kNow.addSecs(-secondsAgo), kNow), QString::fromUtf8(shown));
  }
  EXPECT_EQ(formatBackupAbsolute(format, QDateTime(QDate(2025, 3, 2), QTime(0, 5), Qt::LocalTime)),
            QStringLiteral("Mar 2, 2025  12:05 AM"));
  EXPECT_EQ(formatBackupAbsolute(format, QDateTime(QDate(2025, 3, 2), QTime(12, 30), Qt::LocalTime)),
            QStringLiteral("Mar 2, 2025  12:30 PM"));
  const NumberMarks point, comma{QStringLiteral(","), QStringLiteral(".")};
  const std::tuple<qint64, NumberMarks, const char*> sizes[] = {
      {512, point, "512B"}, {1023, point, "1023B"}, {1024, point, "1 KB"}, {1048575, point, "1024 KB"},
      {1572864, point, "1.5 MB"}, {1572864, comma, "1,5 MB"},
  };
  for (const auto& [bytes, marks, shown] : sizes) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(formatBackupSize(bytes, marks), QString::fromUtf8(shown));
  }
}

// The block over a list the test writes, a held backup and a held restore.
class BackupBlock : public ::testing::Test {
 protected:
  BackupBlock() {
    window.resize(560, 420);
    section = new BackupSection(container, *snackBars, BackupSectionActions{[this] { return backUp(); },
                                                                            [this](const QString& path) {
                                                                              restored.push_back(path);
                                                                              return restoring->future();
                                                                            }},
                                &window);
    section->move(16, 16);
    section->resize(520, 120);
    window.show();
  }

  QFuture<std::optional<QString>> backUp() {
    ++backupsAsked;
    return backingUp->future();
  }
  BackupEntry entry(const QString& reason, qint64 secondsAgo) const {
    return BackupEntry{QStringLiteral("/b/Home_bk_%1_%2.pvdb").arg(secondsAgo).arg(reason), kNow.addSecs(-secondsAgo),
                       reason, 1572864};
  }
  template <class T>
  T* find(const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
  }
  void spin() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  void clickRow(int row) {
    auto* list = find<QListWidget>("backup-restore-list");
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    spin();
  }
  void click(const char* name) {
    auto* button = find<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    spin();
  }
  QString lastLine() { return find<QLabel>("backup-last-line")->text(); }
  bool enabled(const char* name) { return find<QPushButton>(name)->isEnabled(); }

  std::shared_ptr<std::vector<BackupEntry>> listed = std::make_shared<std::vector<BackupEntry>>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow.toUTC());
  StateContainer container{{
      Override::of(backupsProvider,
                   FutureProvider<std::vector<BackupEntry>>(
                       QStringLiteral("backups"),
                       [list = listed](Ref& ref) -> std::optional<QFuture<std::vector<BackupEntry>>> {
                         (void)ref.watch(backupEpochProvider);
                         return QtFuture::makeReadyFuture(*list);
                       })),
      Override::of(backupClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                            QStringLiteral("clock"), [c = clock](Ref&) -> std::shared_ptr<Clock> { return c; })),
      Override::of(loftdeskDateFormatProvider,
                   ComputedProvider<LoftdeskDateFormat>(QStringLiteral("format"),
                                                        [](Ref&) { return LoftdeskDateFormat(DateOrder::monthFirst); })),
      Override::of(numberMarksProvider,
                   ComputedProvider<NumberMarks>(QStringLiteral("marks"), [](Ref&) { return NumberMarks{}; })),
  }};
  QWidget window;
  SnackBarHost* snackBars = new SnackBarHost(&window, clock);
  BackupSection* section = nullptr;
  std::shared_ptr<QPromise<std::optional<QString>>> backingUp = std::make_shared<QPromise<std::optional<QString>>>();
  std::shared_ptr<QPromise<void>> restoring = std::make_shared<QPromise<void>>();
  int backupsAsked = 0;
  std::vector<QString> restored;
};

TEST_F(BackupBlock, BackingUpNowShowsProgressUntilDoneThenTheNewestBackup) {
  spin();
  EXPECT_EQ(lastLine(), QStringLiteral("No backups yet"));
  EXPECT_TRUE(enabled("backup-now-button"));
  EXPECT_FALSE(enabled("backup-restore-button"));
  testsupport::saveScreenshot(window, QStringLiteral("backup_section_empty"));

  backingUp->start();
  click("backup-now-button");
  EXPECT_EQ(backupsAsked, 1);
  EXPECT_TRUE(section->busy());
  EXPECT_TRUE(find<QProgressBar>("backup-progress")->isVisible());
  EXPECT_FALSE(enabled("backup-now-button"));
  testsupport::saveScreenshot(window, QStringLiteral("backup_section_busy"));

  listed->push_back(entry(QStringLiteral("manual"), 10));
  backingUp->addResult(std::optional<QString>(listed->back().path));
  backingUp->finish();
  spin();
  EXPECT_FALSE(section->busy());
  EXPECT_FALSE(find<QProgressBar>("backup-progress")->isVisible());
  EXPECT_EQ(lastLine(), QStringLiteral("Last backup: just now  ·  Manual"));
  EXPECT_TRUE(enabled("backup-restore-button"));
  testsupport::saveScreenshot(window, QStringLiteral("backup_section_listed"));
}

TEST_F(BackupBlock, ARestoreRunsOnlyAfterAChoiceAndAConfirmationAndShowsItsFailure) {
  *listed = {entry(QStringLiteral("pre-import"), 3600), entry(QStringLiteral("on-open"), 8 * 86400)};
  bumpBackupEpoch(container);
  spin();
  EXPECT_EQ(lastLine(), QStringLiteral("Last backup: 1h ago  ·  Before import"));

  // Cancelling the list changes nothing.
  click("backup-restore-button");
  auto* list = find<QListWidget>("backup-restore-list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Mar 1, 2025  3:00 PM\nOn open  ·  1.5 MB"));
  testsupport::saveScreenshot(*find<QDialog>("backup-restore-dialog"), QStringLiteral("backup_restore_dialog"));
  click("backup-restore-cancel");
  // Cancelling the confirmation changes nothing either.
  click("backup-restore-button");
  clickRow(1);
  auto* box = find<QMessageBox>("backup-restore-confirm");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Your current document will be replaced with the backup from Mar 1, 2025  3:00 "
                                        "PM (On open). This cannot be undone."));
  testsupport::saveScreenshot(*box, QStringLiteral("backup_restore_confirm"));
  click("backup-restore-confirm-cancel");
  EXPECT_TRUE(restored.empty());
  EXPECT_FALSE(section->busy());

  restoring->start();
  click("backup-restore-button");
  clickRow(1);
  click("backup-restore-confirm-restore");
  ASSERT_EQ(restored, std::vector<QString>{listed->at(1).path});
  EXPECT_TRUE(section->busy());
  EXPECT_FALSE(enabled("backup-restore-button"));

  restoring->setException(std::make_exception_ptr(BackupRestoreRefusedException(listed->at(1).path)));
  restoring->finish();
  spin();
  EXPECT_FALSE(section->busy());
  ASSERT_NE(snackBars->current(), nullptr);
  EXPECT_EQ(snackBars->current()->content().message,
            "Restore failed: BackupRestoreRefusedException(" + listed->at(1).path + ")");
  EXPECT_TRUE(isShowingFailureSnackBar(*snackBars));
  testsupport::saveScreenshot(window, QStringLiteral("backup_section_restore_failed"));
}

}  // namespace
}  // namespace pv
