#include "reports/filters/filter_choices.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "database/tables/categories_table.h"

namespace pv {

namespace {

// One path segment of the category tree while it is built; children keep
// the order they were met in.
struct Node {
  QString label;
  int depth = 0;
  std::optional<qint64> id{};
  std::vector<std::pair<QString, std::unique_ptr<Node>>> children{};
  std::map<QString, std::size_t> childAt{};  // key to position in children

  Node& child(const QString& key, const QString& segment, int segmentDepth) {
    const auto [found, added] = childAt.try_emplace(key, children.size());
    if (added) children.emplace_back(key, std::make_unique<Node>(Node{.label = segment, .depth = segmentDepth}));
    return *children[found->second].second;
  }

  void collectIds(std::vector<qint64>& out) const {
    if (id.has_value()) out.push_back(*id);
    for (const auto& entry : children) entry.second->collectIds(out);
  }
};

bool lowerLess(const QString& a, const QString& b) { return a.toLower() < b.toLower(); }

void walk(const std::vector<std::pair<QString, std::unique_ptr<Node>>>& level, std::vector<FilterChoice>& out) {
  std::vector<const Node*> sorted;
  sorted.reserve(level.size());
  for (const auto& entry : level) sorted.push_back(entry.second.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Node* a, const Node* b) { return lowerLess(a->label, b->label); });
  for (const Node* node : sorted) {
    FilterChoice choice{node->label, {}, node->depth, node->id};
    node->collectIds(choice.ids);
    out.push_back(std::move(choice));
    walk(node->children, out);
  }
}

bool allIn(const std::vector<qint64>& ids, const std::set<qint64>& set) {
  return std::all_of(ids.begin(), ids.end(), [&set](qint64 id) { return set.contains(id); });
}

}  // namespace

std::vector<FilterChoice> flatChoices(std::vector<NamedId> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const NamedId& a, const NamedId& b) { return lowerLess(a.name, b.name); });
  std::vector<FilterChoice> choices;
  choices.reserve(items.size());
  for (NamedId& item : items) choices.push_back(FilterChoice{std::move(item.name), {item.id}, 0, std::nullopt});
  return choices;
}

std::vector<FilterChoice> categoryChoices(std::span<const Category> categories) {
  Node root;
  for (const Category& category : categories) {
    const QStringList segments = category.name.split(u':');
    Node* node = &root;
    QString key;
    for (int i = 0; i < segments.size(); ++i) {
      key = i == 0 ? segments[i] : key + u':' + segments[i];
      node = &node->child(key, segments[i], i);
    }
    node->id = category.id;
  }
  std::vector<FilterChoice> choices;
  walk(root.children, choices);
  return choices;
}

int chosenEntryCount(const std::vector<FilterChoice>& choices, const std::set<qint64>& ids) {
  int count = 0;
  std::optional<int> covered;
  for (const FilterChoice& choice : choices) {
    if (covered.has_value() && choice.depth > *covered) continue;
    if (allIn(choice.ids, ids)) {
      ++count;
      covered = choice.depth;
    } else {
      if (choice.ownId.has_value() && ids.contains(*choice.ownId)) ++count;
      covered.reset();
    }
  }
  return count;
}

FilterPick filterFromChoice(const std::set<qint64>& ticked, const std::vector<FilterChoice>& choices) {
  std::set<qint64> offered;
  for (const FilterChoice& choice : choices) offered.insert(choice.ids.begin(), choice.ids.end());
  FilterPick pick;
  for (const qint64 id : ticked) {
    if (offered.contains(id)) pick.ids.insert(id);
  }
  pick.on = !pick.ids.empty();
  return pick;
}

TickState tickOf(const FilterChoice& choice, const std::set<qint64>& chosen) {
  const auto in = static_cast<std::size_t>(
      std::count_if(choice.ids.begin(), choice.ids.end(), [&chosen](qint64 id) { return chosen.contains(id); }));
  if (in == 0) return TickState::unticked;
  return in == choice.ids.size() ? TickState::ticked : TickState::mixed;
}

void tapChoice(const FilterChoice& choice, std::set<qint64>& chosen) {
  if (tickOf(choice, chosen) == TickState::ticked) {
    for (const qint64 id : choice.ids) chosen.erase(id);
  } else {
    chosen.insert(choice.ids.begin(), choice.ids.end());
  }
}

void chooseAll(const std::vector<FilterChoice>& choices, std::set<qint64>& chosen) {
  for (const FilterChoice& choice : choices) chosen.insert(choice.ids.begin(), choice.ids.end());
}

}  // namespace pv
