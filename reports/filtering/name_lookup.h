// The name an id has in a table of names, for the reports that show payees,
// categories and accounts by name.
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <vector>

namespace pv::internal {

// The name of `id` in `names`; `missing` without an id or a name for it.
[[nodiscard]] inline QString nameIn(const std::map<qint64, QString>& names, const std::optional<qint64>& id,
                                    const QString& missing) {
  if (!id) return missing;
  const auto found = names.find(*id);
  return found == names.end() ? missing : found->second;
}

// The name of `id` in `names`; empty without an id or a name for it.
[[nodiscard]] inline QString nameIn(const std::map<qint64, QString>& names, const std::optional<qint64>& id) {
  return nameIn(names, id, QString());
}

// A table of names read by id in constant time: indexed by the id's offset
// while the ids lie close together, else through the map. Holds pointers into
// `names`, which must outlive it unchanged.
class DenseNames {
 public:
  explicit DenseNames(const std::map<qint64, QString>& names) : names_(names) {
    if (names.empty()) return;
    lowest_ = names.begin()->first;
    const qint64 span = names.rbegin()->first - lowest_;
    if (span < 0 || span > 4 * static_cast<qint64>(names.size()) + 1024) return;
    dense_.assign(static_cast<std::size_t>(span) + 1, nullptr);
    for (const auto& [id, name] : names) dense_[static_cast<std::size_t>(id - lowest_)] = &name;
    indexed_ = true;
  }

  [[nodiscard]] const QString* find(qint64 id) const {
    if (indexed_) {
      const qint64 at = id - lowest_;
      return at < 0 || at >= static_cast<qint64>(dense_.size()) ? nullptr : dense_[static_cast<std::size_t>(at)];
    }
    const auto found = names_.find(id);
    return found == names_.end() ? nullptr : &found->second;
  }
  [[nodiscard]] bool contains(qint64 id) const { return find(id) != nullptr; }
  // As nameIn: empty without an id or a name for it.
  [[nodiscard]] QString nameOf(const std::optional<qint64>& id) const {
    const QString* name = id ? find(*id) : nullptr;
    return name != nullptr ? *name : QString();
  }

 private:
  const std::map<qint64, QString>& names_;
  qint64 lowest_ = 0;
  bool indexed_ = false;
  std::vector<const QString*> dense_;
};

}  // namespace pv::internal
