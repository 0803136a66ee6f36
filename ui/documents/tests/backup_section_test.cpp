#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <memory>

#include "core/money.h"
#include "core/outside_errors.h"
#include "core/tests/test_application.h"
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
    section = new BackupSection(container,
                                BackupSectionActions{[this] { return backUp(); },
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
  // The restore list or the confirmation, once the one before it has gone.
  template <class T>
  T* opened(const char* name) {
    T* found = nullptr;
    EXPECT_TRUE(testsupport::spinUntil([&] {
      found = find<T>(name);
      return found != nullptr && found->isVisible() && !closing.contains(found);
    })) << name;
    return found;
  }
  void gone(QWidget* dialog) {
    QPointer<QWidget> held(dialog);
    closing.insert(dialog);
    EXPECT_TRUE(testsupport::spinUntil([&] { return held.isNull(); }));
    closing.remove(dialog);
  }
  void clickRow(int row) {
    auto* list = opened<QListWidget>("backup-restore-list");
    ASSERT_NE(list, nullptr);
    QDialog* dialog = find<QDialog>("backup-restore-dialog");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    gone(dialog);
  }
  void click(const char* name) {
    auto* button = find<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // Clicks a button of the open dialog `dialog` and waits for it to go.
  void answer(const char* dialog, const char* button) {
    auto* open = opened<QWidget>(dialog);
    ASSERT_NE(open, nullptr) << dialog;
    click(button);
    gone(open);
  }
  bool lastLineReads(const QString& text) {
    return testsupport::spinUntil([&] { return lastLine() == text; });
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
  QSet<QWidget*> closing;
};

TEST_F(BackupBlock, BackingUpNowShowsProgressUntilDoneThenTheNewestBackup) {
  EXPECT_TRUE(lastLineReads(QStringLiteral("No backups yet")));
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
  EXPECT_TRUE(testsupport::spinUntil([&] { return !section->busy(); }));
  EXPECT_FALSE(find<QProgressBar>("backup-progress")->isVisible());
  EXPECT_TRUE(lastLineReads(QStringLiteral("Last backup: just now  \u00b7  Manual")));
  EXPECT_TRUE(enabled("backup-restore-button"));
  EXPECT_FALSE(find<QLabel>("backup-failure-line")->isVisible());
  testsupport::saveScreenshot(window, QStringLiteral("backup_section_listed"));
}

// A backup that ends in an error or writes nothing says so; the next request
// clears the line.
TEST_F(BackupBlock, ABackupThatWroteNothingSaysItFailed) {
  auto* failure = find<QLabel>("backup-failure-line");
  const std::pair<std::exception_ptr, const char*> cases[] = {
      {std::make_exception_ptr(DiskFullFileSystemException("Could not copy the document", QStringLiteral("/b/Home.pvdb"))),
       "Backup failed: The disk is full. Free some space on it, then try again."},
      {nullptr, "Backup failed: Something went wrong. Please try again."},
  };
  for (const auto& [error, shown] : cases) {
    SCOPED_TRACE(shown);
    backingUp = std::make_shared<QPromise<std::optional<QString>>>();
    backingUp->start();
    click("backup-now-button");
    EXPECT_TRUE(failure->text().isEmpty());
    if (error) {
      backingUp->setException(error);
    } else {
      backingUp->addResult(std::optional<QString>());
    }
    backingUp->finish();
    EXPECT_TRUE(testsupport::spinUntil([&] { return !section->busy(); }));
    EXPECT_EQ(failure->text(), QString::fromUtf8(shown));
    EXPECT_TRUE(failure->isVisible());
    EXPECT_TRUE(enabled("backup-now-button"));
    EXPECT_TRUE(lastLineReads(QStringLiteral("No backups yet")));
  }
  testsupport::saveScreenshot(window, QStringLiteral("backup_section_backup_failed"));
}

TEST_F(BackupBlock, ARestoreRunsOnlyAfterAChoiceAndAConfirmationAndShowsItsFailure) {
  *listed = {entry(QStringLiteral("pre-import"), 3600), entry(QStringLiteral("on-open"), 8 * 86400)};
  bumpBackupEpoch(container);
  EXPECT_TRUE(lastLineReads(QStringLiteral("Last backup: 1h ago  \u00b7  Before import")));

  // Cancelling the list changes nothing.
  click("backup-restore-button");
  auto* list = opened<QListWidget>("backup-restore-list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("Mar 1, 2025  3:00 PM\nOn open  \u00b7  1.5 MB"));
  testsupport::saveScreenshot(*find<QDialog>("backup-restore-dialog"), QStringLiteral("backup_restore_dialog"));
  answer("backup-restore-dialog", "backup-restore-cancel");
  // Cancelling the confirmation changes nothing either.
  click("backup-restore-button");
  clickRow(1);
  auto* box = opened<QMessageBox>("backup-restore-confirm");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Your current document will be replaced with the backup from Mar 1, 2025  3:00 "
                                        "PM (On open). This cannot be undone."));
  testsupport::saveScreenshot(*box, QStringLiteral("backup_restore_confirm"));
  answer("backup-restore-confirm", "backup-restore-confirm-cancel");
  EXPECT_TRUE(restored.empty());
  EXPECT_FALSE(section->busy());

  restoring->start();
  click("backup-restore-button");
  clickRow(1);
  answer("backup-restore-confirm", "backup-restore-confirm-restore");
  ASSERT_EQ(restored, std::vector<QString>{listed->at(1).path});
  EXPECT_TRUE(section->busy());
  EXPECT_FALSE(enabled("backup-restore-button"));

  restoring->setException(std::make_exception_ptr(BackupRestoreRefusedException(listed->at(1).path)));
  restoring->finish();
  EXPECT_TRUE(testsupport::spinUntil([&] { return !section->busy() && snackBars->current() != nullptr; }));
  ASSERT_NE(snackBars->current(), nullptr);
  EXPECT_EQ(snackBars->current()->content().message,
            "Restore failed: BackupRestoreRefusedException(" + listed->at(1).path + ")");
  EXPECT_TRUE(isShowingFailureSnackBar(*snackBars));
  testsupport::saveScreenshot(window, QStringLiteral("backup_section_restore_failed"));
}

}  // namespace
}  // namespace pv
