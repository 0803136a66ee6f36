// The plain object store walked into records: one pass of the constant step
// table per layout of "user.pvo", the better walk kept. Pure functions of
// the bytes; safe on any thread.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"
#include "import/legacy/pvk/pvk_schema.h"

namespace pv {

struct PvkDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const PvkDate&, const PvkDate&) = default;
  [[nodiscard]] QString toIso() const;
};

// A packed date when bits 24 to 31 are all set, else none.
[[nodiscard]] std::optional<PvkDate> unpackPvkDate(quint32 value);

struct PvkRecord;
using PvkIdList = std::vector<qint64>;
using PvkRecordList = std::vector<PvkRecord>;
using PvkRecordBox = std::shared_ptr<PvkRecord>;

using PvkValue = std::variant<qint64, double, bool, QString, PvkDate, PvkIdList, PvkRecordList, PvkRecordBox>;

// Field name to value, in the order first stored. Names point at the
// constant schema (or at literals), never at the store.
struct PvkRecord {
  std::vector<std::pair<std::string_view, PvkValue>> fields;

  [[nodiscard]] const PvkValue* find(std::string_view name) const;
  [[nodiscard]] PvkValue* find(std::string_view name);
  [[nodiscard]] bool has(std::string_view name) const { return find(name) != nullptr; }
  void set(std::string_view name, PvkValue value);
  void remove(std::string_view name);
  // The value when it is of type T, else null.
  template <class T>
  [[nodiscard]] const T* get(std::string_view name) const {
    const PvkValue* value = find(name);
    return value ? std::get_if<T>(value) : nullptr;
  }
  template <class T>
  [[nodiscard]] T* get(std::string_view name) {
    PvkValue* value = find(name);
    return value ? std::get_if<T>(value) : nullptr;
  }
};

using PvkCollection = std::map<qint64, PvkRecord>;

struct PvkStoreDocument {
  std::array<PvkCollection, kPvkEntityCount> collections;  // by pvkEntityIndex
  std::vector<PvkRecord> rates;
  std::map<std::string_view, PvkRecord> singles;

  // Throws ArgumentError for a name that is no entity.
  [[nodiscard]] PvkCollection& collection(std::string_view entity);
  [[nodiscard]] const PvkCollection& collection(std::string_view entity) const;
  [[nodiscard]] const PvkRecord* single(std::string_view block) const;
};

struct PvkStoreWalk {
  PvkStoreDocument document;
  int entriesRead = 0;
  std::optional<int> endedAt;  // entriesRead + 1, none when all 55 were read
  std::vector<qint64> entryEnds;
  qint64 position = 0;
  qint64 storeLength = 0;
  PvkPvoLayout layout = PvkPvoLayout::current;
  int windows1252Texts = 0;
};

enum class PvkStoreProblem { cutShort, trailingBytes, badString, badDate, tooOld };

[[nodiscard]] const char* pvkStoreProblemName(PvkStoreProblem problem);

class PvkStoreException : public Error {
 public:
  PvkStoreException(int entry, qint64 position, PvkStoreProblem problem);
  [[nodiscard]] int entry() const noexcept { return entry_; }
  [[nodiscard]] qint64 position() const noexcept { return position_; }
  [[nodiscard]] PvkStoreProblem problem() const noexcept { return problem_; }
  // The sentence without the leading type, entry and position.
  [[nodiscard]] const std::string& message() const noexcept { return message_; }

 private:
  int entry_;
  qint64 position_;
  PvkStoreProblem problem_;
  std::string message_;
};

// Walks with both layouts and keeps the better outcome. Throws PvkStoreException.
[[nodiscard]] PvkStoreWalk readStore(QByteArrayView store);

}  // namespace pv
