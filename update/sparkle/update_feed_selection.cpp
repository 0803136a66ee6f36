#include "app/state/state_container.h"
#include "update/sparkle/update_feed_selection.h"

namespace pv {
namespace {

constexpr int kKeySize = 32;

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

[[noreturn]] void fail(const QString& message) { throw UpdateKeyFormatError(message.toStdString()); }

}  // namespace

QByteArray updatePublicKeyFromHex(const QString& text) {
  if (text.size() % 2 != 0) {
    fail(QStringLiteral("an Ed25519 public key is hex of an even length, got %1 characters").arg(text.size()));
  }
  QByteArray bytes;
  bytes.reserve(text.size() / 2);
  for (qsizetype i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text.at(i));
    if (high < 0) fail(QStringLiteral("an Ed25519 public key is hex digits only, but character %1 is not one").arg(i + 1));
    const int low = hexValue(text.at(i + 1));
    if (low < 0) fail(QStringLiteral("an Ed25519 public key is hex digits only, but character %1 is not one").arg(i + 2));
    bytes.append(static_cast<char>((high << 4) | low));
  }
  if (bytes.size() != kKeySize) {
    fail(QStringLiteral("an Ed25519 public key is %1 bytes, got %2").arg(kKeySize).arg(bytes.size()));
  }
  return bytes;
}

UpdateBuildSettings UpdateBuildSettings::ofBuild() {
  return UpdateBuildSettings{QStringLiteral(PV_UPDATE_HOST), QStringLiteral(PV_PRIMARY_UPDATE_KEY_HEX),
                             QStringLiteral(PV_STANDBY_UPDATE_KEY_HEX), QStringLiteral(PV_EXPECTED_UPDATE_KEY)};
}

UpdateFeedSelection UpdateFeedSelection::select(const UpdateBuildSettings& settings) {
  UpdateFeedSelection selection;
  selection.host_ = settings.host;
  selection.primary_ = updatePublicKeyFromHex(settings.primaryKeyHex);
  selection.standby_ = updatePublicKeyFromHex(settings.standbyKeyHex);
  return selection;
}

QString sparkleFeedUrl(const UpdateBuildSettings& settings) {
  const UpdateFeedSelection selection = UpdateFeedSelection::select(settings);
  return QStringLiteral("https://") + selection.host() + QStringLiteral("/loftdesk/") + QStringLiteral("stable") +
         QStringLiteral("/linux/appcast.xml");
}

const ComputedProvider<UpdateBuildSettings> updateBuildSettingsProvider(
    QStringLiteral("updateBuildSettingsProvider"), [](Ref&) { return UpdateBuildSettings::ofBuild(); });

}  // namespace pv
