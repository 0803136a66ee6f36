#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <functional>

#include "app/text/app_localizations_en.h"
#include "import/legacy/import_plan.h"
#include "import/legacy/pvk/pvk_decryption.h"
#include "import/testing/pvk_writer.h"
#include "ui/import/legacy/pvk_open_flow.h"

namespace pv {
namespace {

const QString kWrongPassword = QString::fromUtf8(kPvkWrongPassword);
const QString kWrongHost = QString::fromUtf8(kPvkWrongHost);
const QString kStill = QString::fromUtf8(kPvkStill);
const QString kNotRecognised = QString::fromUtf8(kPvkNotRecognised);

QByteArray smallStore(int entries = 55) {
  PvkStoreDocument document;
  PvkRecord account;
  account.set("id", qint64{1});
  account.set("name", QStringLiteral("Giro"));
  account.set("currencyId", qint64{43});
  document.collection("Account").emplace(1, std::move(account));
  return testing::writePvkStore(document, entries);
}

struct Recipe {
  bool password = false;
  bool passwordHash = true;
  bool host = false;
  bool hostHash = true;
};

QByteArray fileOf(const Recipe& r, int entries = 55) {
  testing::PvkFileRecipe recipe;
  recipe.store = smallStore(entries);
  if (r.password) recipe.password = QStringLiteral("sesame");
  recipe.passwordHash = r.passwordHash ? testing::PvkPasswordHash::ofHex : testing::PvkPasswordHash::none;
  if (r.host) recipe.computerName = QStringLiteral("DESK");
  recipe.hostHash = r.hostHash;
  return testing::writePvkFile(recipe);
}

// One dialog: the texts typed in turn; after the last, cancel unless the
// attempt accepted one.
struct Ask {
  PvkSecretKind kind;
  QStringList typed;
};

struct Shown {
  PvkSecretKind kind;
  std::optional<QString> error;  // on opening
  QList<std::optional<QString>> answers;
};

class FakeHost final : public PvkFlowHost {
 public:
  explicit FakeHost(std::deque<Ask> asks) : asks_(std::move(asks)) {}
  bool shown() const override { return true; }
  void setBusy(bool value) override { busy = value; }
  std::optional<SecretBytes> ask(PvkSecretKind kind, const PvkSecretAttempt& validator,
                                 const std::optional<QString>& error) override {
    EXPECT_FALSE(busy);
    Shown shown{kind, error, {}};
    if (asks_.empty()) {
      dialogs.push_back(shown);
      return std::nullopt;
    }
    const Ask next = asks_.front();
    asks_.pop_front();
    EXPECT_EQ(next.kind, kind);
    for (const QString& text : next.typed) {
      const std::optional<QString> answer = validator(text);
      shown.answers << answer;
      if (!answer) {
        dialogs.push_back(shown);
        return secretTextOf(text);
      }
    }
    dialogs.push_back(shown);
    return std::nullopt;
  }
  void stop(const std::optional<QString>& text) override {
    stopped = true;
    stopText = text;
    busy = false;
  }
  void openPlan(std::shared_ptr<const ImportPlan> opened, const QString& name) override {
    plan = std::move(opened);
    fileName = name;
  }

  bool busy = true;
  bool stopped = false;
  std::optional<QString> stopText;
  std::shared_ptr<const ImportPlan> plan;
  QString fileName;
  std::vector<Shown> dialogs;

 private:
  std::deque<Ask> asks_;
};

struct Call {
  std::optional<QString> password, computerName;
  friend bool operator==(const Call&, const Call&) = default;
};

// Opens only with `password` and `host` (each when set); otherwise the
// problem the real reader would give for the header.
struct FakeOpener {
  std::optional<QString> password;
  std::optional<QString> host;
  PvkProblem wrongPassword = PvkProblem::wrongPassword;
  PvkProblem wrongHost = PvkProblem::wrongHost;
  std::vector<Call> calls;
  int crashAt = -1;  // the call that crashes

  PvkOpener opener() {
    return [this](QByteArrayView bytes, const PvkSecrets& secrets) -> std::optional<PvkOpenResult> {
      const auto text = [](std::optional<QStringView> v) {
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
      };
      calls.push_back({text(secrets.password()), text(secrets.computerName())});
      if (static_cast<int>(calls.size()) - 1 == crashAt) return std::nullopt;
      if (host && !secrets.computerName()) return PvkReadFailed{PvkProblem::needsHost, {}};
      if (password && !secrets.password()) return PvkReadFailed{PvkProblem::needsPassword, {}};
      if (host && secrets.computerName()->toString() != *host) return PvkReadFailed{wrongHost, {}};
      if (password && secrets.password()->toString() != *password) return PvkReadFailed{wrongPassword, {}};
      (void)bytes;
      return openPvkNow(fileOf({}), PvkSecrets(), QStringView(testing::kTestKeyPrefix));
    };
  }
};

FakeOpener fake(std::optional<QString> password, std::optional<QString> host,
                PvkProblem wrongPassword = PvkProblem::wrongPassword, PvkProblem wrongHost = PvkProblem::wrongHost,
                int crashAt = -1) {
  FakeOpener out;
  out.password = std::move(password);
  out.host = std::move(host);
  out.wrongPassword = wrongPassword;
  out.wrongHost = wrongHost;
  out.crashAt = crashAt;
  return out;
}

struct FlowRun {
  FakeHost host;
  FakeOpener fake;
};

void run(FlowRun& r, const QByteArray& bytes) {
  runPvkOpenFlow(r.host, AppLocalizationsEn(), r.fake.opener(), bytes, QStringLiteral("data.pvk"));
}

TEST(PvkOpenFlow, OpensAPlainFileWithoutAnyDialog) {
  FlowRun r{FakeHost({}), FakeOpener{}};
  run(r, fileOf({}));
  ASSERT_NE(r.host.plan, nullptr);
  EXPECT_EQ(r.host.fileName, QStringLiteral("data.pvk"));
  EXPECT_TRUE(r.host.dialogs.empty());
  EXPECT_EQ(r.fake.calls, (std::vector<Call>{{}}));
  EXPECT_FALSE(r.host.busy);
}

TEST(PvkOpenFlow, SecretScenarios) {
  const std::optional<QString> none;
  const PvkSecretKind pw = PvkSecretKind::password;
  const PvkSecretKind host = PvkSecretKind::host;
  struct Case {
    const char* what;
    Recipe recipe;
    FakeOpener fake;
    std::deque<Ask> asks;
    bool opens;
    std::vector<Call> calls;
    std::vector<std::pair<PvkSecretKind, std::optional<QString>>> opened;  // kind and error on opening
    std::vector<QList<std::optional<QString>>> answers;
  };
  const Case cases[] = {
      {"password with a hash: wrong, then right",
       Recipe{true, true, false, true},
       fake(u"sesame"_qs, std::nullopt),
       {{pw, {QStringLiteral("nope"), QStringLiteral("sesame")}}},
       true,
       {{}, {u"nope"_qs, none}, {u"sesame"_qs, none}},
       {{pw, none}},
       {{kWrongPassword, none}}},
      {"computer name without a hash: upper case first, then as typed",
       Recipe{false, true, true, false},
       fake(std::nullopt, u"desk"_qs, PvkProblem::wrongPassword, PvkProblem::damaged),
       {{host, {QStringLiteral(" desk ")}}},
       true,
       {{}, {none, u"DESK"_qs}, {none, u"desk"_qs}},
       {{host, none}},
       {{none}}},
      {"password without a hash: wrong, then still",
       Recipe{true, false, false, true},
       fake(u"sesame"_qs, std::nullopt, PvkProblem::damaged),
       {{pw, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}}},
       false,
       {{}, {u"a"_qs, none}, {u"b"_qs, none}, {u"c"_qs, none}},
       {{pw, none}},
       {{kWrongPassword, kStill, kStill}}},
      {"both secrets and neither hash: both asked again, then still",
       Recipe{true, false, true, false},
       fake(u"sesame"_qs, u"DESK"_qs, PvkProblem::damaged),
       {{host, {QStringLiteral("DESK")}},
        {pw, {QStringLiteral("a")}},
        {host, {QStringLiteral("DESK")}},
        {pw, {QStringLiteral("b")}},
        {host, {QStringLiteral("DESK")}},
        {pw, {QStringLiteral("sesame")}}},
       true,
       {{}, {u"a"_qs, u"DESK"_qs}, {u"b"_qs, u"DESK"_qs}, {u"sesame"_qs, u"DESK"_qs}},
       {{host, none}, {pw, none}, {host, none}, {pw, none}, {host, kStill}, {pw, kStill}},
       {{none}, {none}, {none}, {none}, {none}, {none}}},
      {"a wrong computer name with a hash never reaches the reader",
       Recipe{false, true, true, true},
       fake(std::nullopt, u"DESK"_qs),
       {{host, {QStringLiteral("other"), QStringLiteral("DESK")}}},
       true,
       {{}, {none, u"DESK"_qs}},
       {{host, none}},
       {{kWrongHost, none}}},
      {"cancelling the computer name",
       Recipe{false, true, true, true},
       fake(std::nullopt, u"DESK"_qs),
       {},
       false,
       {{}},
       {{host, none}},
       {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowRun r{FakeHost(c.asks), c.fake};
    run(r, fileOf(c.recipe));
    EXPECT_EQ(r.host.plan != nullptr, c.opens);
    if (!c.opens) {
      EXPECT_TRUE(r.host.stopped);
      EXPECT_EQ(r.host.stopText, std::nullopt);
    }
    EXPECT_EQ(r.fake.calls, c.calls);
    ASSERT_EQ(r.host.dialogs.size(), c.opened.size());
    for (std::size_t i = 0; i < c.opened.size(); ++i) {
      EXPECT_EQ(r.host.dialogs[i].kind, c.opened[i].first) << i;
      EXPECT_EQ(r.host.dialogs[i].error, c.opened[i].second) << i;
      EXPECT_EQ(r.host.dialogs[i].answers, c.answers[i]) << i;
    }
    EXPECT_FALSE(r.host.busy);
  }
}

TEST(PvkOpenFlow, ProblemsStopWithOneSentence) {
  const QString tooLarge = QString::fromUtf8(kPvkTooLarge);
  QByteArray limit = fileOf({});
  limit.append(QByteArray(kPvkMaxBytes - limit.size(), '\0'));
  testing::PvkFileRecipe huge;
  huge.store = QByteArray(20'000, 'x');
  huge.compress = false;
  huge.plainLength = kPvkMaxOpenPlainLength + 1;
  struct Case {
    const char* what;
    QByteArray bytes;
    int crashAt;
    std::optional<QString> text;
  } const cases[] = {
      {"not a data file", QByteArray("PVKFILE\x1a but nothing"), -1, kNotRecognised},
      {"one byte over the size limit", limit + '\0', -1, tooLarge},
      {"a store larger than 16 MiB", testing::writePvkFile(huge), -1, tooLarge},
      {"a reader that dies", fileOf({}), 0, kNotRecognised},
      {"a reader that dies after the password", fileOf(Recipe{true, true, false, true}), 1, kNotRecognised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowRun r{FakeHost({{PvkSecretKind::password, {QStringLiteral("sesame")}}}),
              fake(u"sesame"_qs, std::nullopt, PvkProblem::wrongPassword, PvkProblem::wrongHost, c.crashAt)};
    run(r, c.bytes);
    EXPECT_EQ(r.host.plan, nullptr);
    EXPECT_TRUE(r.host.stopped);
    EXPECT_EQ(r.host.stopText, c.text);
  }
  // Exactly at the limit the size passes: the zero padding then fails the header's framing.
  FlowRun atLimit{FakeHost({}), FakeOpener{}};
  run(atLimit, limit);
  EXPECT_EQ(atLimit.host.stopText, std::optional<QString>(kNotRecognised));
}

TEST(PvkOpenFlow, EndsEarlyLineLeadsThePlansWarnings) {
  const QByteArray early = fileOf({}, 40);
  FakeHost host({});
  const PvkOpener opener = [](QByteArrayView bytes, const PvkSecrets& secrets) -> std::optional<PvkOpenResult> {
    return openPvkNow(bytes, secrets, QStringView(testing::kTestKeyPrefix));
  };
  runPvkOpenFlow(host, AppLocalizationsEn(), opener, early, QStringLiteral("early.pvk"));
  ASSERT_NE(host.plan, nullptr);
  ASSERT_FALSE(host.plan->report.warnings().isEmpty());
  EXPECT_EQ(host.plan->report.warnings().first(),
            QStringLiteral("This file ends early (after part 40 of 55). What came before was imported."));
}

}  // namespace
}  // namespace pv
