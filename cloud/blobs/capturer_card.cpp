#include "cloud/blobs/capturer_card.h"

#include <QSet>
#include <QStringList>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/enrollment/device_fingerprint.h"

namespace pv {

namespace {

CapturerCardListed listedCard(const CapturerListVerified& verified, const QList<SpkGrantEntry>& grants,
                              const Sodium& sodium) {
  QList<std::pair<SpkGrantEntry, QString>> captureGrants;
  for (const SpkGrantEntry& entry : grants) {
    if (entry.grant.grantType != SpkGrantType::capturer) continue;
    captureGrants.append({entry, captureDeviceIdFromPubKey(sodium, entry.grant.granteeDevicePubKey)});
  }
  CapturerCardListed card;
  QSet<QString> listedSlots;
  for (const SpkEscrowGrantee& grantee : verified.grantees) {
    ListedCapturer capturer{.grantee = grantee,
                            .captureDeviceId = captureDeviceIdFromPubKey(sodium, grantee.granteeDevicePubKey),
                            .keyWords = capturerKeyWords(sodium, grantee.granteeDevicePubKey),
                            .liveGrant = std::nullopt,
                            .revoked = false};
    listedSlots.insert(spkSlotKey(grantee.granteeUid, capturer.captureDeviceId));
    bool anyEntry = false;
    for (const auto& [entry, derivedId] : captureGrants) {
      if (entry.granteeUid != grantee.granteeUid || derivedId != capturer.captureDeviceId) continue;
      anyEntry = true;
      if (!capturer.liveGrant && !entry.grant.revokedAtMillis) capturer.liveGrant = entry;
    }
    capturer.revoked = anyEntry && !capturer.liveGrant;
    card.listed.append(std::move(capturer));
  }
  for (const auto& [entry, derivedId] : captureGrants) {
    if (entry.grant.revokedAtMillis) continue;
    if (listedSlots.contains(spkSlotKey(entry.granteeUid, derivedId))) continue;
    card.unlisted.append(UnlistedCapturer{.entry = entry, .captureDeviceId = derivedId});
  }
  return card;
}

QString quotedIsolated(const QString& name) {
  return QStringLiteral("\u201C") + isolateName(name) + QStringLiteral("\u201D");
}

}  // namespace

CapturerCard buildCapturerCard(const CapturerListRead& read, const QList<SpkGrantEntry>& grants,
                               const Sodium& sodium) {
  if (const auto* verified = std::get_if<CapturerListVerified>(&read)) return listedCard(*verified, grants, sodium);
  if (const auto* diagnosed = std::get_if<CapturerListDiagnosed>(&read)) {
    return CapturerCardDiagnosed{diagnosed->diagnosis};
  }
  if (const auto* unavailable = std::get_if<CapturerListUnavailable>(&read)) {
    return CapturerCardUnavailable{unavailable->result};
  }
  return CapturerCardUncheckable{};
}

QString capturerKeyWords(const Sodium& sodium, QByteArrayView devicePubKey) {
  const QStringList words =
      deviceKeyFingerprint(sodium, devicePubKey, FingerprintContext::capturer).split(QLatin1Char(' '));
  return words.mid(0, 4).join(QLatin1Char(' '));
}

QString isolateName(const QString& name) { return QStringLiteral("\u2068") + name + QStringLiteral("\u2069"); }

QString nameStepWordsLine(const QString& words) {
  return QStringLiteral("This device's words: ") + words + QStringLiteral(" \u2026");
}

QString nameStepBodyWithSuggestion(const QString& suggested) {
  return QStringLiteral("This is the name you'll see for this device. The device suggested ") +
         quotedIsolated(suggested) + QStringLiteral(".");
}

QString nameStepTakenRefusal(const QString& chosen) {
  return QStringLiteral("Another capture device on this document is already called ") + quotedIsolated(chosen) +
         QStringLiteral(". Choose a different name.");
}

QString capturerRowAccountLine(const QString& account) {
  return QStringLiteral("Account (as reported): ") + isolateName(account);
}

QString capturerRowWordsLine(const QString& words) {
  return QStringLiteral("Words: ") + words + QStringLiteral(" \u2026");
}

}  // namespace pv
