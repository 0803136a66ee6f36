#include "core/tests/test_application.h"
#include "ui/import/unified/unified_import_page.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <QLineEdit>

#include <QTimer>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>
#include <stdexcept>

#include "app/text/app_localizations_en.h"
#include "core/enums.h"
#include "database/tables/accounts_table.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "database/access/accounts/accounts.h"
#include "database/tests/repair_test_support.h"
#include "documents/tests/manager_fixture.h"
#include "import/legacy/import_service.h"
#include "import/legacy/pvk/pvk_file.h"
#include "import/legacy/pvk/pvk_opener.h"
#include "import/testing/pvk_writer.h"
#include "ui/import/legacy/pvk_open_flow.h"
#include "ui/import/legacy/pvk_secret_dialog.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/platform/file_type_group.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/import/import_services.h"
#include "ui/import/panels/import_cards.h"
#include "ui/import/unified/match_accounts_view.h"
#include "ui/import/unified/ofx_account_matching.h"

namespace pv {
namespace {

QByteArray ofxOf(const QByteArray& statements) {
  return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<BANKMSGSRSV1>\n" + statements +
         "</BANKMSGSRSV1>\n</OFX>\n";
}

// A bank statement; no <BANKACCTFROM> when `id` is empty.
QByteArray statementOf(const QByteArray& id, const QByteArray& type, const QByteArray& fitid) {
  QByteArray from;
  if (!id.isEmpty()) from = "<BANKACCTFROM>\n<ACCTID>" + id + "\n<ACCTTYPE>" + type + "\n</BANKACCTFROM>\n";
  return "<STMTTRNRS>\n<STMTRS>\n" + from +
         "<BANKTRANLIST>\n<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240115\n<TRNAMT>-12.34\n<FITID>" + fitid +
         "\n<NAME>Phone\n</STMTTRN>\n</BANKTRANLIST>\n</STMTRS>\n</STMTTRNRS>\n";
}

const QByteArray kPlainExport =
    R"json({"Accounts": [{"ID": 1, "Name": "Cash"}], "Transactions": []})json";
const QByteArray kQif = "!Type:Bank\nD25/03/2024\nT-45.00\nPGrocer\n^\n";
const QByteArray kCsv = "Date,Payee,Amount\n25/03/2024,Grocer,-45.00\n";

QByteArray pvkBytes() {
  QByteArray bytes(reinterpret_cast<const char*>(kPvkMagic), 8);
  bytes.append(QByteArray(24, '\0'));
  return bytes;
}

class UnifiedImport : public testsupport::ManagerFixture {
 protected:
  UnifiedImport() { window.resize(760, 900); }
  ~UnifiedImport() override {
    if (!page.isNull()) page->close();
    if (db) testing::expectSoundDocument(*db);
  }

  // The temporary document holds account 1; without `document` it is closed.
  void start(bool document = true, bool account = true) {
    std::vector<Override> all = overrides();
    // Legacy data files open in the reader program, with the tests' key prefix.
    all.push_back(Override::of(pvkOpenerProvider, ComputedProvider<PvkOpener>(QStringLiteral("opener"), [](Ref&) -> PvkOpener {
                                 return [](QByteArrayView bytes, const PvkSecrets& secrets) {
                                   return openPvkInReader(qEnvironmentVariable("PV_PVK_READER"), bytes, secrets,
                                                          QStringView(pv::testing::kTestKeyPrefix));
                                 };
                               })));
    all.push_back(Override::of(importFilePickerProvider,
                               ComputedProvider<ImportFilePicker>(QStringLiteral("picker"), [this](Ref&) -> ImportFilePicker {
                                 return [this](QWidget*, const FileTypeGroup& group) -> std::optional<QString> {
                                   offered = group;
                                   return pick();
                                 };
                               })));
    container_ = std::make_unique<StateContainer>(std::move(all));
    wait(manager().defaultDocumentChain());
    if (!document) {
      // The welcome page's state: a default document lies underneath.
      ASSERT_EQ(wait(documentManagerOf(*container_).closeDocument()), nullptr);
      ASSERT_TRUE(session().closed);
    }
    db = session().database;
    ASSERT_NE(db, nullptr);
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    accounts_ = account ? 1 : 0;
    if (!account) return;
    exec("INSERT INTO accounts (id, portfolio_id, name, number, uid, updated_at) VALUES "
         "(1, 1, 'Everyday', '111', 'a1', 1)");
  }
  // Shows the page; with a document, once the accounts list has loaded.
  void open() {
    themed.emplace(AppTheme::fromAccent(QColor(0x00796B), Brightness::light, false));
    page = new UnifiedImportPage(*container_);
    page->showOver(&window);
    window.show();
    if (!db) return;
    ASSERT_TRUE(until([&] {
      const std::vector<Account>* accounts = container_->read(accountsStreamProvider).dataOrNull();
      return accounts != nullptr && accounts->size() == accounts_;
    }));
  }
  // Picks the file `name` holding `bytes` and waits until the pick is over.
  void pickFile(const char* name, const QByteArray& bytes) {
    const QString path = write(name, bytes);
    pick = [path] { return std::optional<QString>(path); };
    chooseAndWait();
  }
  void chooseAndWait() {
    press("import-choose-file");
    ASSERT_TRUE(until([&] { return !shown("import-busy"); }));
  }

  void exec(const char* sql) { testing::execute(*db, QString::fromUtf8(sql)); }
  [[nodiscard]] qint64 count(const char* sql) { return testing::integerOf(*db, QString::fromUtf8(sql)); }
  [[nodiscard]] QString write(const char* name, const QByteArray& bytes) {
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) ADD_FAILURE() << name;
    return path;
  }

  template <class W = QWidget>
  W* find(const char* name) const {
    return page.isNull() ? nullptr : page->findChild<W*>(QString::fromLatin1(name));
  }
  [[nodiscard]] bool shown(const char* name) const {
    QWidget* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(page.data());
  }
  [[nodiscard]] QString text(const char* name) const {
    if (!shown(name)) return {};
    if (auto* card = dynamic_cast<ErrorCard*>(find(name))) return card->text();
    if (auto* label = find<QLabel>(name)) return label->text();
    return {};
  }
  [[nodiscard]] bool enabled(const char* name) const {
    auto* widget = find(name);
    return widget != nullptr && widget->isEnabled();
  }
  void press(const char* name) {
    auto* button = find<QPushButton>(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }
  void choose(const char* comboName, int index) {
    auto* combo = find<QComboBox>(comboName);
    ASSERT_NE(combo, nullptr) << comboName;
    combo->setCurrentIndex(index);
    combo->activated(index);
  }
  void screenshot(const char* name) { testsupport::saveScreenshot(window, QString::fromLatin1(name)); }
  [[nodiscard]] MatchAccountsView* matchView() const { return find<MatchAccountsView>("import-match-view"); }

  // Runs the event loop until `done` holds, at most 20 s.
  template <class Done>
  static bool until(Done done) {
    return testsupport::spinUntil(done, 20000);
  }

  // Answers each secret dialog as it shows, with the texts in turn, then
  // cancels it; keeps the error each one showed when answered.
  void answerSecretDialogs(QStringList texts) {
    auto* timer = new QTimer(&window);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [this, texts]() mutable {
      QPointer<PvkSecretDialog> dialog = dynamic_cast<PvkSecretDialog*>(QApplication::activeModalWidget());
      if (dialog.isNull() || !dialog->isVisible() || dialog->busy()) return;
      auto* error = dialog->findChild<QLabel*>(QStringLiteral("pvk-secret-error"));
      dialogErrors << (error->isVisible() ? error->text() : QString());
      if (dialogErrors.size() == 2) testsupport::saveScreenshot(*dialog, QStringLiteral("unified-import-pvk-wrong"));
      if (texts.isEmpty()) {
        dialog->findChild<QPushButton*>(QStringLiteral("pvk-secret-cancel"))->click();
        return;
      }
      dialog->findChild<QLineEdit*>(QStringLiteral("pvk-secret-field"))->setText(texts.takeFirst());
      dialog->findChild<QPushButton*>(QStringLiteral("pvk-secret-open"))->click();
    });
    timer->start();
  }

  QStringList dialogErrors;
  std::size_t accounts_ = 1;
  std::function<std::optional<QString>()> pick = [] { return std::optional<QString>(); };
  std::optional<FileTypeGroup> offered;
  std::shared_ptr<AppDatabase> db;
  std::optional<testsupport::ScopedAppTheme> themed;
  QWidget window;
  QPointer<UnifiedImportPage> page;
};

struct RouteCase {
  const char* name;
  QByteArray bytes;
  const char* page;      // the object name of what takes over, or null
  QString errorText{};   // with no page
  QString format{};      // the statement page's format line
};

TEST_F(UnifiedImport, RoutesEachFileByItsContentThenItsExtension) {
  start();
  open();
  EXPECT_TRUE(shown("import-pick-view"));
  screenshot("unified-import-pick");
  const QString notPvk = QString::fromUtf8(kImportNotPvk);
  const QByteArray oneNamed = ofxOf(statementOf("111", "CHECKING", "F1"));
  const RouteCase cases[] = {
      // Content decides: a data file whatever its name, refused here as the document has accounts.
      {"renamed.json", pvkBytes(), nullptr, QString::fromUtf8(kImportNeedsEmptyDocument)},
      {"export.json", kPlainExport, "legacy-import-page"},
      {"EXPORT.XML", "<NotAnExport/>", nullptr, QString::fromUtf8(kImportNotExport)},
      {"broken.json", "{not json", nullptr, QString::fromUtf8(kImportNotExport)},
      {"notes.pvk", "just some text", nullptr, notPvk},
      {"STATEMENT.QFX", oneNamed, "import-match-view"},
      {"plain.ofx", ofxOf(statementOf("", "", "F1")), "bank-feed-import-page", {}, u"Format detected: OFX"_qs},
      {"two.ofc", ofxOf(statementOf("", "", "F1") + statementOf("", "", "F2")), "import-match-view"},
      {"broken.ofx", "no statement here", nullptr, QString::fromUtf8(kImportNotOfx)},
      {"march.QIF", kQif, "bank-feed-import-page", {}, u"Format detected: QIF"_qs},
      {"list.csv", kCsv, "bank-feed-import-page", {}, u"Format detected: CSV"_qs},
      {"statement", kQif, nullptr, AppLocalizationsEn().importUnknownFileType(u"statement"_qs)},
      {"notes.txt", kQif, nullptr, AppLocalizationsEn().importUnknownFileType(u"txt"_qs)},
  };
  for (const RouteCase& each : cases) {
    SCOPED_TRACE(each.name);
    pickFile(each.name, each.bytes);
    if (each.page == nullptr) {
      EXPECT_TRUE(until([&] { return text("import-error") == each.errorText; })) << text("import-error").toStdString();
      continue;
    }
    EXPECT_FALSE(shown("import-error"));
    ASSERT_TRUE(until([&] { return shown(each.page); }));
    if (!each.format.isEmpty()) {
      EXPECT_TRUE(until([&] { return text("import-format") == each.format; })) << text("import-format").toStdString();
    }
    if (QString::fromLatin1(each.page) == u"import-match-view"_qs) {
      // The matching view has no way back but its summary: a new page.
      page->close();
      open();
    } else {
      find(each.page)->close();
    }
    // Closed pages are deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(until([&] { return find(each.page) == nullptr; }));
    EXPECT_TRUE(shown("import-choose-file"));
  }
  EXPECT_EQ(offered, pickerTypeGroup(unifiedImportFileTypeGroup()));
}

TEST_F(UnifiedImport, ImportsALockedLegacyDataFileThroughTheReaderProgram) {
  start(true, false);
  open();
  PvkStoreDocument store;
  PvkRecord account;
  account.set("id", qint64{1});
  account.set("name", QStringLiteral("Giro"));
  account.set("currencyId", qint64{43});
  store.collection("Account").emplace(1, std::move(account));
  pv::testing::PvkFileRecipe recipe;
  recipe.store = pv::testing::writePvkStore(store, 55);
  recipe.password = QStringLiteral("sesame");
  answerSecretDialogs({QStringLiteral("nope"), QStringLiteral("sesame")});
  pickFile("locked.pvk", pv::testing::writePvkFile(recipe));
  ASSERT_TRUE(until([&] { return shown("legacy-import-page"); })) << text("import-error").toStdString();
  EXPECT_EQ(dialogErrors,
            (QStringList{QString(), QString::fromUtf8(kPvkWrongPassword)}));
  auto* legacy = find("legacy-import-page");
  ASSERT_TRUE(until([&] {
    auto* run = legacy->findChild<QPushButton*>(QStringLiteral("import-run"));
    return run != nullptr && run->isVisible() && run->isEnabled();
  }));
  legacy->findChild<QPushButton*>(QStringLiteral("import-run"))->click();
  ASSERT_TRUE(until([&] { return count("SELECT COUNT(*) FROM accounts WHERE name = 'Giro'") == 1; }));
}

TEST_F(UnifiedImport, CancellingTheSecretDialogLeavesThePageIdle) {
  start(true, false);
  open();
  pv::testing::PvkFileRecipe recipe;
  recipe.store = pv::testing::writePvkStore(PvkStoreDocument{}, 55);
  recipe.computerName = QStringLiteral("DESK");
  answerSecretDialogs({});
  pickFile("tied.pvk", pv::testing::writePvkFile(recipe));
  ASSERT_TRUE(until([&] { return dialogErrors.size() == 1 && QApplication::activeModalWidget() == nullptr; }));
  ASSERT_TRUE(until([&] { return shown("import-choose-file") && enabled("import-choose-file"); }));
  EXPECT_FALSE(shown("import-error"));
  EXPECT_FALSE(shown("import-busy"));
}

TEST_F(UnifiedImport, ClosingThePageUnderTheSecretDialogEndsTheFlowQuietly) {
  start(true, false);
  open();
  pv::testing::PvkFileRecipe recipe;
  recipe.store = pv::testing::writePvkStore(PvkStoreDocument{}, 55);
  recipe.password = QStringLiteral("sesame");
  auto* timer = new QTimer(&window);
  timer->setInterval(10);
  bool closedUnder = false;
  QObject::connect(timer, &QTimer::timeout, timer, [&] {
    if (closedUnder || dynamic_cast<PvkSecretDialog*>(QApplication::activeModalWidget()) == nullptr) return;
    closedUnder = true;
    page->close();
  });
  timer->start();
  const QString path = write("locked.pvk", pv::testing::writePvkFile(recipe));
  pick = [path] { return std::optional<QString>(path); };
  press("import-choose-file");
  ASSERT_TRUE(until([&] { return closedUnder && QApplication::activeModalWidget() == nullptr; }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(until([&] { return page.isNull() || !page->isVisible(); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
}

TEST_F(UnifiedImport, TellsACancelFromAFileThatCannotBeRead) {
  start();
  open();
  pickFile("notes.pvk", "text");
  ASSERT_FALSE(text("import-error").isEmpty());
  // A cancel clears the last error and shows nothing.
  pick = [] { return std::optional<QString>(); };
  chooseAndWait();
  EXPECT_FALSE(shown("import-error"));
  EXPECT_TRUE(enabled("import-choose-file"));

  const QString couldNotOpen = QString::fromUtf8(kImportCouldNotOpen);
  pick = [this] { return std::optional<QString>(file("missing.qif")); };
  chooseAndWait();
  EXPECT_EQ(text("import-error"), couldNotOpen);
  pick = []() -> std::optional<QString> { throw std::runtime_error("no panel"); };
  chooseAndWait();
  EXPECT_EQ(text("import-error"), couldNotOpen);
}

TEST_F(UnifiedImport, RefusesOnlyALegacyDataFileOverTheLimitWithoutReadingIt) {
  start();
  const auto sized = [&](const char* name, const QByteArray& head, qint64 size) {
    const QString path = write(name, head);
    QFile grown(path);
    EXPECT_TRUE(grown.resize(size));
    return path;
  };
  const QByteArray csv = "Date,Payee,Amount\n";
  EXPECT_FALSE(isTooLongForPvk(sized("small.pvk", pvkBytes(), kPvkMaxFileSize)));
  EXPECT_TRUE(isTooLongForPvk(sized("large.json", pvkBytes(), kPvkMaxFileSize + 1)));
  EXPECT_FALSE(isTooLongForPvk(sized("large.csv", csv, kPvkMaxFileSize + 1)));
  EXPECT_THROW((void)isTooLongForPvk(file("missing.pvk")), std::exception);

  open();
  pick = [&] { return std::optional<QString>(sized("huge.pvk", pvkBytes(), kPvkMaxFileSize + 1)); };
  chooseAndWait();
  EXPECT_EQ(text("import-error"), QString::fromUtf8(kImportPvkTooLarge));
}

TEST(OfxAccountMatching, PairsEachStatementWithTheFirstAccountOfItsNumber) {
  const auto statement = [](const char* id) { return OfxStatement{QString::fromLatin1(id), {}, false, {}}; };
  const std::vector<LocalAccountRef> accounts{
      {1, std::nullopt}, {2, u"111"_qs}, {3, u"111"_qs}, {4, u"ab"_qs}, {5, u""_qs}};
  const struct {
    const char* id;
    std::optional<qint64> matched;
  } cases[] = {
      {"111", 2},  // the first of two with that number
      {"ab", 4},
      {"AB", std::nullopt},  // case counts
      {" 111", std::nullopt},  // so does white space
      {"999", std::nullopt},
      {"", std::nullopt},  // no id matches no account, not even one without a number
  };
  QList<OfxStatement> statements;
  for (const auto& each : cases) statements << statement(each.id);
  statements << statement("111");  // no exclusivity
  const std::vector<OfxAccountMatch> matches = matchOfxAccounts(statements, accounts);
  ASSERT_EQ(matches.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(matches[i].localAccountId, cases[i].matched) << cases[i].id;
    EXPECT_EQ(matches[i].statement, statements[static_cast<qsizetype>(i)]);
  }
  EXPECT_EQ(matches.back().localAccountId, 2);
  EXPECT_TRUE(matchOfxAccounts({}, accounts).empty());
}

TEST(OfxAccountMatching, TypesAndNamesTheAccountsItCreates) {
  const struct {
    const char* type;
    bool creditCard;
    std::optional<AccountType> expected;
  } types[] = {
      {"CHECKING", false, AccountType::checking}, {"checking", false, AccountType::checking},
      {"SAVINGS", false, AccountType::savings},   {"MoneyMrkt", false, AccountType::savings},
      {"CD", false, AccountType::savings},        {"CREDITLINE", false, AccountType::credit},
      {"", true, AccountType::credit},            {"CHECKING", true, AccountType::credit},
      {"", false, std::nullopt},                  {"BROKERAGE", false, std::nullopt},
  };
  for (const auto& each : types) {
    EXPECT_EQ(accountTypeFromOfx(QString::fromLatin1(each.type), each.creditCard), each.expected) << each.type;
  }

  const struct {
    const char* id;
    const char* type;
    int position;
    const char* name;
  } names[] = {
      {"12345", "SAVINGS", 1, "savings 12345"},
      {"", "SAVINGS", 2, "savings Imported account 2"},
      {"12345", "", 1, "12345"},
      {"", "", 3, "Imported account 3"},
  };
  for (const auto& each : names) {
    const NewAccount made =
        newAccountForStatement({QString::fromLatin1(each.id), QString::fromLatin1(each.type), false, {}}, each.position);
    EXPECT_EQ(made.name, QString::fromLatin1(each.name));
    EXPECT_EQ(made.number, QString::fromLatin1(each.id));
    EXPECT_EQ(made.initialBalance, Decimal());
  }
}

TEST_F(UnifiedImport, ImportsEveryStatementIntoItsMatchedOrNewAccount) {
  start();
  open();
  pickFile("download.ofx", ofxOf(statementOf("111", "CHECKING", "F1") + statementOf("222", "SAVINGS", "F2") +
                                 statementOf("", "", "F3")));
  ASSERT_TRUE(until([&] { return matchView() != nullptr && shown("import-match-choice-3"); }));
  EXPECT_EQ(text("import-match-label-1"), u"Account 111 (CHECKING)"_qs);
  EXPECT_EQ(text("import-match-label-3"), u"Account 3"_qs);
  EXPECT_EQ(matchView()->choices(), (std::vector<std::optional<qint64>>{1, std::nullopt, std::nullopt}));
  ASSERT_TRUE(until([&] { return find<QComboBox>("import-match-choice-1")->currentText() == u"Everyday"_qs; }));
  screenshot("unified-import-match");

  // The third goes into the account the file matched too.
  choose("import-match-choice-3", 1);
  press("import-match-run");
  ASSERT_TRUE(until([&] { return shown("import-match-summary"); }));
  EXPECT_EQ(text("import-match-summary-line"),
            u"3 transaction(s) added across 3 account(s). 0 duplicate(s) skipped."_qs);
  screenshot("unified-import-match-summary");
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 2);
  const QByteArray savings = "SELECT COUNT(*) FROM accounts WHERE name = 'savings 222' AND number = '222' "
                             "AND account_type = " + QByteArray::number(code(AccountType::savings));
  EXPECT_EQ(count(savings.constData()), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE account_id = 1"), 2);

  press("import-match-done");
  ASSERT_TRUE(until([&] { return shown("import-pick-view"); }));
}

TEST_F(UnifiedImport, ARetryAfterAFailureImportsIntoTheAccountsTheFailedRunMade) {
  start();
  open();
  pickFile("download.qfx", ofxOf(statementOf("222", "SAVINGS", "F1") + statementOf("333", "CHECKING", "F2")));
  ASSERT_TRUE(until([&] { return matchView() != nullptr && enabled("import-match-run"); }));
  exec("CREATE TRIGGER refuse_second BEFORE INSERT ON transactions "
       "WHEN (SELECT number FROM accounts WHERE id = NEW.account_id) = '333' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  press("import-match-run");
  ASSERT_TRUE(until([&] { return shown("import-match-error") && enabled("import-match-run"); }));
  EXPECT_EQ(text("import-match-error"), QString::fromUtf8(kMatchImportFailed));
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
  const qint64 second = count("SELECT id FROM accounts WHERE number = '333'");
  EXPECT_EQ(matchView()->choices(),
            (std::vector<std::optional<qint64>>{count("SELECT id FROM accounts WHERE number = '222'"), second}));
  EXPECT_EQ(find<QComboBox>("import-match-choice-2")->currentData().toLongLong(), second);

  exec("DROP TRIGGER refuse_second");
  press("import-match-run");
  ASSERT_TRUE(until([&] { return shown("import-match-summary"); }));
  EXPECT_EQ(text("import-match-summary-line"),
            u"1 transaction(s) added across 2 account(s). 1 duplicate(s) skipped."_qs);
  EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 2);
}

TEST_F(UnifiedImport, WithNoDocumentOpenNeitherTheMatchingViewNorTheStatementPageImports) {
  start(false);
  open();
  pickFile("download.ofx", ofxOf(statementOf("111", "CHECKING", "F1")));
  ASSERT_TRUE(until([&] { return matchView() != nullptr && shown("import-match-run"); }));
  EXPECT_FALSE(enabled("import-match-run"));
  page->close();
  open();

  pickFile("march.qif", kQif);
  ASSERT_TRUE(until([&] { return shown("bank-feed-import-page") && find<QComboBox>("import-account")->count() == 1; }));
  choose("import-account", 0);
  EXPECT_FALSE(enabled("import-confirm"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 0);
}

}  // namespace
}  // namespace pv
