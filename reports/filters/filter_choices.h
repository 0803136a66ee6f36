// The entries of the report filters' tick lists: flat lists of accounts,
// payees and tags, the category tree made from the categories' paths, and
// the rules that read ticks into a filter. Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <span>
#include <vector>

namespace pv {

struct Category;

// One entry of a tick list.
struct FilterChoice {
  QString label;
  std::vector<qint64> ids;             // the entry's own item and everything below it; never empty
  int depth = 0;                       // nesting level, 0 in flat lists
  std::optional<qint64> ownId{};       // none for grouping tree entries and for flat lists

  friend bool operator==(const FilterChoice&, const FilterChoice&) = default;
};

// An item of a flat list.
struct NamedId {
  qint64 id = 0;
  QString name;
};

// One entry per item, by name compared in lower case (stable), no own id.
[[nodiscard]] std::vector<FilterChoice> flatChoices(std::vector<NamedId> items);

// The category tree in pre-order, siblings by label in lower case. A level
// that no category names by itself is an entry without an own id standing
// for what lies below it; of two categories with one full name the later
// one's id is kept.
[[nodiscard]] std::vector<FilterChoice> categoryChoices(std::span<const Category> categories);

// Chosen entries counted as the Categories caption shows them: a fully
// chosen subtree counts once, a partly chosen one each chosen item.
[[nodiscard]] int chosenEntryCount(const std::vector<FilterChoice>& choices, const std::set<qint64>& ids);

// What a confirmed tick list means for its filter.
struct FilterPick {
  std::set<qint64> ids;
  bool on = false;
  friend bool operator==(const FilterPick&, const FilterPick&) = default;
};

// The ticked ids that some choice still offers; with none left the filter
// goes off with an empty set.
[[nodiscard]] FilterPick filterFromChoice(const std::set<qint64>& ticked, const std::vector<FilterChoice>& choices);

// A row's box: none of its ids chosen, all of them, or some.
enum class TickState { unticked, ticked, mixed };
[[nodiscard]] TickState tickOf(const FilterChoice& choice, const std::set<qint64>& chosen);
// A tap on a ticked row takes its ids out; on any other row puts them in.
void tapChoice(const FilterChoice& choice, std::set<qint64>& chosen);
// The ids of every choice added.
void chooseAll(const std::vector<FilterChoice>& choices, std::set<qint64>& chosen);

}  // namespace pv
