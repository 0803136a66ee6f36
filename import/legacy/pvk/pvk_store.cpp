#include "import/legacy/pvk/pvk_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "import/legacy/windows_1252.h"

namespace pv {

namespace {

std::string storeMessage(int entry, qint64 position, PvkStoreProblem problem) {
  const std::string e = std::to_string(entry);
  const std::string p = std::to_string(position);
  switch (problem) {
    case PvkStoreProblem::cutShort:
      return "The data in the Brackel file ends in the middle of entry " + e + " (at position " + p + ").";
    case PvkStoreProblem::trailingBytes:
      return "The data in the Brackel file has unexpected extra data after entry " + e + " (from position " + p + ").";
    case PvkStoreProblem::badString:
      return "A text in entry " + e + " of the Brackel file has an impossible length (at position " + p + ").";
    case PvkStoreProblem::badDate:
      return "A date in entry " + e + " of the Brackel file is not in the expected form (at position " + p + ").";
    case PvkStoreProblem::tooOld:
      return "The Brackel file was saved by a version too old to read (its data ends at entry " + e +
             ", before the dates this reader needs).";
  }
  return {};
}

// The store ended exactly where an entry begins: the walk stops there.
struct StoreEnded {};

class Reader {
 public:
  explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

  void startEntry(int number) {
    entry_ = number;
    entryStart_ = position_;
  }
  [[nodiscard]] int entry() const { return entry_; }
  [[nodiscard]] qint64 position() const { return position_; }
  [[nodiscard]] int windows1252Texts() const { return windows1252Texts_; }

  void need(qint64 n) {
    if (bytes_.size() - position_ >= n) return;
    if (position_ == entryStart_ && position_ == bytes_.size()) throw StoreEnded{};
    throw PvkStoreException(entry_, position_, PvkStoreProblem::cutShort);
  }

  quint32 u8() {
    need(1);
    return byteAt(position_++);
  }
  quint32 u16() {
    need(2);
    const quint32 value = byteAt(position_) | (byteAt(position_ + 1) << 8);
    position_ += 2;
    return value;
  }
  quint32 u32() {
    need(4);
    const quint32 value =
        byteAt(position_) | (byteAt(position_ + 1) << 8) | (byteAt(position_ + 2) << 16) | (byteAt(position_ + 3) << 24);
    position_ += 4;
    return value;
  }
  qint32 i32() { return static_cast<qint32>(u32()); }
  double dbl() {
    need(8);
    double value = 0;
    std::memcpy(&value, bytes_.data() + position_, sizeof value);
    position_ += 8;
    return value;
  }
  QString guid() {
    need(16);
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    QString text(32, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
      const quint32 byte = byteAt(position_ + i);
      text[2 * i] = QChar(kDigits[byte >> 4]);
      text[2 * i + 1] = QChar(kDigits[byte & 0x0F]);
    }
    position_ += 16;
    return text;
  }

  QString str(bool wanted) {
    qint64 n = u8();
    int width = 1;
    if (n == 0xFF) {
      n = u16();
      if (n == 0xFFFE) {
        width = 2;
        n = u8();
        if (n == 0xFF) {
          n = u16();
          if (n == 0xFFFF) n = longLength();
        }
      } else if (n == 0xFFFF) {
        n = longLength();
      }
    }
    if (n == 0) return {};
    const qint64 size = n * width;
    need(size);
    const QByteArrayView raw = bytes_.sliced(position_, size);
    position_ += size;
    if (!wanted) return {};
    if (width == 2) {
      QString text(n, Qt::Uninitialized);
      for (qint64 i = 0; i < n; ++i) {
        text[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                              (static_cast<unsigned char>(raw[2 * i + 1]) << 8)));
      }
      return text;
    }
    if (std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      ++windows1252Texts_;
    }
    return decodeWindows1252(raw);
  }

 private:
  [[nodiscard]] quint32 byteAt(qint64 at) const { return static_cast<unsigned char>(bytes_[at]); }

  qint64 longLength() {
    const quint32 n = u32();
    if (n == 0xFFFFFFFFu) throw PvkStoreException(entry_, position_, PvkStoreProblem::badString);
    return n;
  }

  QByteArrayView bytes_;
  qint64 position_ = 0;
  int entry_ = 0;
  qint64 entryStart_ = 0;
  int windows1252Texts_ = 0;
};

PvkValue dateValue(quint32 raw) {
  if (const std::optional<PvkDate> date = unpackPvkDate(raw)) return *date;
  return static_cast<qint64>(raw);
}

std::span<const PvkField> entityFields(std::string_view entity, std::string_view variant) {
  const PvkVariant* found = pvkEntities()[static_cast<std::size_t>(pvkEntityIndex(entity))].variant(variant);
  return found ? found->fields : std::span<const PvkField>();
}

void readFields(Reader& reader, std::span<const PvkField> fields, PvkRecord& record) {
  for (const PvkField& field : fields) {
    PvkValue value;
    switch (field.type) {
      case PvkType::u8: value = qint64{reader.u8()}; break;
      case PvkType::u16: value = qint64{reader.u16()}; break;
      case PvkType::u32:
      case PvkType::id: value = qint64{reader.u32()}; break;
      case PvkType::i32: value = qint64{reader.i32()}; break;
      case PvkType::dbl: value = reader.dbl(); break;
      case PvkType::boolean: value = reader.u32() != 0; break;
      case PvkType::str: value = reader.str(!field.skip); break;
      case PvkType::guid: value = reader.guid(); break;
      case PvkType::ctime:
      case PvkType::date32: value = dateValue(reader.u32()); break;
      case PvkType::list: {
        const quint32 count = reader.u32();
        PvkRecordList list;
        // Grown one record at a time: the count is not trusted.
        for (quint32 i = 0; i < count; ++i) {
          PvkRecord sub;
          readFields(reader, field.subFields, sub);
          list.push_back(std::move(sub));
        }
        value = std::move(list);
        break;
      }
      case PvkType::idList: {
        const quint32 count = reader.u32();
        PvkIdList ids;
        for (quint32 i = 0; i < count; ++i) ids.push_back(reader.u32());
        value = std::move(ids);
        break;
      }
      case PvkType::each: {
        if (PvkRecordList* list = record.get<PvkRecordList>(field.name)) {
          for (PvkRecord& sub : *list) readFields(reader, field.subFields, sub);
        }
        continue;
      }
      case PvkType::extIfInvestment: {
        const qint64* extType = record.get<qint64>("extType");
        if (extType == nullptr || *extType != 1) continue;
        auto sub = std::make_shared<PvkRecord>();
        readFields(reader, pvkInvestmentExtensionFields(), *sub);
        value = std::move(sub);
        break;
      }
      case PvkType::txnBase: {
        auto sub = std::make_shared<PvkRecord>();
        readFields(reader, entityFields("Transaction", "base"), *sub);
        if (!field.skip) record.set("txn", std::move(sub));
        continue;
      }
      case PvkType::txnPass: {
        PvkRecordBox* txn = record.get<PvkRecordBox>("txn");
        if (txn == nullptr) {
          record.set("txn", std::make_shared<PvkRecord>());
          txn = record.get<PvkRecordBox>("txn");
        }
        for (const std::string_view variant : field.variants) {
          readFields(reader, entityFields("Transaction", variant), **txn);
        }
        continue;
      }
    }
    if (!field.skip) record.set(field.name, std::move(value));
  }
}

// How many fields a record of the entity stores over all its variants and
// the uid steps: room made once, so later steps do not regrow the record.
std::size_t storedFieldCount(const PvkEntity& entity) {
  std::size_t count = pvkUidFields().size() + pvkVersionUidFields().size();
  for (const PvkVariant& variant : entity.variants) {
    for (const PvkField& field : variant.fields) {
      if (!field.skip && field.type != PvkType::each) ++count;
    }
  }
  return count;
}

void runStep(Reader& reader, PvkStoreDocument& document, const PvkStep& step, PvkPvoLayout layout) {
  switch (step.kind) {
    case PvkStepKind::collection: {
      const PvkEntity& entity = pvkEntities()[static_cast<std::size_t>(pvkEntityIndex(step.name))];
      PvkCollection& collection = document.collection(step.name);
      const std::span<const PvkField> fields = entity.variant(step.variant)->fields;
      if (step.variant != "base") {
        for (auto& [id, record] : collection) readFields(reader, fields, record);
        return;
      }
      const qint64 count = entity.signedCount ? qint64{reader.i32()} : qint64{reader.u32()};
      collection.clear();
      const std::size_t room = storedFieldCount(entity);
      for (qint64 i = 0; i < count; ++i) {
        PvkRecord record;
        record.fields.reserve(room);
        readFields(reader, fields, record);
        const qint64* id = record.get<qint64>("id");
        collection.insert_or_assign(id ? *id : 0, std::move(record));
      }
      return;
    }
    case PvkStepKind::single:
      readFields(reader, pvkSingleFields(step.name, layout), document.singles[step.name]);
      return;
    case PvkStepKind::uid:
    case PvkStepKind::versionUid: {
      const auto fields = step.kind == PvkStepKind::uid ? pvkUidFields() : pvkVersionUidFields();
      for (auto& [id, record] : document.collection(step.name)) readFields(reader, fields, record);
      return;
    }
    case PvkStepKind::rates: {
      const std::span<const PvkField> fields = pvkRateFields(step.variant);
      if (step.variant != "base") {
        for (PvkRecord& rate : document.rates) readFields(reader, fields, rate);
        return;
      }
      const quint32 count = reader.u32();
      document.rates.clear();
      for (quint32 i = 0; i < count; ++i) {
        PvkRecord rate;
        readFields(reader, fields, rate);
        document.rates.push_back(std::move(rate));
      }
      return;
    }
  }
}

PvkStoreWalk walkWithLayout(QByteArrayView store, PvkPvoLayout layout) {
  PvkStoreWalk walk;
  walk.layout = layout;
  walk.storeLength = store.size();
  Reader reader(store);
  try {
    for (const PvkEntry& entry : pvkEntries()) {
      reader.startEntry(entry.number);
      for (const PvkStep& step : entry.steps) runStep(reader, walk.document, step, layout);
      ++walk.entriesRead;
      walk.entryEnds.push_back(reader.position());
    }
  } catch (const StoreEnded&) {
    walk.endedAt = walk.entriesRead + 1;
  }
  walk.position = reader.position();
  walk.windows1252Texts = reader.windows1252Texts();
  if (!walk.endedAt && walk.position != store.size()) {
    throw PvkStoreException(kPvkEntryCount, walk.position, PvkStoreProblem::trailingBytes);
  }
  return walk;
}

}  // namespace

QString PvkDate::toIso() const {
  return QStringLiteral("%1-%2-%3")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'));
}

std::optional<PvkDate> unpackPvkDate(quint32 value) {
  if ((value >> 24) != 0xFFu) return std::nullopt;
  return PvkDate{static_cast<int>((value >> 9) & 0x7FFFu), static_cast<int>((value >> 5) & 0x0Fu),
                 static_cast<int>(value & 0x1Fu)};
}

const PvkValue* PvkRecord::find(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return &value;
  }
  return nullptr;
}

PvkValue* PvkRecord::find(std::string_view name) {
  for (auto& [key, value] : fields) {
    if (key == name) return &value;
  }
  return nullptr;
}

void PvkRecord::set(std::string_view name, PvkValue value) {
  if (PvkValue* held = find(name)) {
    *held = std::move(value);
  } else {
    fields.emplace_back(name, std::move(value));
  }
}

void PvkRecord::remove(std::string_view name) {
  std::erase_if(fields, [&](const auto& field) { return field.first == name; });
}

PvkCollection& PvkStoreDocument::collection(std::string_view entity) {
  const int index = pvkEntityIndex(entity);
  if (index < 0) throw ArgumentError("entity", "must name a legacy entity");
  return collections[static_cast<std::size_t>(index)];
}

const PvkCollection& PvkStoreDocument::collection(std::string_view entity) const {
  return const_cast<PvkStoreDocument*>(this)->collection(entity);
}

const PvkRecord* PvkStoreDocument::single(std::string_view block) const {
  const auto found = singles.find(block);
  return found == singles.end() ? nullptr : &found->second;
}

const char* pvkStoreProblemName(PvkStoreProblem problem) {
  switch (problem) {
    case PvkStoreProblem::cutShort: return "cutShort";
    case PvkStoreProblem::trailingBytes: return "trailingBytes";
    case PvkStoreProblem::badString: return "badString";
    case PvkStoreProblem::badDate: return "badDate";
    case PvkStoreProblem::tooOld: return "tooOld";
  }
  return "cutShort";
}

PvkStoreException::PvkStoreException(int entry, qint64 position, PvkStoreProblem problem)
    : Error("PvkStoreException(" + std::to_string(entry) + ", " + std::to_string(position) + ", " +
            pvkStoreProblemName(problem) + "): " + storeMessage(entry, position, problem)),
      entry_(entry),
      position_(position),
      problem_(problem),
      message_(storeMessage(entry, position, problem)) {}

PvkStoreWalk readStore(QByteArrayView store) {
  using Outcome = std::variant<PvkStoreWalk, PvkStoreException>;
  const auto attempt = [store](PvkPvoLayout layout) -> Outcome {
    try {
      return walkWithLayout(store, layout);
    } catch (const PvkStoreException& e) {
      return e;
    }
  };
  const auto score = [](const Outcome& outcome) {
    if (const auto* walk = std::get_if<PvkStoreWalk>(&outcome)) return walk->entriesRead;
    return std::get<PvkStoreException>(outcome).entry() - 1;
  };
  Outcome current = attempt(PvkPvoLayout::current);
  // A complete walk of `current` wins every comparison: no second walk.
  if (auto* walk = std::get_if<PvkStoreWalk>(&current); walk && !walk->endedAt) return std::move(*walk);
  Outcome older = attempt(PvkPvoLayout::older);
  const bool currentWalked = std::holds_alternative<PvkStoreWalk>(current);
  const bool olderWalked = std::holds_alternative<PvkStoreWalk>(older);
  const bool takeOlder = currentWalked != olderWalked ? olderWalked : score(older) > score(current);
  Outcome& chosen = takeOlder ? older : current;
  if (auto* walk = std::get_if<PvkStoreWalk>(&chosen)) return std::move(*walk);
  throw std::get<PvkStoreException>(chosen);
}

}  // namespace pv
