#include "update/feed/update_feed.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <sodium.h>

namespace pv {
namespace {

constexpr int kMaxVersionParts = 8;
constexpr int kMaxVersionPartDigits = 9;

std::optional<QByteArray> base64Bytes(QByteArrayView text, qsizetype size) {
  const QByteArray trimmed = text.trimmed().toByteArray();
  if (trimmed.isEmpty()) return std::nullopt;
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(trimmed, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != size) return std::nullopt;
  return decoded.decoded;
}

std::optional<QList<qint64>> versionParts(const QString& version) {
  const QStringList parts = version.split(u'.');
  if (parts.size() > kMaxVersionParts) return std::nullopt;
  QList<qint64> numbers;
  for (const QString& part : parts) {
    if (part.isEmpty() || part.size() > kMaxVersionPartDigits) return std::nullopt;
    for (const QChar c : part) {
      if (c < u'0' || c > u'9') return std::nullopt;
    }
    numbers << part.toLongLong();
  }
  return numbers;
}

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// One item's children; false when any of them does not read.
bool readItem(QXmlStreamReader& reader, UpdateFeed& feed) {
  const QString ns = QString::fromLatin1(kUpdateFeedNamespace);
  UpdateFeedItem item;
  bool hasPackage = false;
  bool hasDate = false;
  while (reader.readNextStartElement()) {
    const QStringView name = reader.name();
    if (reader.namespaceUri().isEmpty() && name == u"pubDate") {
      item.date = QDateTime::fromString(reader.readElementText().trimmed(), Qt::RFC2822Date);
      if (!item.date.isValid()) return false;
      hasDate = true;
    } else if (reader.namespaceUri() == ns && name == u"version") {
      item.version = reader.readElementText().trimmed();
    } else if (reader.namespaceUri() == ns && name == u"shortVersionString") {
      item.displayVersion = reader.readElementText().trimmed();
    } else if (reader.namespaceUri().isEmpty() && name == u"enclosure") {
      if (hasPackage) return false;
      const QXmlStreamAttributes attributes = reader.attributes();
      item.packageUrl = QUrl(attributes.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
      bool lengthRead = false;
      item.packageLength = attributes.value(QStringLiteral("length")).toLongLong(&lengthRead);
      const std::optional<QByteArray> signature =
          detachedSignatureOf(attributes.value(ns, QStringLiteral("edSignature")).toLatin1());
      if (!item.packageUrl.isValid() || item.packageUrl.isRelative() || !lengthRead || item.packageLength <= 0 ||
          !signature) {
        return false;
      }
      item.packageSignature = *signature;
      hasPackage = true;
      reader.skipCurrentElement();
    } else {
      reader.skipCurrentElement();
    }
    if (reader.hasError()) return false;
  }
  if (reader.hasError()) return false;
  feed.itemDates << (hasDate ? item.date : QDateTime());
  if (!hasPackage) return true;
  if (!versionParts(item.version)) return false;
  if (item.displayVersion.isEmpty()) item.displayVersion = item.version;
  feed.items << item;
  return true;
}

}  // namespace

std::optional<QByteArray> detachedSignatureOf(const QByteArray& envelope) {
  if (envelope.size() > kMaxSignatureEnvelopeBytes) return std::nullopt;
  return base64Bytes(envelope, kEd25519SignatureBytes);
}

std::optional<QByteArray> publicKeyOf(const QString& base64) {
  if (base64.size() > kMaxSignatureEnvelopeBytes) return std::nullopt;
  return base64Bytes(base64.toLatin1(), kEd25519PublicKeyBytes);
}

bool signatureHolds(const QByteArray& message, const QByteArray& signature, const QByteArray& key) {
  if (signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES || !sodiumReady()) {
    return false;
  }
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     static_cast<unsigned long long>(message.size()),
                                     reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

std::optional<UpdateFeed> readUpdateFeed(const QByteArray& xml) {
  if (xml.size() > kMaxUpdateFeedBytes) return std::nullopt;
  QXmlStreamReader reader(xml);
  UpdateFeed feed;
  bool inRoot = false;
  bool inChannel = false;
  bool sawRoot = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return std::nullopt;
    if (token == QXmlStreamReader::StartElement) {
      const bool plain = reader.namespaceUri().isEmpty();
      if (!inRoot) {
        if (sawRoot || !plain || reader.name() != u"rss") return std::nullopt;
        inRoot = sawRoot = true;
      } else if (!inChannel && plain && reader.name() == u"channel") {
        inChannel = true;
      } else if (inChannel && plain && reader.name() == u"item") {
        if (!readItem(reader, feed)) return std::nullopt;
      } else {
        reader.skipCurrentElement();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (inChannel && reader.name() == u"channel") {
        inChannel = false;
      } else if (inRoot && reader.name() == u"rss") {
        inRoot = false;
      }
    }
  }
  if (reader.hasError() || !sawRoot) return std::nullopt;
  return feed;
}

std::optional<int> compareVersions(const QString& a, const QString& b) {
  const std::optional<QList<qint64>> left = versionParts(a);
  const std::optional<QList<qint64>> right = versionParts(b);
  if (!left || !right) return std::nullopt;
  for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
    const qint64 x = i < left->size() ? left->at(i) : 0;
    const qint64 y = i < right->size() ? right->at(i) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::optional<UpdateFeedItem> newestItemAfter(const UpdateFeed& feed, const QString& running) {
  std::optional<UpdateFeedItem> newest;
  for (const UpdateFeedItem& item : feed.items) {
    const std::optional<int> againstRunning = compareVersions(item.version, running);
    if (!againstRunning || *againstRunning <= 0) continue;
    if (!newest || compareVersions(item.version, newest->version).value_or(0) > 0) newest = item;
  }
  return newest;
}

}  // namespace pv
