#include <gtest/gtest.h>

#include <QLocale>

#include <stdexcept>

#include "core/tests/test_application.h"
#include "app/preferences/system_region.h"

namespace pv {
namespace {

QString nameOf(const std::optional<Locale>& locale) { return locale ? locale->name() : QStringLiteral("none"); }

// The reads finish from the event loop.
template <class T>
QFuture<T> whenSettled(QFuture<T> future) {
  EXPECT_TRUE(testsupport::spinUntil([&] { return future.isFinished(); }));
  return future;
}

TEST(LocaleFromName, ReadsLanguageRegionAndOverride) {
  const struct {
    const char* name;
    const char* locale;
  } cases[] = {
      {"de_CH.UTF-8", "de_CH"},       {"en_US@rg=gbzzzz", "en_GB"},   {"en_US@rg=zzzzzz", "en_US"},
      {"fr", "none"},                 {"C", "none"},                  {"", "none"},
      {"pt-br", "pt_BR"},             {"de_CH.UTF-8@rg=frzzzz", "de_FR"}, {"en_US@euro;rg=ITzzzz", "en_IT"},
      {"english_US", "none"},         {"en_USA", "none"},             {"zh_Hant_TW", "zh_TW"},
      {"C.UTF-8", "none"},            {"fr@rg=chzzzz", "fr_CH"},      {"ksh_DE", "ksh_DE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nameOf(localeFromName(QString::fromLatin1(c.name))), QString::fromLatin1(c.locale)) << c.name;
  }
}

TEST(LocaleCodes, UseTheCurrentForms) {
  EXPECT_EQ((Locale{QStringLiteral("iw"), QStringLiteral("dd")}).name(), QStringLiteral("he_DE"));
  EXPECT_EQ((Locale{QStringLiteral("en"), QStringLiteral("ZR")}).countryCode(), QStringLiteral("CD"));
  EXPECT_EQ(nameOf(regionOfLocale(QLocale(QStringLiteral("de_DE")))), QStringLiteral("de_DE"));
  EXPECT_EQ(nameOf(regionOfLocale(QLocale::c())), QStringLiteral("none"));
}

class FakeChannel final : public RegionChannel {
 public:
  explicit FakeChannel(QFuture<QVariantMap> reply) : reply_(std::move(reply)) {}
  QFuture<QVariantMap> currentLocale() override { return reply_; }

 private:
  QFuture<QVariantMap> reply_;
};

template <class E>
QFuture<QVariantMap> failedRead() {
  return QtFuture::makeExceptionalFuture<QVariantMap>(std::make_exception_ptr(E("host")));
}

TEST(SystemRegion, TakesTheHostReplyElseTheLocaleName) {
  testsupport::ensureApplication();
  const QString platform = QStringLiteral("fr_FR.UTF-8");
  const auto reply = [](QVariantMap members) { return QtFuture::makeReadyFuture(std::move(members)); };
  const struct {
    const char* what;
    QFuture<QVariantMap> reply;
    const char* region;
  } cases[] = {
      {"host region", reply({{"language", "de"}, {"region", "AT"}}), "de_AT"},
      {"empty language", reply({{"language", ""}, {"region", "IT"}}), "en_IT"},
      {"no language", reply({{"region", "IT"}}), "en_IT"},
      {"no region", reply({{"language", "de"}}), "fr_FR"},
      {"empty region", reply({{"language", "de"}, {"region", ""}}), "fr_FR"},
      {"no handler", failedRead<RegionChannelMissing>(), "fr_FR"},
      {"platform error", failedRead<RegionChannelPlatformError>(), "fr_FR"},
  };
  for (const auto& c : cases) {
    FakeChannel channel(c.reply);
    EXPECT_EQ(nameOf(whenSettled(readSystemRegion(&channel, platform)).result()), QString::fromLatin1(c.region))
        << c.what;
  }
  EXPECT_EQ(nameOf(whenSettled(readSystemRegion(nullptr, platform)).result()), QStringLiteral("fr_FR"));
  EXPECT_EQ(nameOf(whenSettled(readSystemRegion(nullptr, QStringLiteral("C"))).result()), QStringLiteral("none"));
}

TEST(SystemRegion, AnotherHostFailureGivesNoNumberRegion) {
  testsupport::ensureApplication();
  FakeChannel broken(failedRead<std::runtime_error>());
  EXPECT_THROW((void)whenSettled(readSystemRegion(&broken, QStringLiteral("fr_FR"))).result(), std::runtime_error);
  EXPECT_EQ(whenSettled(readSystemNumberRegion(&broken, QStringLiteral("fr_FR"))).result(), std::nullopt);
  EXPECT_FALSE(whenSettled(systemNumberRegionWasRead(&broken, QStringLiteral("fr_FR"))).result());
  EXPECT_TRUE(whenSettled(systemNumberRegionWasRead(nullptr, QStringLiteral("fr_FR"))).result());
  EXPECT_FALSE(whenSettled(systemNumberRegionWasRead(nullptr, QStringLiteral("fr"))).result());
}

}  // namespace
}  // namespace pv
