#include "import/testing/pvk_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "import/legacy/pvk/pvk_decryption.h"
#include "import/legacy/windows_1252.h"

namespace pv::testing {

namespace {

void putU8(QByteArray& out, std::uint32_t v) { out.append(static_cast<char>(v & 0xFF)); }
void putU16(QByteArray& out, std::uint32_t v) {
  putU8(out, v);
  putU8(out, v >> 8);
}
void putU32(QByteArray& out, std::uint32_t v) {
  putU16(out, v);
  putU16(out, v >> 16);
}
void setU32(QByteArray& out, qsizetype at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void setHash(QByteArray& out, qsizetype at, const PvkHash& hash) {
  std::memcpy(out.data() + at, hash.data(), hash.size());
}

void putText(QByteArray& out, const QString& text) {
  const QByteArray ansi = encodeWindows1252(text);
  const auto n = static_cast<std::uint32_t>(text.size());
  if (decodeWindows1252(ansi) == text) {
    const auto length = static_cast<std::uint32_t>(ansi.size());
    if (length < 0xFF) {
      putU8(out, length);
    } else if (length < 0xFFFE) {
      putU8(out, 0xFF);
      putU16(out, length);
    } else {
      putU8(out, 0xFF);
      putU16(out, 0xFFFF);
      putU32(out, length);
    }
    out += ansi;
    return;
  }
  putU8(out, 0xFF);
  putU16(out, 0xFFFE);
  if (n < 0xFF) {
    putU8(out, n);
  } else if (n < 0xFFFF) {
    putU8(out, 0xFF);
    putU16(out, n);
  } else {
    putU8(out, 0xFF);
    putU16(out, 0xFFFF);
    putU32(out, n);
  }
  for (const QChar c : text) putU16(out, c.unicode());
}

qint64 intOf(const PvkRecord& record, std::string_view name) {
  const PvkValue* v = record.find(name);
  if (v == nullptr) return 0;
  if (const auto* i = std::get_if<qint64>(v)) return *i;
  if (const auto* b = std::get_if<bool>(v)) return *b ? 1 : 0;
  if (const auto* d = std::get_if<PvkDate>(v)) {
    return 0xFF000000LL | (qint64{d->year} << 9) | (qint64{d->month} << 5) | d->day;
  }
  return 0;
}

std::span<const PvkField> entityFields(std::string_view entity, std::string_view variant) {
  return pvkEntities()[static_cast<std::size_t>(pvkEntityIndex(entity))].variant(variant)->fields;
}

const PvkRecord kEmpty;

void writeFields(QByteArray& out, std::span<const PvkField> fields, const PvkRecord& record) {
  for (const PvkField& field : fields) {
    const PvkValue* value = record.find(field.name);
    switch (field.type) {
      case PvkType::u8: putU8(out, static_cast<std::uint32_t>(intOf(record, field.name))); break;
      case PvkType::u16: putU16(out, static_cast<std::uint32_t>(intOf(record, field.name))); break;
      case PvkType::u32:
      case PvkType::id:
      case PvkType::i32:
      case PvkType::boolean:
      case PvkType::ctime:
      case PvkType::date32: putU32(out, static_cast<std::uint32_t>(intOf(record, field.name))); break;
      case PvkType::dbl: {
        const double* d = value ? std::get_if<double>(value) : nullptr;
        const double x = d ? *d : 0.0;
        char raw[8];
        std::memcpy(raw, &x, 8);
        out.append(raw, 8);
        break;
      }
      case PvkType::str: {
        const QString* text = value ? std::get_if<QString>(value) : nullptr;
        putText(out, text ? *text : QString());
        break;
      }
      case PvkType::guid: {
        const QString* text = value ? std::get_if<QString>(value) : nullptr;
        const QByteArray bytes = text ? QByteArray::fromHex(text->toLatin1()) : QByteArray();
        out += bytes.leftJustified(16, '\0', true);
        break;
      }
      case PvkType::list: {
        const auto* list = value ? std::get_if<PvkRecordList>(value) : nullptr;
        putU32(out, list ? static_cast<std::uint32_t>(list->size()) : 0);
        if (list) {
          for (const PvkRecord& sub : *list) writeFields(out, field.subFields, sub);
        }
        break;
      }
      case PvkType::idList: {
        const auto* ids = value ? std::get_if<PvkIdList>(value) : nullptr;
        putU32(out, ids ? static_cast<std::uint32_t>(ids->size()) : 0);
        if (ids) {
          for (const qint64 id : *ids) putU32(out, static_cast<std::uint32_t>(id));
        }
        break;
      }
      case PvkType::each: {
        if (const auto* list = value ? std::get_if<PvkRecordList>(value) : nullptr) {
          for (const PvkRecord& sub : *list) writeFields(out, field.subFields, sub);
        }
        break;
      }
      case PvkType::extIfInvestment: {
        if (intOf(record, "extType") != 1) break;
        const auto* box = value ? std::get_if<PvkRecordBox>(value) : nullptr;
        writeFields(out, pvkInvestmentExtensionFields(), box && *box ? **box : kEmpty);
        break;
      }
      case PvkType::txnBase:
      case PvkType::txnPass: {
        const auto* box = record.get<PvkRecordBox>("txn");
        const PvkRecord& txn = box && *box ? **box : kEmpty;
        if (field.type == PvkType::txnBase) {
          writeFields(out, entityFields("Transaction", "base"), txn);
        } else {
          for (const std::string_view variant : field.variants) writeFields(out, entityFields("Transaction", variant), txn);
        }
        break;
      }
    }
  }
}

QByteArray deflated(const QByteArray& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
                static_cast<uLong>(plain.size()), 6) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

}  // namespace

PvkHash pvkSecretHash(const PvkHash& salt, const QString& text) {
  const SecretBytes squeezed = utf16LeOfAnsi(text);
  QByteArray input(reinterpret_cast<const char*>(salt.data()), qsizetype(salt.size()));
  input += squeezed.view();
  return sha256Of(input);
}

QByteArray framePvk(QByteArrayView content, std::uint32_t fileTag) {
  QByteArray out;
  constexpr qsizetype kContent = kPvkFrameSize - kPvkFrameHeaderSize;
  for (qsizetype at = 0, index = 0; at < content.size(); at += kContent, ++index) {
    out.append(reinterpret_cast<const char*>(kPvkMagic), sizeof kPvkMagic);
    putU32(out, static_cast<std::uint32_t>(index));
    putU32(out, fileTag);
    out.append(content.sliced(at, std::min(kContent, content.size() - at)));
  }
  return out;
}

QByteArray writePvkFile(const PvkFileRecipe& recipe) {
  QByteArray plain = recipe.store;
  if (recipe.compress) {
    QByteArray packed = deflated(plain);
    if (packed.size() < plain.size()) plain = std::move(packed);
  }
  PvkHeader header;
  header.typeAndFlags = static_cast<std::uint32_t>(recipe.type) | recipe.extraFlags |
                        (recipe.password ? PvkHeader::kPasswordBit : 0u) |
                        (recipe.computerName ? PvkHeader::kHostBit : 0u);
  header.seed = recipe.seed;
  const SecretBytes hex = recipe.password ? passwordHex(*recipe.password) : SecretBytes();
  std::optional<QStringView> passwordPart;
  if (recipe.password) passwordPart = recipe.keyUsesPasswordHex ? textOf(hex) : QStringView(*recipe.password);
  const std::optional<QStringView> host =
      recipe.computerName ? std::optional<QStringView>(*recipe.computerName) : std::nullopt;
  const SecretBytes keyString = pvkKeyString(header, host, passwordPart, recipe.keyPrefix);
  const SecretBytes key = derivePvkKey(recipe.seed, textOf(keyString));
  QByteArray reversed = plain;
  std::reverse(reversed.begin(), reversed.end());
  const QByteArray payload = aesCtrBrackel(key, recipe.seed, reversed);

  QByteArray content(kPvkHeaderSize, '\0');
  setU32(content, 0, kPvkHeaderSize);
  setU32(content, 4, static_cast<std::uint32_t>(payload.size()));
  setU32(content, 8, header.typeAndFlags);
  setU32(content, 12, recipe.plainLength.value_or(static_cast<std::uint32_t>(recipe.store.size())));
  setU32(content, 24, recipe.saveCount);
  setHash(content, 32, recipe.seed);
  setHash(content, 64, sha256Of(plain));
  if (recipe.payloadHash) setHash(content, 96, sha256Of(payload));
  setHash(content, 864, recipe.salt);
  if (recipe.password && recipe.passwordHash != PvkPasswordHash::none) {
    const QString hashed = recipe.passwordHash == PvkPasswordHash::ofHex ? textOf(hex).toString() : *recipe.password;
    setHash(content, 896, pvkSecretHash(recipe.salt, hashed));
  }
  if (recipe.computerName && recipe.hostHash) setHash(content, 928, pvkSecretHash(recipe.salt, *recipe.computerName));
  content += payload;
  content += recipe.trailing;
  // The smallest file has two frames.
  if (content.size() < 2 * (kPvkFrameSize - kPvkFrameHeaderSize)) {
    content.append(QByteArray(2 * (kPvkFrameSize - kPvkFrameHeaderSize) - content.size(), '\0'));
  }
  return framePvk(content, recipe.fileTag);
}

QByteArray writePvkStore(const PvkStoreDocument& document, int entries, PvkPvoLayout layout) {
  QByteArray out;
  for (const PvkEntry& entry : pvkEntries()) {
    if (entry.number > entries) break;
    for (const PvkStep& step : entry.steps) {
      switch (step.kind) {
        case PvkStepKind::collection: {
          const PvkCollection& collection = document.collection(step.name);
          if (step.variant == "base") putU32(out, static_cast<std::uint32_t>(collection.size()));
          for (const auto& [id, record] : collection) writeFields(out, entityFields(step.name, step.variant), record);
          break;
        }
        case PvkStepKind::single: {
          const PvkRecord* block = document.single(step.name);
          writeFields(out, pvkSingleFields(step.name, layout), block ? *block : kEmpty);
          break;
        }
        case PvkStepKind::uid:
        case PvkStepKind::versionUid:
          for (const auto& [id, record] : document.collection(step.name)) {
            writeFields(out, step.kind == PvkStepKind::uid ? pvkUidFields() : pvkVersionUidFields(), record);
          }
          break;
        case PvkStepKind::rates:
          if (step.variant == "base") putU32(out, static_cast<std::uint32_t>(document.rates.size()));
          for (const PvkRecord& rate : document.rates) writeFields(out, pvkRateFields(step.variant), rate);
          break;
      }
    }
  }
  return out;
}

}  // namespace pv::testing
