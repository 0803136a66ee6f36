// Test-only writers of the legacy data file and of its object store, for the
// tests of the import and its screens and for the benchmark. The store
// writer follows the same schema as the reader, so tests that must catch a
// mistake both share use hand-written bytes instead.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

#include "import/legacy/pvk/pvk_file.h"
#include "import/legacy/pvk/pvk_store.h"

namespace pv::testing {

// The key prefix the tests' files are written with.
inline constexpr char16_t kTestKeyPrefix[] = u"417";

enum class PvkPasswordHash { none, ofHex, asTyped };

struct PvkFileRecipe {
  QByteArray store;  // the plain object store
  QString keyPrefix = QString::fromUtf16(kTestKeyPrefix);
  std::optional<QString> password;                     // sets the password bit
  PvkPasswordHash passwordHash = PvkPasswordHash::ofHex;
  bool keyUsesPasswordHex = true;                      // else the password as typed
  std::optional<QString> computerName;                 // sets the computer-name bit; the form in the key
  bool hostHash = true;
  bool compress = true;                                // deflated when that is smaller
  bool payloadHash = true;
  std::uint32_t extraFlags = 0;                        // other bits of typeAndFlags
  int type = 2;
  std::uint32_t fileTag = 0x5EEDF00D;
  std::uint32_t saveCount = 3;
  PvkHash seed{};                                      // all zero: a fixed test seed
  PvkHash salt{};
  std::optional<std::uint32_t> plainLength;            // else the store's length
  QByteArray trailing;                                 // after the payload, inside the frames
};

// The file bytes, framed.
[[nodiscard]] QByteArray writePvkFile(const PvkFileRecipe& recipe);
// Unframed content (header and payload) cut into 512-byte frames.
[[nodiscard]] QByteArray framePvk(QByteArrayView content, std::uint32_t fileTag = 0x5EEDF00D);
// The salted hash the header stores for a secret.
[[nodiscard]] PvkHash pvkSecretHash(const PvkHash& salt, const QString& text);

// The store bytes of entries 1 to `entries` for the document's records;
// a field a record lacks is written as zero or empty.
[[nodiscard]] QByteArray writePvkStore(const PvkStoreDocument& document, int entries,
                                       PvkPvoLayout layout = PvkPvoLayout::current);

}  // namespace pv::testing
