#include "schedule/home/home_layout.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/json_text.h"

namespace pv {
namespace {

using LayoutJson = nlohmann::ordered_json;

std::size_t indexOf(HomeCard card) {
  return static_cast<std::size_t>(card);
}

}  // namespace

QString homeCardName(HomeCard card) {
  static const std::array<const char*, 9> kNames = {"summary", "accounts",    "cashFlow", "recent",  "netWorthTrend",
                                                    "goals",   "budgetGoals", "forecast", "upcoming"};
  return QString::fromLatin1(kNames[indexOf(card)]);
}

std::optional<HomeCard> homeCardFromName(const QString& name) {
  for (const HomeCard card : kHomeCards) {
    if (homeCardName(card) == name) return card;
  }
  return std::nullopt;
}

QString homeCardTitle(HomeCard card) {
  switch (card) {
    case HomeCard::summary: return QStringLiteral("Summary");
    case HomeCard::accounts: return QStringLiteral("Accounts");
    case HomeCard::cashFlow: return QStringLiteral("Cash flow — last 12 months");
    case HomeCard::recent: return QStringLiteral("Recent transactions");
    case HomeCard::netWorthTrend: return QStringLiteral("Net worth — last 12 months");
    case HomeCard::goals: return QStringLiteral("Goals");
    case HomeCard::budgetGoals: return QStringLiteral("Budget goals");
    case HomeCard::forecast: return QStringLiteral("Projected cash flow — next 3 months");
    case HomeCard::upcoming: return QStringLiteral("Upcoming bills");
  }
  return {};
}

QString homeCardTitleIn(const AppLocalizations& catalogue, HomeCard card) {
  switch (card) {
    case HomeCard::summary: return catalogue.homeCardSummary();
    case HomeCard::accounts: return catalogue.homeCardAccounts();
    case HomeCard::cashFlow: return catalogue.homeCardCashFlow();
    case HomeCard::recent: return catalogue.homeCardRecent();
    case HomeCard::netWorthTrend: return catalogue.homeCardNetWorthTrend();
    case HomeCard::goals: return catalogue.homeCardGoals();
    case HomeCard::budgetGoals: return catalogue.homeCardBudgetGoals();
    case HomeCard::forecast: return catalogue.homeCardForecast();
    case HomeCard::upcoming: return catalogue.homeCardUpcoming();
  }
  return {};
}

std::vector<HomeCard> HomeLayout::visible() const {
  std::vector<HomeCard> shown;
  for (const HomeCard card : order) {
    if (!hidden.contains(card)) shown.push_back(card);
  }
  return shown;
}

bool HomeLayout::isDefault() const {
  return hidden.empty() && std::equal(order.begin(), order.end(), kHomeCards.begin(), kHomeCards.end());
}

HomeLayout HomeLayout::copyWith(std::optional<std::vector<HomeCard>> newOrder,
                                std::optional<std::set<HomeCard>> newHidden) const {
  HomeLayout copy = *this;
  if (newOrder) copy.order = std::move(*newOrder);
  if (newHidden) copy.hidden = std::move(*newHidden);
  return copy;
}

HomeLayout HomeLayout::fromJson(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  const LayoutJson json = parseOrderedJson(text->toStdString());
  if (!json.is_object()) return {};
  HomeLayout layout;
  layout.order.clear();
  if (const auto order = json.find("order"); order != json.end() && order->is_array()) {
    for (const LayoutJson& name : *order) {
      if (!name.is_string()) continue;
      const std::optional<HomeCard> card = homeCardFromName(QString::fromStdString(name.get<std::string>()));
      if (card && std::find(layout.order.begin(), layout.order.end(), *card) == layout.order.end()) {
        layout.order.push_back(*card);
      }
    }
  }
  // A card the stored order lacks (one a newer build added) goes right after
  // its nearest canonical predecessor that the list holds.
  for (std::size_t c = 0; c < kHomeCards.size(); ++c) {
    const HomeCard card = kHomeCards[c];
    if (std::find(layout.order.begin(), layout.order.end(), card) != layout.order.end()) continue;
    auto at = layout.order.begin();
    for (std::size_t before = c; before-- > 0;) {
      const auto found = std::find(layout.order.begin(), layout.order.end(), kHomeCards[before]);
      if (found != layout.order.end()) {
        at = std::next(found);
        break;
      }
    }
    layout.order.insert(at, card);
  }
  if (const auto hidden = json.find("hidden"); hidden != json.end() && hidden->is_array()) {
    for (const LayoutJson& name : *hidden) {
      if (!name.is_string()) continue;
      if (const auto card = homeCardFromName(QString::fromStdString(name.get<std::string>()))) layout.hidden.insert(*card);
    }
  }
  return layout;
}

QString HomeLayout::toJson() const {
  LayoutJson json = LayoutJson::object();
  json["order"] = LayoutJson::array();
  for (const HomeCard card : order) json["order"].push_back(homeCardName(card).toStdString());
  json["hidden"] = LayoutJson::array();
  for (const HomeCard card : hidden) json["hidden"].push_back(homeCardName(card).toStdString());
  return QString::fromStdString(dumpJson(json));
}

void HomeLayoutController::reorder(int oldIndex, int newIndex) {
  std::vector<HomeCard> order = state().order;
  const int size = static_cast<int>(order.size());
  if (oldIndex < 0 || oldIndex >= size || newIndex < 0 || newIndex >= size) return;
  const HomeCard card = order[static_cast<std::size_t>(oldIndex)];
  order.erase(order.begin() + oldIndex);
  order.insert(order.begin() + newIndex, card);
  change(state().copyWith(std::move(order)));
}

void HomeLayoutController::move(HomeCard card, int step) {
  const std::vector<HomeCard>& order = state().order;
  const auto found = std::find(order.begin(), order.end(), card);
  if (found == order.end()) return;
  const int index = static_cast<int>(found - order.begin());
  const int target = index + step;
  if (target < 0 || target >= static_cast<int>(order.size())) return;
  reorder(index, target);
}

void HomeLayoutController::setVisible(HomeCard card, bool visible) {
  std::set<HomeCard> hidden = state().hidden;
  if (visible) {
    hidden.erase(card);
  } else {
    hidden.insert(card);
  }
  change(state().copyWith(std::nullopt, std::move(hidden)));
}

void HomeLayoutController::reset() {
  change(HomeLayout{});
}

const ControllerProvider<HomeLayoutController> homeLayoutProvider(
    QStringLiteral("homeLayoutProvider"), [] { return std::make_unique<HomeLayoutController>(); });

}  // namespace pv
