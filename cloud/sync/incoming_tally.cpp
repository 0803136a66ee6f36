#include "cloud/sync/incoming_tally.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

#include "core/json_integer.h"
#include "core/json_text.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"

namespace pv {
namespace {

const QString kTallyKey = settingKeys::kDatesTally;

}  // namespace

IncomingTally IncomingTally::load(AppDatabase& db, TransactionContext& tx) {
  return parse(readSetting(tx.connection(), db.settings(), kTallyKey));
}

void IncomingTally::save(AppDatabase& db, TransactionContext& tx) const {
  if (const std::optional<QString> text = toText()) {
    writeSetting(tx.connection(), db.settings(), kTallyKey, *text);
  } else {
    deleteSetting(tx.connection(), db.settings(), kTallyKey);
  }
}

std::optional<QString> IncomingTally::toText() const {
  if (isEmpty()) return std::nullopt;
  OrderedJson times = OrderedJson::object();
  for (const auto& [mark, hashes] : marks_) times[std::to_string(mark)] = hashes;
  OrderedJson json = OrderedJson::object();
  json["n"] = n_;
  json["t"] = std::move(times);
  // Hashes read from another writer may hold any text.
  return QString::fromStdString(dumpJson(json, -1, JsonBadUtf8::Replace));
}

IncomingTally IncomingTally::parse(const std::optional<QString>& text) {
  IncomingTally tally;
  if (!text) return tally;
  const OrderedJson json = parseOrderedJson(text->toStdString());
  if (!json.is_object()) return tally;
  if (const auto n = json.find("n"); n != json.end()) {
    if (const std::optional<qint64> count = jsonInteger(*n); count && *count >= 0) tally.n_ = *count;
  }
  const auto times = json.find("t");
  if (times == json.end() || !times->is_object()) return tally;
  for (const auto& [key, hashes] : times->items()) {
    bool ok = false;
    const qint64 mark = QString::fromStdString(key).toLongLong(&ok);
    if (!ok || !hashes.is_array()) continue;
    std::set<std::string> witnesses = std::move(tally.marks_[mark]);
    for (const OrderedJson& hash : hashes) {
      if (witnesses.size() >= maxWitnesses) break;
      if (hash.is_string()) witnesses.insert(hash.get<std::string>());
    }
    if (witnesses.empty()) {
      tally.marks_.erase(mark);
    } else {
      tally.marks_[mark] = std::move(witnesses);
    }
  }
  return tally;
}

std::string IncomingTally::hashOf(const QString& key) {
  std::uint32_t hash = 2166136261U;
  for (const QChar c : key) {
    hash ^= c.unicode();
    hash *= 16777619U;
  }
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
  return digits;
}

bool IncomingTally::witness(qint64 mark, const QString& key) {
  std::set<std::string>& witnesses = marks_[mark];
  if (witnesses.size() >= maxWitnesses) return false;
  return witnesses.insert(hashOf(key)).second;
}

void IncomingTally::unwitness(qint64 mark, const QString& key) {
  const auto found = marks_.find(mark);
  if (found == marks_.end()) return;
  found->second.erase(hashOf(key));
  if (found->second.empty()) marks_.erase(found);
}

}  // namespace pv
