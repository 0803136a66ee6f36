// The legacy import page over a real temporary document: the document
// manager of a temporary folder, a scripted file-open panel, fixed number
// marks, and backups that fail on request. With `fakes` set before open(),
// the import service and the payee tidy are doubles whose answers the test
// chooses (or holds); otherwise the real services write the document.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "core/outside_errors.h"
#include "database/tests/repair_test_support.h"
#include "documents/tests/manager_fixture.h"
#include "import/legacy/import_service.h"
#include "ledger/payees/payee_tidy_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/platform/file_type_group.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/import/import_services.h"
#include "ui/import/legacy/legacy_import_page.h"
#include "ui/import/panels/import_cards.h"
#include "ui/lists/tests/fake_payee_tidy.h"

namespace pv::testsupport {

// The import's answers as the test chooses them; the plans it was given.
struct ImportScript {
  ImportScript() { empty.value = true; }
  TidyAnswer<bool> empty{};
  TidyAnswer<ImportResult> run{};
  std::vector<std::shared_ptr<const ImportPlan>> plans{};
};

class FakeImportService final : public ImportService {
 public:
  FakeImportService(AppDatabase& db, std::shared_ptr<ImportScript> script)
      : ImportService(db), script_(std::move(script)) {}
  QFuture<bool> isEmptyDocument() override { return script_->empty.next(); }
  QFuture<ImportResult> run(std::shared_ptr<const ImportPlan> plan) override {
    script_->plans.push_back(std::move(plan));
    return script_->run.next();
  }

 private:
  std::shared_ptr<ImportScript> script_;
};

// Throws for "pre-import" while `fail` is set.
class FailingBackups final : public ForwardingBackups {
 public:
  using ForwardingBackups::ForwardingBackups;
  std::atomic<bool> fail = false;

 protected:
  std::optional<QString> take(const QString& path, const QString& reason, const SerializeRunner& serialize) override {
    if (fail && reason == QStringLiteral("pre-import")) throw FileSystemException("the backup folder is read-only");
    return ForwardingBackups::take(path, reason, serialize);
  }
};

class LegacyPageFixture : public ManagerFixture {
 protected:
  LegacyPageFixture() {
    services_->backups = backups;
    window.resize(760, 900);
  }
  ~LegacyPageFixture() override {
    if (!page.isNull()) page->close();
    if (db) testing::expectSoundDocument(*db);
  }

  // Starts the document; open() does it when the test has not.
  void start() {
    if (container_) return;
    std::vector<Override> all = overrides();
    all.push_back(Override::of(importFilePickerProvider,
                               ComputedProvider<ImportFilePicker>(QStringLiteral("picker"), [this](Ref&) -> ImportFilePicker {
                                 return [this](QWidget*, const FileTypeGroup& group) -> std::optional<QString> {
                                   offered = group;
                                   return pick();
                                 };
                               })));
    all.push_back(Override::of(numberMarksProvider, ComputedProvider<NumberMarks>(QStringLiteral("marks"),
                                                                                  [this](Ref&) { return marks; })));
    if (fakes) {
      const std::shared_ptr<ImportScript> answers = script;
      const bool none = noDocument;
      all.push_back(Override::of(
          importServiceProvider,
          ComputedProvider<std::shared_ptr<ImportService>>(
              QStringLiteral("import"), [answers, none](Ref& ref) -> std::shared_ptr<ImportService> {
                AppDatabase* const open = ref.watch(databaseProvider);
                if (open == nullptr || none) return nullptr;
                return std::make_shared<FakeImportService>(*open, answers);
              })));
      const std::shared_ptr<FakePayeeTidy> doubled = tidy;
      all.push_back(Override::of(payeeTidyServiceProvider, ComputedProvider<std::shared_ptr<PayeeTidyService>>(
                                                               QStringLiteral("tidy"), [doubled](Ref&) {
                                                                 return std::shared_ptr<PayeeTidyService>(doubled);
                                                               })));
    }
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(manager().defaultDocumentChain());
    db = session().database;
  }

  void exec(const char* sql) { testing::execute(*db, QString::fromUtf8(sql)); }
  [[nodiscard]] qint64 count(const char* sql) { return testing::integerOf(*db, QString::fromUtf8(sql)); }

  [[nodiscard]] QString write(const char* name, const QByteArray& bytes) {
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) ADD_FAILURE() << name;
    return path;
  }

  // Opens the page with `plan`, as the unified page would.
  LegacyImportPage& open(const std::shared_ptr<const ImportPlan>& plan,
                         std::optional<QString> name = QStringLiteral("export.json")) {
    start();
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
    page = new LegacyImportPage(*container_, plan, std::move(name));
    page->showOver(over != nullptr ? over.data() : &window);
    window.show();
    return *page;
  }
  // Opens the page and waits for the preview of `plan`.
  LegacyImportPage& preview(const std::shared_ptr<const ImportPlan>& plan) {
    LegacyImportPage& shown = open(plan);
    EXPECT_TRUE(until([&] { return this->shown("import-preview-view") && !busy(); }));
    return shown;
  }

  template <class W = QWidget>
  W* find(const char* name) const {
    return page.isNull() ? nullptr : page->findChild<W*>(QString::fromLatin1(name));
  }
  [[nodiscard]] bool shown(const char* name) const {
    QWidget* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(page.data());
  }
  // Visible text of a label or an error card, empty when hidden or missing.
  [[nodiscard]] QString text(const char* name) const {
    if (!shown(name)) return {};
    // The cards have no meta-object of their own.
    if (auto* card = dynamic_cast<ErrorCard*>(find(name))) return card->text();
    if (auto* label = find<QLabel>(name)) return label->text();
    return {};
  }
  [[nodiscard]] bool enabled(const char* name) const {
    auto* widget = find(name);
    return widget != nullptr && widget->isEnabled();
  }
  // Closed, though maybe not yet deleted.
  [[nodiscard]] bool pageClosed() {
    return until([&] { return page.isNull() || page->closed().isFinished(); });
  }
  [[nodiscard]] bool busy() const { return shown("import-busy"); }
  void press(const char* name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }
  void screenshot(const char* name) { saveScreenshot(window, QString::fromLatin1(name)); }

  // Runs the event loop until `done` holds, at most 20 s.
  template <class Done>
  static bool until(Done done) {
    return testsupport::spinUntil(done, 20000);
  }

  bool fakes = false;
  bool noDocument = false;  // with fakes: the import service is missing, as with no document open
  std::shared_ptr<ImportScript> script = std::make_shared<ImportScript>();
  std::shared_ptr<FakePayeeTidy> tidy = std::make_shared<FakePayeeTidy>();
  std::shared_ptr<FailingBackups> backups = std::make_shared<FailingBackups>(backups_);
  NumberMarks marks;
  std::function<std::optional<QString>()> pick = [] { return std::optional<QString>(); };
  std::optional<FileTypeGroup> offered;
  std::shared_ptr<AppDatabase> db;
  std::optional<ScopedAppTheme> themed;
  QWidget window;
  QPointer<QWidget> over;  // what the page opens over, else the window
  QPointer<LegacyImportPage> page;
};

}  // namespace pv::testsupport
