#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "ui/import/legacy/legacy_import_page.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "core/outside_errors.h"
#include "database/tests/qt_printing.h"
#include "investments/state/currency_state.h"
#include "ui/import/tests/legacy_page_fixture.h"
#include "ui/import/unified/unified_import_page.h"
#include "ui/lists/payees/payee_tidy_preview.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// One account, three payees of which two merge, a stashed import rule
// (which also names the merged payee) and a bill whose account is unknown,
// which is stashed with a warning.
constexpr const char* kExport = R"json({
  "Currencies": [{"ID": 1, "Name": "Euro (EUR)", "Symbol": "E"}],
  "UserSettings": {"CurrencyID": 1},
  "Accounts": [{"ID": 1, "Name": "Current", "CurrencyID": 1}],
  "Payees": [{"ID": 1, "Name": "Joe's Diner", "State": 2}, {"ID": 2, "Name": "JOE'S DINER #12", "State": 2},
             {"ID": 3, "Name": "Netflix", "State": 2}],
  "Categories": [{"ID": 1, "Name": "Food"}],
  "ImportRules": [{"SearchString": "joe", "Payee": "Joe's Diner", "Category": "Food"}],
  "Transactions": [{"ID": 1, "AccountID": 1, "Date": "2024-03-05", "Type": 2, "Amount": -30, "PayeeID": 1, "CategoryID": 1},
                   {"ID": 2, "AccountID": 1, "Date": "2024-03-06", "Type": 2, "Amount": -12, "PayeeID": 2, "CategoryID": 1},
                   {"ID": 3, "AccountID": 1, "Date": "2024-03-07", "Type": 2, "Amount": -9, "PayeeID": 3}],
  "Bills": [{"ID": 1, "AccountID": 99, "Amount": 5, "Type": 2, "NextDate": "2024-04-01"}]
})json";

// Two accounts, payees that merge nothing, nothing stashed.
constexpr const char* kPlainExport = R"json({
  "Accounts": [{"ID": 1, "Name": "Cash"}, {"ID": 2, "Name": "Savings"}],
  "Payees": [{"ID": 1, "Name": "Grocer"}, {"ID": 2, "Name": "Employer"}],
  "Transactions": [{"ID": 1, "AccountID": 1, "Date": "2024-03-05", "Type": 2, "Amount": -30, "PayeeID": 1}]
})json";

const QString kNotCompleted = u"The import could not be completed. "_s;
const QString kUnknownFault = u"Something went wrong. Please try again."_s;
const QString kPermissionFault = u"The app couldn't access that location. Check permissions and try again."_s;

std::shared_ptr<const ImportPlan> planOf(const char* json) {
  return std::make_shared<const ImportPlan>(parseLegacyExport(QString::fromUtf8(json)));
}

ImportResult succeeded(const ImportReport& report) { return {true, std::nullopt, report}; }

class LegacyImportPageTest : public testsupport::LegacyPageFixture {
 protected:
  // From a preview, through a cancelled panel.
  void toPickView() {
    preview(planOf(kExport));
    pick = [] { return std::optional<QString>(); };
    press("import-choose-other");
    ASSERT_TRUE(until([&] { return shown("import-pick-view") && !busy(); }));
  }
  [[nodiscard]] bool resultShown() { return until([&] { return shown("import-result-view"); }); }
};

// Each transition of the page over doubles of the import service and the
// tidy, the real backup and doctor: where it starts, what happens, where it
// ends.
TEST_F(LegacyImportPageTest, FollowsItsTransitions) {
  fakes = true;
  start();
  const std::shared_ptr<const ImportPlan> plan = planOf(kExport);
  tidy->applyAnswer.value = PayeeTidyOutcome{3, 2, 2};
  struct Row {
    const char* name;
    std::function<void()> from;
    std::function<void()> event;
    std::function<void()> to;
  };
  bool sawBusyPick = false;
  const std::vector<Row> rows = {
      {"the empty answer replaces the pick view with the preview",
       [&] {
         script->empty.hold = true;
         open(plan);
         ASSERT_TRUE(until([&] { return script->empty.pending() == 1; }));
         EXPECT_TRUE(shown("import-pick-view"));
         EXPECT_FALSE(enabled("import-choose-file"));
         script->empty.hold = false;
       },
       [&] { script->empty.complete(true); },
       [&] {
         ASSERT_TRUE(until([&] { return shown("import-preview-view"); }));
         EXPECT_EQ(text("import-file-name"), u"export.json"_s);
         EXPECT_TRUE(enabled("import-run"));
         EXPECT_FALSE(shown("import-has-accounts"));
         EXPECT_TRUE(shown("import-tidy-card"));
         EXPECT_TRUE(shown("import-stashed"));
         EXPECT_TRUE(shown("import-warnings"));
         EXPECT_EQ(find<QWidget>("import-will-import")->findChild<QLabel*>(u"import-count-value-accounts"_s)->text(),
                   u"1"_s);
         screenshot("legacy-import-preview");
       }},
      {"without a plan handed over: the pick view, ready",
       [] {},
       [&] { open(nullptr, std::nullopt); },
       [&] {
         ASSERT_TRUE(until([&] { return enabled("import-choose-file"); }));
         EXPECT_TRUE(shown("import-pick-view"));
         EXPECT_FALSE(busy());
       }},
      {"another file: the busy pick view at once, then a cancel leaves the pick view",
       [&] { preview(plan); },
       [&] {
         pick = [&] {
           sawBusyPick = shown("import-pick-view") && busy() && !enabled("import-choose-file");
           return std::optional<QString>();
         };
         press("import-choose-other");
       },
       [&] {
         EXPECT_TRUE(sawBusyPick);
         EXPECT_EQ(offered, pickerTypeGroup(legacyExportFileTypeGroup()));
         ASSERT_TRUE(until([&] { return shown("import-pick-view") && !busy(); }));
         EXPECT_FALSE(shown("import-preview-view"));
         EXPECT_TRUE(enabled("import-choose-file"));
         EXPECT_FALSE(shown("import-error"));
       }},
      {"a file that cannot be read",
       [&] { toPickView(); },
       [&] {
         pick = [&] { return std::optional<QString>(file("missing.json")); };
         press("import-choose-file");
       },
       [&] {
         ASSERT_TRUE(until([&] { return shown("import-error"); }));
         EXPECT_EQ(text("import-error"), u"Couldn't open the file. "_s + kPermissionFault);
         EXPECT_TRUE(shown("import-pick-view"));
         EXPECT_TRUE(enabled("import-choose-file"));
         screenshot("legacy-import-pick");
       }},
      {"a file that is not an export",
       [&] { toPickView(); },
       [&] {
         const QString path = write("notes.json", "[\"not\", \"an export\"]");
         pick = [path] { return std::optional<QString>(path); };
         press("import-choose-file");
       },
       [&] {
         ASSERT_TRUE(until([&] { return shown("import-error"); }));
         EXPECT_EQ(text("import-error"),
                   u"This file isn't a recognized Pennyvane export. Choose a full-database export (JSON or native XML)."_s);
         EXPECT_TRUE(shown("import-pick-view"));
         EXPECT_FALSE(busy());
       }},
      {"an export read off the UI thread",
       [&] { toPickView(); },
       [&] {
         const QString path = write("second.json", kPlainExport);
         pick = [path] { return std::optional<QString>(path); };
         press("import-choose-file");
       },
       [&] {
         ASSERT_TRUE(until([&] { return shown("import-preview-view") && !busy(); }));
         EXPECT_EQ(text("import-file-name"), u"second.json"_s);
         EXPECT_EQ(find<QWidget>("import-will-import")->findChild<QLabel*>(u"import-count-value-accounts"_s)->text(),
                   u"2"_s);
         // Nothing to merge, nothing stashed, no warnings.
         EXPECT_FALSE(shown("import-tidy-card"));
         EXPECT_FALSE(shown("import-stashed"));
         EXPECT_FALSE(shown("import-warnings"));
       }},
      {"Import: the busy preview",
       [&] {
         preview(plan);
         script->run.hold = true;
       },
       [&] { press("import-run"); },
       [&] {
         ASSERT_TRUE(until([&] { return script->run.pending() == 1; }));
         EXPECT_TRUE(shown("import-preview-view"));
         EXPECT_TRUE(busy());
         EXPECT_FALSE(enabled("import-run"));
         EXPECT_FALSE(enabled("import-choose-other"));
         EXPECT_FALSE(enabled("import-tidy-check"));
         EXPECT_TRUE(enabled("import-tidy-preview"));
         script->run.hold = false;
         script->run.complete(ImportResult{false, std::nullopt, std::nullopt});
         ASSERT_TRUE(resultShown());
       }},
      {"a successful import: the result, its backup and the doctor's notice",
       [&] {
         preview(plan);
         script->run.value = succeeded(plan->report);
         container_->set(doctorNoticeCountProvider, -1);
       },
       [&] { press("import-run"); },
       [&] {
         ASSERT_TRUE(resultShown());
         EXPECT_EQ(text("import-result-line"),
                   u"Imported 1 accounts and 3 transactions. 2 items were stashed for a later pass. 1 warning(s) "
                   u"\u2014 see your import log."_s);
         EXPECT_EQ(text("import-tidy-result"),
                   u"Payees tidied: 3 \u2192 2. You can undo this from Payees \u25B8 Tidy payees\u2026"_s);
         EXPECT_TRUE(shown("import-imported"));
         EXPECT_TRUE(shown("import-stashed"));
         ASSERT_FALSE(backups_->calls().empty());
         EXPECT_EQ(backups_->calls().back().reason, u"pre-import"_s);
         EXPECT_EQ(script->plans.back(), plan);
         EXPECT_TRUE(until([&] { return container_->read(doctorNoticeCountProvider) >= 0; }));
         screenshot("legacy-import-result");
       }},
      {"a refused import: the service's message",
       [&] {
         preview(plan);
         script->run.value = ImportResult{false, QString::fromUtf8(kImportNeedsEmptyDocument), std::nullopt};
       },
       [&] { press("import-run"); },
       [&] {
         ASSERT_TRUE(resultShown());
         EXPECT_EQ(text("import-refused"), QString::fromUtf8(kImportNeedsEmptyDocument));
         EXPECT_TRUE(enabled("import-result-back"));
         screenshot("legacy-import-refused");
       }},
      {"a refused import without a message",
       [&] {
         preview(plan);
         script->run.value = ImportResult{false, std::nullopt, std::nullopt};
       },
       [&] { press("import-run"); },
       [&] {
         ASSERT_TRUE(resultShown());
         EXPECT_EQ(text("import-refused"), u"Import did not run."_s);
       }},
      {"an import that fails: the preview with the error",
       [&] {
         preview(plan);
         script->run.value.reset();
         script->run.failure = std::make_exception_ptr(std::runtime_error("disk I/O error"));
       },
       [&] { press("import-run"); },
       [&] {
         ASSERT_TRUE(until([&] { return shown("import-error"); }));
         EXPECT_EQ(text("import-error"), kNotCompleted + kUnknownFault);
         EXPECT_TRUE(shown("import-preview-view"));
         EXPECT_TRUE(enabled("import-run"));
         screenshot("legacy-import-error");
         script->run.failure = nullptr;
       }},
      {"Back after a refusal: the pick view",
       [&] {
         preview(plan);
         script->run.value = ImportResult{false, std::nullopt, std::nullopt};
         press("import-run");
         ASSERT_TRUE(resultShown());
       },
       [&] { press("import-result-back"); },
       [&] {
         ASSERT_TRUE(until([&] { return shown("import-pick-view"); }));
         EXPECT_TRUE(enabled("import-choose-file"));
       }},
      {"Go to the register: the page and the import page it opened over close on the register",
       [&] {
         auto* below = new UnifiedImportPage(*container_);
         below->showOver(&window);
         over = below;
         preview(plan);
         script->run.value = succeeded(plan->report);
         press("import-run");
         ASSERT_TRUE(resultShown());
         container_->set(selectedSectionProvider, 0);
       },
       [&] { press("import-go-register"); },
       [&] {
         ASSERT_TRUE(pageClosed());
         auto* below = dynamic_cast<PushedImportPage*>(over.data());
         ASSERT_TRUE(until([&] { return below == nullptr || below->closed().isFinished(); }));
         EXPECT_EQ(container_->read(selectedSectionProvider),
                   requiredDestinationIndex(container_->read(appDestinationIdsProvider), DestinationId::register_));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.from();
    row.event();
    row.to();
    if (!page.isNull()) page->close();
    ASSERT_TRUE(pageClosed());
  }
  // The doubles wrote nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
}

TEST_F(LegacyImportPageTest, ImportsIntoARealDocumentAndTidiesItsPayees) {
  preview(planOf(kExport));
  EXPECT_EQ(text("import-tidy-summary"),
            u"3 payees become 2. Bank text in payee names is cleaned and repeats are merged; nothing is deleted and "
            u"you can undo it."_s);

  press("import-tidy-preview");
  const QPointer<QDialog> dialog = page->findChild<QDialog*>(u"import-tidy-dialog"_s);
  ASSERT_FALSE(dialog.isNull());
  ASSERT_TRUE(until([&] { return !dialog.isNull() && dialog->isVisible(); }));
  EXPECT_EQ(dialog->windowTitle(), u"What the tidy changes"_s);
  auto* list = dynamic_cast<PayeeTidyPreviewList*>(dialog->findChild<QWidget*>(u"import-tidy-dialog-list"_s));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->listed().size(), 1u);
  dialog->findChild<QPushButton*>(u"import-tidy-dialog-close"_s)->click();
  ASSERT_TRUE(until([&] { return dialog.isNull() || !dialog->isVisible(); }));

  press("import-run");
  ASSERT_TRUE(resultShown());
  EXPECT_EQ(text("import-result-line"),
            u"Imported 1 accounts and 3 transactions. 2 items were stashed for a later pass. 1 warning(s) \u2014 see "
            u"your import log."_s);
  EXPECT_EQ(text("import-tidy-result"),
            u"Payees tidied: 3 \u2192 2. You can undo this from Payees \u25B8 Tidy payees\u2026"_s);
  EXPECT_FALSE(shown("import-tidy-failure"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE deleted_at IS NULL"), 3);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT payee_id) FROM transactions WHERE deleted_at IS NULL"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'legacy_import_payload_v1'"), 1);
  const std::vector<testsupport::CopyingBackupService::Call> calls = backups_->calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().reason, u"pre-import"_s);
}

TEST_F(LegacyImportPageTest, AFailingBackupWritesNothing) {
  backups->fail = true;
  preview(planOf(kExport));
  press("import-run");
  ASSERT_TRUE(until([&] { return shown("import-error"); }));
  EXPECT_EQ(text("import-error"), kNotCompleted + kPermissionFault);
  EXPECT_TRUE(shown("import-preview-view"));
  EXPECT_TRUE(enabled("import-run"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM payees"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'legacy_import_payload_v1'"), 0);
}

TEST_F(LegacyImportPageTest, ADocumentWithAccountsIsRefusedBeforeTheImport) {
  start();
  exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
  exec("INSERT INTO accounts (id, portfolio_id, name, uid, updated_at) VALUES (1, 1, 'Checking', 'a1', 1)");
  preview(planOf(kExport));
  EXPECT_EQ(text("import-has-accounts"), QString::fromUtf8(kImportNeedsEmptyDocument));
  EXPECT_FALSE(enabled("import-run"));
  EXPECT_TRUE(enabled("import-choose-other"));
  screenshot("legacy-import-has-accounts");
}

TEST_F(LegacyImportPageTest, TheBaseCurrencyIsReadAgainEvenAfterThePageHasClosed) {
  fakes = true;
  start();
  std::optional<qint64> base;
  bool told = false;
  const StateSubscription held = container_->listen(
      defaultCurrencyProvider,
      [&](const std::optional<qint64>*, const std::optional<qint64>& now) {
        base = now;
        told = true;
      },
      true);
  ASSERT_TRUE(until([&] { return told && base.has_value(); }));
  const std::optional<qint64> before = base;

  const std::shared_ptr<const ImportPlan> plan = planOf(kPlainExport);
  preview(plan);
  script->run.hold = true;
  press("import-run");
  ASSERT_TRUE(until([&] { return script->run.pending() == 1; }));
  page->close();
  ASSERT_TRUE(pageClosed());
  // What the import would have written; a write of its own tells no one.
  exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (77, 'EUR', 'Euro', 'E', 2)");
  exec("INSERT OR REPLACE INTO settings (key, value) VALUES ('document.defaultCurrencyId', '77')");
  bool behind = false;
  whenFinished(db->run<void>([](Connection&) {}), [&behind](const QFuture<void>&) { behind = true; });
  ASSERT_TRUE(until([&] { return behind; }));
  EXPECT_EQ(base, before);

  script->run.complete(succeeded(plan->report));
  EXPECT_TRUE(until([&] { return base == std::optional<qint64>(77); }));
}

TEST_F(LegacyImportPageTest, TidyChoicesAndFailures) {
  fakes = true;
  start();
  struct Case {
    const char* name;
    const char* json;
    bool untick;
    bool tidyFails;
    bool tidyCard;
    bool applied;
    QString tidyLine;
    QString failure;
  };
  const QString kFailed =
      u"Your payees were imported as they are; the tidy could not run. You can try again from Payees \u25B8 Tidy "
      u"payees\u2026"_s;
  const Case cases[] = {
      {"nothing to merge: no card and no tidy", kPlainExport, false, false, false, false, {}, {}},
      {"unticked: names stay as imported", kExport, true, false, true, false, {}, {}},
      {"the tidy fails: the import stands", kExport, false, true, true, false, {}, kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tidy->applied.clear();
    tidy->planAnswer.failure =
        c.tidyFails ? std::make_exception_ptr(std::runtime_error("database is locked")) : std::exception_ptr();
    tidy->applyAnswer.value = PayeeTidyOutcome{3, 2, 1};
    const std::shared_ptr<const ImportPlan> plan = planOf(c.json);
    script->run.value = succeeded(plan->report);
    preview(plan);
    EXPECT_EQ(shown("import-tidy-card"), c.tidyCard);
    if (c.untick) find<QCheckBox>("import-tidy-check")->click();
    press("import-run");
    ASSERT_TRUE(resultShown());
    EXPECT_EQ(!tidy->applied.empty(), c.applied);
    EXPECT_EQ(text("import-tidy-result"), c.tidyLine);
    EXPECT_EQ(text("import-tidy-failure"), c.failure);
    page->close();
    ASSERT_TRUE(pageClosed());
  }
}

// Opening with the document unable to answer, or with none open: the error,
// and no import.
class LegacyImportPageWithoutAnswer : public LegacyImportPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LegacyImportPageWithoutAnswer, KeepsImportDisabledAndWritesNothing) {
  fakes = true;
  if (GetParam()) {
    script->empty.value.reset();
    script->empty.failure = std::make_exception_ptr(std::runtime_error("database is locked"));
  } else {
    noDocument = true;
  }
  open(planOf(kExport));
  ASSERT_TRUE(until([&] { return shown("import-preview-view") && !busy(); }));
  EXPECT_EQ(text("import-error"), kNotCompleted + kUnknownFault);
  EXPECT_FALSE(enabled("import-run"));
  EXPECT_FALSE(shown("import-has-accounts"));
  EXPECT_TRUE(enabled("import-choose-other"));
  EXPECT_TRUE(script->plans.empty());
}

INSTANTIATE_TEST_SUITE_P(Both, LegacyImportPageWithoutAnswer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& shown) {
                           return shown.param ? std::string("EmptyCheckFails") : std::string("NoDocument");
                         });

// The result line writes its counts plainly; the tidy texts group theirs
// with the number marks.
class LegacyImportPageCounts : public LegacyImportPageTest,
                               public ::testing::WithParamInterface<std::pair<NumberMarks, QString>> {};

TEST_P(LegacyImportPageCounts, GroupsOnlyTheTidyCounts) {
  fakes = true;
  marks = GetParam().first;
  const QString thousand = GetParam().second;
  QString json = u"{\"Accounts\": [{\"ID\": 1, \"Name\": \"A\"}], \"Payees\": ["_s;
  json += u"{\"ID\": 1, \"Name\": \"Joe's Diner\"}, {\"ID\": 2, \"Name\": \"JOE'S DINER #12\"}"_s;
  // Names without digits, which the tidy would drop.
  for (int id = 3; id <= 1500; ++id) {
    QString name;
    for (int rest = id; rest > 0; rest /= 26) name += QChar(u'a' + rest % 26);
    json += u", {\"ID\": %1, \"Name\": \"Shop %2\"}"_s.arg(id).arg(name);
  }
  json += u"]}"_s;
  const auto plan = std::make_shared<const ImportPlan>(parseLegacyExport(json));
  CountMap imported;
  imported.set(u"accounts"_s, 1);
  imported.set(u"transactions"_s, 1500);
  script->run.value = succeeded(ImportReport(imported, {}, {}));
  tidy->applyAnswer.value = PayeeTidyOutcome{1500, 1499, 0};

  preview(plan);
  EXPECT_TRUE(text("import-tidy-summary").startsWith(u"1"_s + thousand + u"500 payees become 1"_s + thousand + u"499. "_s))
      << text("import-tidy-summary").toStdString();
  press("import-run");
  ASSERT_TRUE(resultShown());
  EXPECT_EQ(text("import-result-line"), u"Imported 1 accounts and 1500 transactions."_s);
  EXPECT_TRUE(text("import-tidy-result").startsWith(u"Payees tidied: 1"_s + thousand + u"500 \u2192 1"_s + thousand +
                                                    u"499. "_s))
      << text("import-tidy-result").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Marks, LegacyImportPageCounts,
                         ::testing::Values(std::pair{NumberMarks{}, u","_s},
                                           std::pair{NumberMarks{u","_s, u"."_s}, u"."_s}));

}  // namespace
}  // namespace pv
