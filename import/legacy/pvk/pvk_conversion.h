// The walked object store turned into the JSON-shaped map of the legacy
// export, repaired on the way, and read into a LegacyDocument; and the
// whole legacy data file reader. Pure functions; safe on any thread.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <string>

#include "core/json_text.h"
#include "import/legacy/legacy_document.h"
#include "import/legacy/pvk/pvk_decryption.h"
#include "import/legacy/pvk/pvk_file.h"
#include "import/legacy/pvk/pvk_store.h"

namespace pv {

struct PvkReadReport {
  int entriesRead = 0;
  std::optional<int> endedAt;
  PvkPvoLayout layout = PvkPvoLayout::current;
  int windows1252Texts = 0;
  std::vector<qint64> currencyIdsToConfirm;  // ascending
  int placeholderDates = 0;
  QString keyPrefix;  // the key prefix that opened the file

  [[nodiscard]] QString toString() const;
};

struct PvkRead {
  LegacyDocument document;
  PvkReadReport report;
};

// Throws PvkException, PvkStoreException or LegacyFormatError.
[[nodiscard]] PvkRead readLegacyPvk(QByteArrayView fileBytes, const PvkSecrets& secrets,
                                    QStringView keyPrefix = legacyKeyPrefix());
[[nodiscard]] PvkRead convertPvkStore(QByteArrayView store);
// Repairs the walk's records in place before building the map.
[[nodiscard]] PvkRead convertPvkWalk(PvkStoreWalk walk);

// The text of printf's %.16g in the C locale, whatever the process locale.
[[nodiscard]] std::string formatG16(double x);
// The number formatG16's text denotes read as JSON: an integer when it has
// neither "." nor "e".
[[nodiscard]] OrderedJson pvkDoubleToJson(double x);
// 32 hexadecimal digits (byte 0 first) in the registry form of a GUID; the
// text unchanged when it is not 32 hexadecimal digits.
[[nodiscard]] QString pvkGuidText(const QString& hex);

}  // namespace pv
