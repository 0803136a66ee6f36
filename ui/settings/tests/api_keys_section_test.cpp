#include "app/state/state_container.h"
#include "ui/settings/currency/api_keys_section.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "market/api_keys_controller.h"
#include "ui/foundation/inputs/password_field.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/settings/tests/currency_fixture.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::spinUntil;

class ApiKeysSectionTest : public testsupport::CurrencyFixture {
 protected:
  std::unique_ptr<ApiKeysSection> open() {
    auto section = std::make_unique<ApiKeysSection>(*container_, u"/bin/true"_s);
    section->show();
    return section;
  }
  std::optional<QString> stored(ApiKeyField field) { return keychain->read(apiKeyItemName(field)).result(); }
  static void type(PasswordField& field, const QString& text) {
    field.setFocus();
    QTest::keyClicks(&field, text);
  }
};

TEST_F(ApiKeysSectionTest, EachEditGoesToTheKeychainAndComesBackMasked) {
  {
    const auto section = open();
    for (const ApiKeyField key : kApiKeyFields) EXPECT_TRUE(section->field(key).text().isEmpty());
    EXPECT_NE(section->findChild<QLabel*>(u"api-key-alpacaKeyId-hint"_s), nullptr);
    EXPECT_EQ(section->findChild<QLabel*>(u"api-key-alpacaSecret-hint"_s), nullptr);
    EXPECT_EQ(section->findChild<QLabel*>(u"api-key-tiingo-hint"_s)->text(), u"Free tier: ~50 calls/hour, 1,000/day"_s);
    EXPECT_EQ(section->field(ApiKeyField::finnhub).echoMode(), QLineEdit::Password);
    {
      const testsupport::ScopedAppTheme applied(ThemeChoice().light());
      testsupport::saveScreenshot(*section, u"settings_api_keys_empty"_s);
    }
    type(section->field(ApiKeyField::finnhub), u"dummy-key"_s);
    EXPECT_EQ(container_->read(apiKeysProvider).finnhub, u"dummy-key"_s);
    ASSERT_TRUE(spinUntil([&] { return stored(ApiKeyField::finnhub) == u"dummy-key"_s; }));
  }
  const auto reopened = open();
  EXPECT_EQ(reopened->field(ApiKeyField::finnhub).text(), u"dummy-key"_s);
  EXPECT_TRUE(reopened->field(ApiKeyField::finnhub).obscured());
  EXPECT_TRUE(reopened->field(ApiKeyField::polygon).text().isEmpty());

  // The eye shows its own field only.
  reopened->field(ApiKeyField::finnhub).toggle()->trigger();
  EXPECT_FALSE(reopened->field(ApiKeyField::finnhub).obscured());
  EXPECT_TRUE(reopened->field(ApiKeyField::polygon).obscured());

  // Cleared: the item goes.
  reopened->field(ApiKeyField::finnhub).selectAll();
  QTest::keyClick(&reopened->field(ApiKeyField::finnhub), Qt::Key_Backspace);
  ASSERT_TRUE(spinUntil([&] { return !stored(ApiKeyField::finnhub).has_value(); }));
  EXPECT_TRUE(container_->read(apiKeysProvider).finnhub.isEmpty());
}

TEST_F(ApiKeysSectionTest, KeysStoredBeforeTheSectionFillTheFieldsOnce) {
  keychain->write(apiKeyItemName(ApiKeyField::tiingo), u"dummy-tiingo"_s).waitForFinished();
  const auto section = open();
  ASSERT_TRUE(spinUntil([&] { return section->field(ApiKeyField::tiingo).text() == u"dummy-tiingo"_s; }));
  EXPECT_TRUE(section->field(ApiKeyField::eodhd).text().isEmpty());
}

TEST_F(ApiKeysSectionTest, ARefusedStoreSaysSoUnderItsFieldOnly) {
  const auto section = open();
  keychain->failWrites = true;
  type(section->field(ApiKeyField::eodhd), u"x"_s);
  QLabel& error = section->errorLine(ApiKeyField::eodhd);
  ASSERT_TRUE(spinUntil([&] { return error.isVisible(); }));
  EXPECT_EQ(error.text(), u"Could not store this key in the system keychain. Try again."_s);
  EXPECT_FALSE(section->errorLine(ApiKeyField::tiingo).isVisible());

  keychain->failWrites = false;
  type(section->field(ApiKeyField::eodhd), u"y"_s);
  ASSERT_TRUE(spinUntil([&] { return !error.isVisible(); }));
  EXPECT_EQ(stored(ApiKeyField::eodhd), u"xy"_s);
}

TEST_F(ApiKeysSectionTest, ASignUpLinkOpensItsPageThroughTheOpener) {
  // An opener that notes what it was given.
  QTemporaryDir folder;
  const QString opener = folder.filePath(u"opener"_s);
  const QString noted = folder.filePath(u"noted"_s);
  {
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n").arg(noted).toUtf8());
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  ApiKeysSection section(*container_, opener);
  auto* link = section.findChild<QLabel*>(u"api-key-alpacaSecret-link"_s);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->textFormat(), Qt::RichText);
  emit link->linkActivated(apiKeySignUpAddress(ApiKeyField::alpacaSecret));
  ASSERT_TRUE(spinUntil([&] { return QFile::exists(noted); }));
  QFile read(noted);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(read.readAll()), apiKeySignUpAddress(ApiKeyField::alpacaKeyId));
}

TEST(ApiKeySignUp, EveryServiceHasAnHttpsPageAndTheAlpacaPairSharesOne) {
  for (const ApiKeyField key : kApiKeyFields) {
    EXPECT_TRUE(apiKeySignUpAddress(key).startsWith(u"https://"_s)) << apiKeyItemName(key).toStdString();
    EXPECT_TRUE(mayLaunch(apiKeySignUpAddress(key)));
  }
  EXPECT_EQ(apiKeySignUpAddress(ApiKeyField::alpacaKeyId), apiKeySignUpAddress(ApiKeyField::alpacaSecret));
}

}  // namespace
}  // namespace pv
