// The statement import page over a real temporary document: the document
// manager of a temporary folder (its backups copy the file), two accounts,
// a scripted file-open panel, the fake import clock, and a fixed region and
// number marks. The page is shown over a themed window.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/preferences/system_region.h"
#include "core/testing/fake_clock.h"
#include "database/schema/converters.h"
#include "database/tests/repair_test_support.h"
#include "documents/tests/manager_fixture.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/platform/file_type_group.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/import/import_services.h"
#include "ui/import/statements/bank_feed_import_page.h"

namespace pv::testsupport {

class StatementPageFixture : public ManagerFixture {
 protected:
  StatementPageFixture() {
    std::vector<Override> all = overrides();
    all.push_back(Override::of(importFilePickerProvider,
                               ComputedProvider<ImportFilePicker>(QStringLiteral("picker"), [this](Ref&) -> ImportFilePicker {
                                 return [this](QWidget*, const FileTypeGroup& group) -> std::optional<QString> {
                                   offered = group;
                                   return pick();
                                 };
                               })));
    const std::shared_ptr<FakeClock> fake = clock;
    all.push_back(Override::of(importClockProvider,
                               ComputedProvider<std::shared_ptr<Clock>>(
                                   QStringLiteral("clock"), [fake](Ref&) -> std::shared_ptr<Clock> { return fake; })));
    all.push_back(Override::of(regionLocaleProvider,
                               ComputedProvider<std::optional<Locale>>(
                                   QStringLiteral("region"), [this](Ref&) -> std::optional<Locale> { return region; })));
    all.push_back(Override::of(numberMarksProvider, ComputedProvider<NumberMarks>(QStringLiteral("marks"),
                                                                                  [this](Ref&) { return marks; })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(manager().defaultDocumentChain());
    db = session().database;
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO accounts (id, portfolio_id, name, uid, updated_at) VALUES "
         "(1, 1, 'Checking', 'a1', 1), (2, 1, 'Savings', 'a2', 1)");
    window.resize(900, 860);
  }
  ~StatementPageFixture() override {
    if (!page.isNull()) page->close();
    if (db) testing::expectSoundDocument(*db);
  }

  void exec(const char* sql) { testing::execute(*db, QString::fromUtf8(sql)); }
  [[nodiscard]] qint64 count(const char* sql) { return testing::integerOf(*db, QString::fromUtf8(sql)); }
  static qint64 day(QDate date) { return CalendarDayConverter::toSql(date); }

  [[nodiscard]] QString write(const char* name, const QByteArray& bytes) {
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) ADD_FAILURE() << name;
    return path;
  }

  // Opens the page, as the unified page would, and waits for the accounts.
  BankFeedImportPage& open(std::optional<QString> name = std::nullopt, std::optional<QString> text = std::nullopt,
                           BankFeedFormat format = BankFeedFormat::unknown) {
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
    page = new BankFeedImportPage(*container_, std::move(name), std::move(text), format);
    page->showOver(&window);
    window.show();
    EXPECT_TRUE(until([&] { return account() != nullptr && account()->count() == 2; }));
    return *page;
  }

  template <class W = QWidget>
  W* find(const char* name) const {
    return page.isNull() ? nullptr : page->findChild<W*>(QString::fromLatin1(name));
  }
  QComboBox* account() const { return find<QComboBox>("import-account"); }
  // Visible text of a label, empty when it is hidden or missing.
  [[nodiscard]] QString text(const char* name) const {
    auto* label = find<QLabel>(name);
    return label != nullptr && label->isVisibleTo(page.data()) ? label->text() : QString();
  }
  [[nodiscard]] bool shown(const char* name) const {
    QWidget* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(page.data());
  }
  // As a person's choice: the drop-down shows it, then tells it.
  void chooseAccount(int index) {
    account()->setCurrentIndex(index);
    account()->activated(index);
  }
  void choose(const char* comboName, int index) {
    auto* combo = find<QComboBox>(comboName);
    ASSERT_NE(combo, nullptr) << comboName;
    combo->setCurrentIndex(index);
    combo->activated(index);
  }
  void press(const char* name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }
  // Lets the debounce run out and waits for the preview it starts.
  bool previewed() {
    clock->advance(std::chrono::milliseconds(kPreviewDebounceMs));
    return until([&] {
      return (shown("import-preview-new") || shown("import-preview-error")) && !shown("import-preview-spinner");
    });
  }
  void screenshot(const char* name) { saveScreenshot(window, QString::fromLatin1(name)); }

  // Runs the event loop until `done` holds, at most 20 s.
  template <class Done>
  static bool until(Done done) {
    return testsupport::spinUntil(done, 20000);
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::optional<Locale> region = Locale{QStringLiteral("en"), QStringLiteral("GB")};
  NumberMarks marks;
  std::function<std::optional<QString>()> pick = [] { return std::optional<QString>(); };
  std::optional<FileTypeGroup> offered;
  std::shared_ptr<AppDatabase> db;
  std::optional<ScopedAppTheme> themed;
  QWidget window;
  QPointer<BankFeedImportPage> page;
};

}  // namespace pv::testsupport
