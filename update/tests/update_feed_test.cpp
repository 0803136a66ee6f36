#include <gtest/gtest.h>

#include <QTimeZone>

#include "update/feed/signed_feed_update_framework.h"
#include "update/feed/update_feed.h"
#include "update/testing/signed_feed_server.h"

namespace pv {
namespace {

using testing::feedItem;
using testing::feedOf;

const QByteArray kSignature = QByteArray(64, 'x').toBase64();

TEST(UpdateFeed, ReadsItemsWithTheirPackages) {
  const std::optional<UpdateFeed> feed = readUpdateFeed(
      feedOf(feedItem(QStringLiteral("1.2.0"), QStringLiteral("https://example.org/p_1.2.0.deb"), 42, kSignature) +
             "<item><title>News only</title></item>" +
             feedItem(QStringLiteral("1.10"), QStringLiteral("https://example.org/p_1.10.deb"), 7, kSignature,
                      QStringLiteral("Wed, 02 Dec 2026 10:00:00 +0100"))));
  ASSERT_TRUE(feed);
  ASSERT_EQ(feed->items.size(), 2);
  EXPECT_EQ(feed->items[0].version, QStringLiteral("1.2.0"));
  EXPECT_EQ(feed->items[0].displayVersion, QStringLiteral("1.2.0 (test)"));
  EXPECT_EQ(feed->items[0].packageUrl, QUrl(QStringLiteral("https://example.org/p_1.2.0.deb")));
  EXPECT_EQ(feed->items[0].packageLength, 42);
  EXPECT_EQ(feed->items[0].packageSignature, QByteArray(64, 'x'));
  // Every item's date, the one without a package too.
  ASSERT_EQ(feed->itemDates.size(), 3);
  EXPECT_FALSE(feed->itemDates[1].isValid());
  EXPECT_EQ(feed->itemDates[2].toUTC(), QDateTime(QDate(2026, 12, 2), QTime(9, 0), QTimeZone::utc()));
  EXPECT_EQ(newestItemAfter(*feed, QStringLiteral("1.2"))->version, QStringLiteral("1.10"));
  EXPECT_EQ(newestItemAfter(*feed, QStringLiteral("1.9.9"))->version, QStringLiteral("1.10"));
  EXPECT_FALSE(newestItemAfter(*feed, QStringLiteral("1.10.0")));
}

TEST(UpdateFeed, RefusesTheWholeFeedWhenAnyOfItDoesNotRead) {
  const QByteArray good = feedItem(QStringLiteral("2.0"), QStringLiteral("https://e.org/p.deb"), 1, kSignature);
  const struct {
    const char* name;
    QByteArray xml;
  } cases[] = {
      {"empty", ""},
      {"not well-formed", feedOf(good).chopped(8)},
      {"another root", "<feed><channel/></feed>"},
      {"a DTD", "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"b\">]><rss><channel/></rss>"},
      {"an undeclared entity", feedOf("<item><title>&a;</title></item>")},
      {"a bad version", feedOf(feedItem(QStringLiteral("2.x"), QStringLiteral("https://e.org/p.deb"), 1, kSignature))},
      {"a bad date", feedOf(feedItem(QStringLiteral("2.0"), QStringLiteral("https://e.org/p.deb"), 1, kSignature,
                                     QStringLiteral("yesterday")))},
      {"no length", feedOf(feedItem(QStringLiteral("2.0"), QStringLiteral("https://e.org/p.deb"), 0, kSignature))},
      {"a relative package", feedOf(feedItem(QStringLiteral("2.0"), QStringLiteral("p.deb"), 1, kSignature))},
      {"a short signature", feedOf(feedItem(QStringLiteral("2.0"), QStringLiteral("https://e.org/p.deb"), 1,
                                            QByteArray(63, 'x').toBase64()))},
      {"two roots", feedOf(good) + "<rss/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(readUpdateFeed(c.xml));
  }
  EXPECT_FALSE(readUpdateFeed(feedOf(QByteArray(kMaxUpdateFeedBytes, ' '))));
}

TEST(UpdateFeed, SignatureEnvelopeAndKeyDecodeOnlyWhole) {
  EXPECT_EQ(detachedSignatureOf(" \n" + kSignature + "\r\n"), QByteArray(64, 'x'));
  EXPECT_FALSE(detachedSignatureOf(""));
  EXPECT_FALSE(detachedSignatureOf(QByteArray(65, 'x').toBase64()));
  EXPECT_FALSE(detachedSignatureOf(kSignature.chopped(2) + "!!"));
  EXPECT_FALSE(detachedSignatureOf(QByteArray(64, 'x')));
  EXPECT_EQ(publicKeyOf(QString::fromLatin1(QByteArray(32, 'k').toBase64())), QByteArray(32, 'k'));
  EXPECT_FALSE(publicKeyOf(QString()));
  EXPECT_FALSE(publicKeyOf(QString::fromLatin1(QByteArray(33, 'k').toBase64())));

  const testing::ReleaseKey key;
  const QByteArray publicKey = *publicKeyOf(key.publicBase64());
  const QByteArray signature = *detachedSignatureOf(key.sign("feed"));
  EXPECT_TRUE(signatureHolds("feed", signature, publicKey));
  EXPECT_FALSE(signatureHolds("feed ", signature, publicKey));
  EXPECT_FALSE(signatureHolds("feed", signature, *publicKeyOf(testing::ReleaseKey().publicBase64())));
}

TEST(UpdateFeed, ComparesDottedVersions) {
  const struct {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"1.2", "1.2.0", 0},        {"1.10", "1.9", 1},      {"0.1.0", "0.2", -1},        {"2", "10", -1},
      {"1.a", "1", std::nullopt}, {"", "1", std::nullopt}, {"1..2", "1", std::nullopt}, {"-1", "1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
  }
}

TEST(UpdateFeed, StagedNamesComeFromTheVersionAndAKnownPackageKind) {
  UpdateFeedItem item;
  item.version = QStringLiteral("1.2.0");
  const struct {
    const char* url;
    std::optional<QString> name;
  } cases[] = {
      {"https://e.org/a/p_1.2.0_amd64.deb", QStringLiteral("pennyvane-loftdesk-1.2.0.deb")},
      {"https://e.org/p.RPM?x=1", QStringLiteral("pennyvane-loftdesk-1.2.0.rpm")},
      {"https://e.org/p.sh", std::nullopt},
      {"https://e.org/.deb", std::nullopt},
      {"https://e.org/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    item.packageUrl = QUrl(QString::fromLatin1(c.url));
    EXPECT_EQ(stagedPackageName(item), c.name);
  }
}

}  // namespace
}  // namespace pv
