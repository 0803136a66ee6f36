#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations_en.h"
#include "core/clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/stale_sidecars.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/documents/backups/backup_section.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/settings/document/document_tab.h"
#include "ui/settings/section_title.h"
#include "ui/settings/tests/settings_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

TEST(DocumentTabTexts, FutureBillsReadInYearsOnlyForWholeYearsAndFebruaryHas28Days) {
  const AppLocalizationsEn words;
  std::vector<QString> labels;
  for (const int months : futureBillsChoices()) labels.push_back(futureBillsLabel(words, months));
  ASSERT_EQ(labels.size(), 18u);
  EXPECT_EQ(labels[0], u"None"_s);
  EXPECT_EQ(labels[1], u"1 month ahead"_s);
  EXPECT_EQ(labels[11], u"11 months ahead"_s);
  EXPECT_EQ(labels[12], u"1 year ahead"_s);
  EXPECT_EQ(labels[13], u"18 months ahead"_s);
  EXPECT_EQ(labels[14], u"2 years ahead"_s);
  EXPECT_EQ(labels[17], u"5 years ahead"_s);
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(fiscalMonthLength(month), lengths[month - 1]) << month;
}

// What the tab's stand-ins read: the stale scan's answer and whether the
// document counts as encrypted (none: the real check).
inline const SettableProvider<std::vector<StalePvKeysContainer>> staleFound(u"staleFound"_s, {});
inline const SettableProvider<std::optional<bool>> encryptedShown(u"encryptedShown"_s, std::nullopt);

std::vector<Override> tabOverrides() {
  return {
      Override::of(stalePvKeysContainersProvider,
                   FutureProvider<std::vector<StalePvKeysContainer>>(
                       u"stalePvKeysContainersProvider"_s,
                       [](Ref& ref) -> std::optional<QFuture<std::vector<StalePvKeysContainer>>> {
                         return QtFuture::makeReadyFuture(ref.watch(staleFound));
                       })),
      Override::of(currentDocumentIsEncryptedProvider,
                   FutureProvider<bool>(u"currentDocumentIsEncryptedProvider"_s,
                                        [](Ref& ref) -> std::optional<QFuture<bool>> {
                                          const std::optional<bool> shown = ref.watch(encryptedShown);
                                          const QString path = openDocumentFilePath(ref);
                                          return QtFuture::makeReadyFuture(
                                              shown.value_or(QFile::exists(path + u".pvkeys"_s)));
                                        })),
      documentManagerOverride(),
  };
}

// The tab over the real document manager and its default document in a
// temporary application-support folder, inside a window with a message area.
class DocumentTabTest : public testsupport::SettingsFixture {
 protected:
  DocumentTabTest() : SettingsFixture(tabOverrides()) {
    EXPECT_TRUE(finishes(manager().defaultDocumentChain()));
    window.resize(720, 1100);
    auto* column = new QVBoxLayout(&window);
    tab = new DocumentTab(*container_, &window);
    column->addWidget(tab);
    snackBars = new SnackBarHost(&window, std::make_shared<SystemClock>());
    window.show();
  }
  ~DocumentTabTest() override {
    delete tab;
    // The graph's end closes the open document; it is closed before its
    // folder goes.
    const std::shared_ptr<AppDatabase> open = container_->read(documentManagerProvider).database;
    endContainer();
    if (open) {
      EXPECT_TRUE(finishes(open->close()));
    }
  }

  template <class T>
  static bool finishes(QFuture<T> future) {
    return spinUntil([&] { return future.isFinished(); }, 30'000);
  }
  DocumentManager& manager() { return documentManagerOf(*container_); }
  AppDatabase& database() { return *container_->read(documentManagerProvider).database; }
  void mark(const QString& value) { ASSERT_TRUE(finishes(database().setSetting(u"test.marker"_s, value))); }
  std::optional<QString> setting(const QString& key) {
    QFuture<std::optional<QString>> read = database().getSetting(key);
    EXPECT_TRUE(finishes(read));
    return read.result();
  }

  template <class W>
  W* find(const QString& name) const {
    return window.findChild<W*>(name);
  }
  // The visible widget of that name, once there.
  template <class W>
  W* opened(const QString& name) {
    W* found = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      found = nullptr;
      for (W* candidate : window.findChildren<W*>(name)) {
        if (candidate->isVisible()) found = candidate;
      }
      return found != nullptr;
    })) << name.toStdString();
    return found;
  }
  // Dialogs delete themselves once closed.
  static void closes(QWidget* dialog) {
    const QPointer<QWidget> held(dialog);
    EXPECT_TRUE(spinUntil([&] { return held.isNull(); }));
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    button->click();
  }
  QString lastLine() const { return find<QLabel>(u"backup-last-line"_s)->text(); }
  std::vector<BackupEntry> listed() {
    std::vector<BackupEntry> backups;
    EXPECT_TRUE(spinUntil([&] {
      const AsyncValue<std::vector<BackupEntry>> now = container_->read(backupsProvider);
      if (!now.hasData()) return false;
      backups = now.value();
      return true;
    }));
    return backups;
  }
  // Chooses the restore list's row of `path` and confirms.
  void restore(const QString& path) {
    click(u"backup-restore-button"_s);
    auto* list = opened<QListWidget>(u"backup-restore-list"_s);
    ASSERT_NE(list, nullptr);
    const std::vector<BackupEntry> backups = listed();
    int row = -1;
    for (std::size_t i = 0; i < backups.size(); ++i) {
      if (backups[i].path == path) row = static_cast<int>(i);
    }
    ASSERT_GE(row, 0);
    QDialog* dialog = find<QDialog>(u"backup-restore-dialog"_s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    closes(dialog);
    auto* box = opened<QMessageBox>(u"backup-restore-confirm"_s);
    ASSERT_NE(box, nullptr);
    click(u"backup-restore-confirm-restore"_s);
    closes(box);
  }
  bool idle() const { return !tab->backups().busy(); }

  QWidget window;
  DocumentTab* tab = nullptr;
  SnackBarHost* snackBars = nullptr;
};

TEST_F(DocumentTabTest, BacksUpTheDocumentThenRestoresItBehindABeforeRestoreBackup) {
  EXPECT_TRUE(spinUntil([&] { return lastLine() == u"No backups yet"_s; }));
  EXPECT_FALSE(find<QPushButton>(u"backup-restore-button"_s)->isEnabled());
  mark(u"backed up"_s);

  click(u"backup-now-button"_s);
  EXPECT_TRUE(spinUntil([&] { return idle() && lastLine() == u"Last backup: just now  \u00b7  Manual"_s; }));
  std::vector<BackupEntry> backups = listed();
  ASSERT_EQ(backups.size(), 1u);
  const QString manual = backups.front().path;
  EXPECT_TRUE(QFile::exists(manual));
  EXPECT_TRUE(find<QLabel>(u"backup-failure-line"_s)->text().isEmpty());

  mark(u"changed since"_s);
  restore(manual);
  EXPECT_TRUE(spinUntil([&] { return idle(); }, 30'000));
  ASSERT_EQ(snackBars->current(), nullptr) << snackBars->current()->content().message.toStdString();
  EXPECT_EQ(setting(u"test.marker"_s), u"backed up"_s) << "the document is the backup's";
  backups = listed();
  // The reopened document also takes its first backup of the day.
  ASSERT_GE(backups.size(), 2u);
  const auto beforeRestore = std::find_if(backups.begin(), backups.end(), [](const BackupEntry& backup) {
    return backup.reason == u"pre-restore"_s;
  });
  ASSERT_NE(beforeRestore, backups.end());
  const AppLocalizationsEn words;
  EXPECT_EQ(beforeRestore->displayReasonIn(words), u"Before restore"_s);

  // The list shows it too.
  click(u"backup-restore-button"_s);
  auto* list = opened<QListWidget>(u"backup-restore-list"_s);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), static_cast<int>(backups.size()));
  EXPECT_FALSE(list->findItems(u"Before restore"_s, Qt::MatchContains).isEmpty());
  testsupport::saveScreenshot(*find<QDialog>(u"backup-restore-dialog"_s), u"settings_document_restore_list"_s);
  click(u"backup-restore-cancel"_s);
  EXPECT_EQ(snackBars->current(), nullptr);
}

TEST_F(DocumentTabTest, ARefusedRestoreShowsTheFailureBarAndChangesNothing) {
  mark(u"kept"_s);
  click(u"backup-now-button"_s);
  EXPECT_TRUE(spinUntil([&] { return idle() && lastLine().startsWith(u"Last backup: "_s); }));
  const QString manual = listed().front().path;
  {
    // The backup file is damaged after it was listed.
    QFile damaged(manual);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a document at all");
  }
  const AppDatabase* before = &database();

  restore(manual);
  EXPECT_TRUE(spinUntil([&] { return idle() && snackBars->current() != nullptr; }, 30'000));
  ASSERT_NE(snackBars->current(), nullptr);
  EXPECT_EQ(snackBars->current()->content().message,
            u"Restore failed: BackupRestoreRefusedException("_s + manual + u')');
  EXPECT_TRUE(isShowingFailureSnackBar(*snackBars));
  EXPECT_EQ(&database(), before) << "the open document stays open";
  EXPECT_EQ(setting(u"test.marker"_s), u"kept"_s);
  EXPECT_EQ(listed().size(), 1u) << "no backup was taken before a refused restore";
  testsupport::saveScreenshot(window, u"settings_document_restore_failed"_s);
}

TEST_F(DocumentTabTest, SettingRowsShowTheirValueAndStoreTheChoice) {
  auto* warning = find<QCheckBox>(u"duplicate-check-warning-switch"_s);
  auto* bills = find<QComboBox>(u"settings-future-bills"_s);
  auto* month = find<QComboBox>(u"settings-fiscal-month"_s);
  auto* day = find<QComboBox>(u"settings-fiscal-day"_s);
  ASSERT_TRUE(warning && bills && month && day);
  EXPECT_TRUE(warning->isChecked());
  EXPECT_EQ(bills->currentText(), u"None"_s);
  ASSERT_EQ(month->count(), 12);
  EXPECT_EQ(month->itemText(0), QLocale().toString(QDate(2000, 1, 1), u"MMMM"_s));
  EXPECT_EQ(month->currentIndex(), 0);
  EXPECT_EQ(day->currentText(), u"1"_s);

  warning->click();
  EXPECT_TRUE(spinUntil([&] { return setting(QString::fromLatin1(kDuplicateCheckWarningSetting)) == u"false"_s; }));
  EXPECT_FALSE(warning->isChecked());

  EXPECT_EQ(bills->itemText(12), u"1 year ahead"_s);
  bills->setCurrentIndex(13);
  emit bills->activated(13);
  EXPECT_TRUE(spinUntil([&] { return setting(QString::fromLatin1(kFutureBillsMonthsSetting)) == u"18"_s; }));
  EXPECT_EQ(bills->currentText(), u"18 months ahead"_s);

  // 31 March, then February: stored as 28 February, offering 28 days.
  ASSERT_TRUE(finishes(container_->controller(fiscalYearStartProvider).set(3, 31)));
  EXPECT_TRUE(spinUntil([&] { return month->currentIndex() == 2 && day->currentText() == u"31"_s; }));
  month->setCurrentIndex(1);
  emit month->activated(1);
  EXPECT_TRUE(spinUntil([&] { return setting(QString::fromLatin1(kFiscalYearStartSetting)) == u"02-28"_s; }));
  EXPECT_EQ(day->count(), 28);
  EXPECT_EQ(day->currentText(), u"28"_s);
  day->setCurrentIndex(9);
  emit day->activated(9);
  EXPECT_TRUE(spinUntil([&] { return setting(QString::fromLatin1(kFiscalYearStartSetting)) == u"02-10"_s; }));
  testsupport::saveScreenshot(window, u"settings_document_tab"_s);
}

TEST_F(DocumentTabTest, TheSecurityRowFollowsTheDocumentAndItsEncryption) {
  auto* text = find<QLabel>(u"document-security-text"_s);
  auto* button = find<QPushButton>(u"document-security-button"_s);
  ASSERT_TRUE(text && button);
  // The default document has no file of its own to encrypt.
  EXPECT_TRUE(spinUntil([&] {
    return text->text() == u"Save this document to a file (File \u25B8 Save As) to enable encryption."_s;
  }));
  EXPECT_EQ(button->text(), u"Enable encryption…"_s);
  EXPECT_FALSE(button->isEnabled());
  testsupport::saveScreenshot(window, u"settings_document_security_default"_s);

  const QString saved = folder_.file("Saved.pvdb");
  QFuture<bool> saving = manager().saveAsCopy(saved);
  ASSERT_TRUE(finishes(saving));
  ASSERT_TRUE(saving.result());
  EXPECT_TRUE(spinUntil([&] { return text->text() == u"This document is not encrypted."_s && button->isEnabled(); }));
  click(u"document-security-button"_s);
  auto* enable = opened<QDialog>(u"enable-encryption-dialog"_s);
  ASSERT_NE(enable, nullptr);
  EXPECT_TRUE(enable->isModal());
  enable->reject();
  closes(enable);

  container_->set(encryptedShown, std::optional<bool>(true));
  EXPECT_TRUE(spinUntil([&] {
    return text->text() == u"This document is encrypted. Attached files are stored separately and are not covered."_s;
  }));
  EXPECT_EQ(button->text(), u"Change document password…"_s);
  testsupport::saveScreenshot(window, u"settings_document_security_encrypted"_s);
  click(u"document-security-button"_s);
  auto* change = opened<QDialog>(u"change-password-dialog"_s);
  ASSERT_NE(change, nullptr);
  change->reject();
  closes(change);
}

TEST_F(DocumentTabTest, TheStaleContainerNoticeCountsAndListsTheContainers) {
  auto* notice = find<QWidget>(u"stale-containers-notice"_s);
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isVisible()) << "nothing found, no space taken";

  const testsupport::ScopedAppTheme applied(ThemeChoice().light());
  const QString first = u"/home/ada/Budget.pvdb.pvkeys"_s, second = u"/home/ada/Old.pvdb.pvkeys.bak"_s;
  container_->set(staleFound, std::vector<StalePvKeysContainer>{{first}, {second}});
  EXPECT_TRUE(spinUntil([&] { return notice->isVisible(); }));
  EXPECT_EQ(find<QLabel>(u"stale-containers-text"_s)->text(),
            u"2 documents on this machine were encrypted by an older version of Pennyvane Loftdesk and must be "
            u"re-created."_s);
  QStringList paths;
  for (const QLabel* line : notice->findChildren<QLabel*>(u"stale-containers-path"_s)) paths << line->text();
  EXPECT_EQ(paths, (QStringList{first, second}));
  testsupport::saveScreenshot(window, u"settings_document_stale_containers"_s);

  container_->set(staleFound, std::vector<StalePvKeysContainer>{{first}});
  EXPECT_TRUE(spinUntil([&] {
    return find<QLabel>(u"stale-containers-text"_s)->text() ==
           u"1 document on this machine was encrypted by an older version of Pennyvane Loftdesk and must be "
           u"re-created."_s;
  }));
  EXPECT_EQ(notice->findChildren<QLabel*>(u"stale-containers-path"_s).size(), 1);
}

TEST_F(DocumentTabTest, TheDoctorAndTheCalculatorsOpenFromTheirRows) {
  const std::pair<const char16_t*, const char16_t*> rows[] = {
      {u"settings-check-document", u"doctorDialog"},
      {u"settings-loan-calculator", u"loan-calculator"},
      {u"settings-savings-calculator", u"savings-calculator"},
      {u"settings-mortgage-calculator", u"mortgage-calculator"},
  };
  for (const auto& [row, dialogName] : rows) {
    SCOPED_TRACE(QString::fromUtf16(row).toStdString());
    click(QString::fromUtf16(row));
    auto* dialog = opened<QDialog>(QString::fromUtf16(dialogName));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    dialog->reject();
    closes(dialog);
  }
}

}  // namespace
}  // namespace pv
