// Incoming rows of the two fixed-uid records: any bytes as a JSON row, read
// by the document uid key row parser and by the base currency checks. The
// parser gives 32 bytes or none, and a parsed key written back as a row
// parses the same; the checks give a choice within its rules or
// FixedRecordMalformed naming one of "code", "name" and "decimals", never
// another failure. fuzz_support.h's header is not used.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "cloud/keys/codec/document_uid_key_record.h"
#include "cloud/sync/fixed_uid_records.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

void checkUidKeyRow(const pv::OrderedJson& row, const QString& shown) {
  const std::optional<QByteArray> key = pv::parseDocumentUidKeyRow(row);
  if (!key) return;
  check(key->size() == 32, "a key of another length", shown);
  check(pv::parseDocumentUidKeyRow(pv::documentUidKeyRow(*key)) == key, "a key that does not read back", shown);
}

void checkBaseCurrencyRow(const pv::OrderedJson& row, const QString& shown) {
  try {
    const pv::BaseCurrencyChoiceRow choice = pv::checkBaseCurrencyRow(row);
    check(!choice.code.isEmpty() && choice.code.size() <= 8, "a code out of its length", shown);
    check(choice.decimals >= 0 && choice.decimals <= 4, "decimals out of range", shown);
  } catch (const pv::FixedRecordMalformed& malformed) {
    const std::string& member = malformed.member();
    check(member == "code" || member == "name" || member == "decimals", "another member named", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    const pv::OrderedJson row = pv::parseOrderedJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (row.is_discarded()) return;
    checkUidKeyRow(row, shown);
    checkBaseCurrencyRow(row, shown);
  });
  return 0;
}
