// The legacy data file's payload turned into the plain object store: the
// secrets checked against the header's salted hashes, the key derived, the
// payload decrypted, reversed, checked and inflated. Pure functions; safe
// on any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

#include "core/crypto/secret_bytes.h"
#include "import/legacy/pvk/pvk_file.h"

namespace pv {

// The three-digit legacy key prefix this build was configured with (the
// CMake cache setting PV_LEGACY_KEY_PREFIX), tried first; empty when it was
// left unset, and then the prefix of each file is found by trying them.
[[nodiscard]] QStringView legacyKeyPrefix();

// Three decimal digits: 000 to 999.
inline constexpr int kLegacyKeyPrefixes = 1000;

struct PvkOpened {
  QByteArray store;   // exactly plainLength bytes
  QString keyPrefix;  // the prefix that opened it
};

// Opens the file with `keyPrefix` or, when that fails on a deflated payload,
// with the first other prefix that opens it. Throws PvkException.
[[nodiscard]] PvkOpened openPvk(QByteArrayView fileBytes, const PvkSecrets& secrets,
                                QStringView keyPrefix = legacyKeyPrefix());

// None when the header holds no password hash.
[[nodiscard]] std::optional<bool> passwordMatches(const PvkHeader& header, QStringView password);
// The form of the name that matches the header's computer-name hash; the
// name unchanged when the header has no such hash; none when no form matches.
[[nodiscard]] std::optional<QString> hostMatches(const PvkHeader& header, QStringView computerName);

// Texts below are held as UTF-16 code units in wiped memory; textOf views them.
[[nodiscard]] QStringView textOf(const SecretBytes& text);
[[nodiscard]] SecretBytes passwordHex(QStringView password);
[[nodiscard]] SecretBytes pvkKeyString(const PvkHeader& header, std::optional<QStringView> computerName,
                                       std::optional<QStringView> passwordPart, QStringView keyPrefix);
// Each character through Windows-1252 and back, as UTF-16LE bytes.
[[nodiscard]] SecretBytes utf16LeOfAnsi(QStringView text);
[[nodiscard]] SecretBytes derivePvkKey(const PvkHash& seed, QStringView keyString);
// AES-256 in counter mode with the counter in bytes 0 to 3 of the seed's
// first 16 bytes, little-endian, wrapping without carry.
[[nodiscard]] QByteArray aesCtrBrackel(const SecretBytes& key, const PvkHash& seed, QByteArrayView data);
// The same stream from its block `firstBlock` on, for data that starts there.
[[nodiscard]] QByteArray aesCtrBrackelFrom(const SecretBytes& key, const PvkHash& seed, QByteArrayView data,
                                           qsizetype firstBlock);
[[nodiscard]] PvkHash sha256Of(QByteArrayView bytes);

// Inflates a zlib stream (header checked, trailer not read) into one buffer
// of `capacity` bytes; writing past it, a bad header or a bad stream throws
// PvkException damaged. The result may be shorter than the capacity.
[[nodiscard]] QByteArray inflatePvkStore(QByteArrayView bytes, std::uint32_t capacity);

}  // namespace pv
