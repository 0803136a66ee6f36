// The stored form of "reports.favorites", written compact:
//
//   text      = {"v":1,"items":[favourite..., kept...]}
//   favourite = {"name":string,"kind":string,"criteria":criteria}
//   criteria  = the sixteen keys of favoriteCriteriaToJson, in order
//   kept      = an item as it was read
#include "core/json_text.h"
#include "reports/favourites/favorite_report_list.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace pv {

struct FavoriteReportList::Kept {
  std::vector<OrderedJson> entries;
};

namespace {

// The deepest nesting of arrays and objects, counted over the raw text with
// strings skipped; stops counting once past `limit`.
int nestingOf(const std::string& text, int limit) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

FavoriteReportList::FavoriteReportList(std::vector<FavoriteReport> favorites, std::shared_ptr<const Kept> kept)
    : favorites_(std::move(favorites)), kept_(kept ? std::move(kept) : std::make_shared<const Kept>()) {}

FavoriteReports FavoriteReportList::empty() { return std::make_shared<const FavoriteReportList>(
    std::vector<FavoriteReport>{}, nullptr); }

FavoritesReading FavoriteReportList::read(const std::optional<QString>& text) {
  if (!text.has_value() || text->trimmed().isEmpty()) return {empty(), false};
  const std::string bytes = text->toStdString();
  const FavoritesReading unreadable{empty(), true};
  if (nestingOf(bytes, kMaxDepth) > kMaxDepth) return unreadable;
  const OrderedJson root = parseOrderedJson(bytes);
  if (root.is_discarded() || !root.is_object()) return unreadable;
  const auto version = root.find("v");
  if (version == root.end() || !version->is_number() || *version != 1) return unreadable;
  const auto items = root.find("items");
  if (items == root.end() || !items->is_array()) return unreadable;
  std::vector<FavoriteReport> favorites;
  auto kept = std::make_shared<Kept>();
  for (const OrderedJson& item : *items) {
    std::optional<FavoriteReport> favorite = FavoriteReport::fromJson(item);
    const bool repeated = favorite.has_value() && std::any_of(favorites.begin(), favorites.end(), [&](const auto& f) {
                            return f.name == favorite->name;
                          });
    if (favorite.has_value() && !repeated) {
      favorites.push_back(std::move(*favorite));
    } else {
      kept->entries.push_back(item);
    }
  }
  return {std::make_shared<const FavoriteReportList>(std::move(favorites), std::move(kept)), false};
}

QString FavoriteReportList::encode() const {
  OrderedJson items = OrderedJson::array();
  for (const FavoriteReport& favorite : favorites_) items.push_back(favorite.toJson());
  for (const OrderedJson& entry : kept_->entries) items.push_back(entry);
  OrderedJson root = OrderedJson::object();
  root["v"] = 1;
  root["items"] = std::move(items);
  // Invalid UTF-8 cannot be in a value read or made here; replacing keeps
  // the writer from throwing whatever comes.
  return QString::fromStdString(dumpJson(root, -1, JsonBadUtf8::Replace));
}

bool FavoriteReportList::hasNothingToStore() const { return favorites_.empty() && kept_->entries.empty(); }

std::size_t FavoriteReportList::keptEntryCount() const { return kept_->entries.size(); }

QStringList FavoriteReportList::names() const {
  QStringList names;
  for (const FavoriteReport& favorite : favorites_) names << favorite.name;
  return names;
}

const FavoriteReport* FavoriteReportList::find(const QString& exactName) const {
  const auto found = std::find_if(favorites_.begin(), favorites_.end(),
                                  [&exactName](const FavoriteReport& f) { return f.name == exactName; });
  return found == favorites_.end() ? nullptr : &*found;
}

std::optional<FavoriteReport> FavoriteReportList::named(const QString& name) const {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const FavoriteReport* found = find(trimmed);
  return found == nullptr ? std::nullopt : std::optional(*found);
}

FavoriteReports FavoriteReportList::with(std::vector<FavoriteReport> favorites) const {
  return std::make_shared<const FavoriteReportList>(std::move(favorites), kept_);
}

std::pair<FavoriteReports, FavoriteAddOutcome> FavoriteReportList::add(const FavoriteReport& report,
                                                                       bool overwrite) const {
  const QString name = report.name.trimmed();
  if (name.isEmpty()) return {shared_from_this(), FavoriteAddOutcome::empty};
  FavoriteReport adding = report.withName(name);
  const FavoriteReport* existing = find(name);
  if (existing == nullptr) {
    std::vector<FavoriteReport> next = favorites_;
    next.push_back(std::move(adding));
    return {with(std::move(next)), FavoriteAddOutcome::added};
  }
  if (!overwrite) return {shared_from_this(), FavoriteAddOutcome::exists};
  std::vector<FavoriteReport> next = favorites_;
  next[static_cast<std::size_t>(existing - favorites_.data())] = std::move(adding);
  return {with(std::move(next)), FavoriteAddOutcome::replaced};
}

std::pair<FavoriteReports, FavoriteRenameOutcome> FavoriteReportList::rename(const QString& from, const QString& to,
                                                                             bool overwrite) const {
  if (find(from) == nullptr) return {shared_from_this(), FavoriteRenameOutcome::missing};
  const QString name = to.trimmed();
  if (name.isEmpty()) return {shared_from_this(), FavoriteRenameOutcome::empty};
  if (name == from) return {shared_from_this(), FavoriteRenameOutcome::unchanged};
  const bool taken = find(name) != nullptr;
  if (taken && !overwrite) return {shared_from_this(), FavoriteRenameOutcome::exists};
  std::vector<FavoriteReport> next;
  next.reserve(favorites_.size());
  for (const FavoriteReport& favorite : favorites_) {
    if (favorite.name == from) {
      next.push_back(favorite.withName(name));
    } else if (favorite.name != name) {
      next.push_back(favorite);
    }
  }
  return {with(std::move(next)), taken ? FavoriteRenameOutcome::replaced : FavoriteRenameOutcome::renamed};
}

FavoriteReports FavoriteReportList::remove(const QString& name) const {
  if (find(name) == nullptr) return shared_from_this();
  std::vector<FavoriteReport> next;
  for (const FavoriteReport& favorite : favorites_) {
    if (favorite.name != name) next.push_back(favorite);
  }
  return with(std::move(next));
}

}  // namespace pv
