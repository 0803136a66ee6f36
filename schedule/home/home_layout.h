// The home dashboard's cards and their layout: which cards show and in which
// order, kept per document as JSON in the setting "home.cards.v1". The
// controller applies and saves every change at once; there is no cancel.
// UI thread only; the reads and writes run on the document's worker.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "app/preferences/document_setting_preference.h"
#include "app/state/state_fwd.h"

namespace pv {

class AppLocalizations;

inline constexpr const char* kHomeCardsSetting = "home.cards.v1";

// Declaration order is the canonical and default order; the name of a value
// is its stored name.
enum class HomeCard { summary, accounts, cashFlow, recent, netWorthTrend, goals, budgetGoals, forecast, upcoming };

inline constexpr std::array<HomeCard, 9> kHomeCards = {
    HomeCard::summary, HomeCard::accounts,    HomeCard::cashFlow, HomeCard::recent,  HomeCard::netWorthTrend,
    HomeCard::goals,   HomeCard::budgetGoals, HomeCard::forecast, HomeCard::upcoming};

[[nodiscard]] QString homeCardName(HomeCard card);
// Exact and case-sensitive; none for any other text.
[[nodiscard]] std::optional<HomeCard> homeCardFromName(const QString& name);
// The English title; titleIn gives the catalogue's.
[[nodiscard]] QString homeCardTitle(HomeCard card);
[[nodiscard]] QString homeCardTitleIn(const AppLocalizations& catalogue, HomeCard card);

struct HomeLayout {
  std::vector<HomeCard> order{kHomeCards.begin(), kHomeCards.end()};  // every card once, in display order
  std::set<HomeCard> hidden{};                                         // ordered canonically

  // The cards of `order` that are not hidden.
  [[nodiscard]] std::vector<HomeCard> visible() const;
  // The canonical order with nothing hidden.
  [[nodiscard]] bool isDefault() const;
  // None keeps the current value.
  [[nodiscard]] HomeLayout copyWith(std::optional<std::vector<HomeCard>> newOrder,
                                    std::optional<std::set<HomeCard>> newHidden = std::nullopt) const;

  // Never fails: unreadable text gives the default; unknown and repeated
  // names are skipped, and a card missing from "order" goes right after its
  // nearest canonical predecessor in the list (the front when it has none).
  [[nodiscard]] static HomeLayout fromJson(const std::optional<QString>& text);
  // {"order":[...],"hidden":[...]} without spaces, hidden in canonical order.
  [[nodiscard]] QString toJson() const;

  friend bool operator==(const HomeLayout&, const HomeLayout&) = default;
};

class HomeLayoutController final : public DocumentSettingPreference<HomeLayout> {
 public:
  HomeLayoutController() : DocumentSettingPreference(kHomeCardsSetting) {}
  // A row dragged from `oldIndex` and dropped so that it ends at `newIndex`.
  // Indexes outside the order change nothing.
  void reorder(int oldIndex, int newIndex);
  // `step` +1 moves the card down, -1 up; past either end nothing happens
  // and nothing is written.
  void move(HomeCard card, int step);
  void setVisible(HomeCard card, bool visible);
  // The default layout, written in full (the setting is not removed).
  void reset();

 private:
  [[nodiscard]] std::optional<HomeLayout> read(const std::optional<QString>& stored) const override {
    return HomeLayout::fromJson(stored);
  }
  [[nodiscard]] QString written(const HomeLayout& value) const override { return value.toJson(); }
};

extern const ControllerProvider<HomeLayoutController> homeLayoutProvider;

}  // namespace pv
