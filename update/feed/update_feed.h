// The signed update feed: an RSS document whose items name a version and a
// package, each package with its length and its detached Ed25519 signature.
//   <rss version="2.0" xmlns:pv="urn:pennyvane:update"><channel>
//     <item><pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>
//       <pv:version>1.2.0</pv:version>
//       <pv:shortVersionString>1.2</pv:shortVersionString>
//       <enclosure url="https://…/pennyvane-loftdesk_1.2.0_amd64.deb"
//                  length="123456" pv:edSignature="BASE64"/></item>
//   </channel></rss>
// The feed itself is signed apart: its address with ".sig" holds the
// signature of its bytes in Base64. Pure functions, any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace pv {

inline constexpr const char* kUpdateFeedNamespace = "urn:pennyvane:update";
inline constexpr qint64 kMaxUpdateFeedBytes = 1024 * 1024;
inline constexpr qint64 kMaxSignatureEnvelopeBytes = 1024;
inline constexpr int kEd25519PublicKeyBytes = 32;
inline constexpr int kEd25519SignatureBytes = 64;

struct UpdateFeedItem {
  QString version;         // dotted numbers, compared with the running version
  QString displayVersion;  // the version where the item gives none
  QDateTime date;          // invalid when the item has none
  QUrl packageUrl;
  qint64 packageLength = 0;
  QByteArray packageSignature;  // 64 bytes

  friend bool operator==(const UpdateFeedItem&, const UpdateFeedItem&) = default;
};

struct UpdateFeed {
  // The items that offer a package, in the feed's order.
  QList<UpdateFeedItem> items;
  // Every item's date, invalid for one without.
  QList<QDateTime> itemDates;
};

// The 64 signature bytes of a signature in Base64 (white space around it
// allowed); none for anything else.
[[nodiscard]] std::optional<QByteArray> detachedSignatureOf(const QByteArray& envelope);
// The 32 key bytes of a public key in Base64; none for anything else.
[[nodiscard]] std::optional<QByteArray> publicKeyOf(const QString& base64);
// Whether `signature` is `key`'s Ed25519 signature of `message`.
[[nodiscard]] bool signatureHolds(const QByteArray& message, const QByteArray& signature, const QByteArray& key);

// The whole feed, or none when any of it does not read: not well-formed, a
// DTD, another root than rss, an item with an unreadable version, date or
// package.
[[nodiscard]] std::optional<UpdateFeed> readUpdateFeed(const QByteArray& xml);

// Below zero, zero or above zero as `a` is older than, the same as or newer
// than `b`; both dotted numbers, missing parts count as 0. None when either
// does not read.
[[nodiscard]] std::optional<int> compareVersions(const QString& a, const QString& b);
// The newest item newer than `running`, none when there is none.
[[nodiscard]] std::optional<UpdateFeedItem> newestItemAfter(const UpdateFeed& feed, const QString& running);

}  // namespace pv
