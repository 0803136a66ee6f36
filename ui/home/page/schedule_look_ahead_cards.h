// The home dashboard's two cards over the schedules. The upcoming bills card
// ("home-upcoming"): one row per bill ("upcoming-row-<i>", tapped to open the
// schedule's form) or the text "home-upcoming-empty". The projected cash
// flow card ("home-forecast"): a table of the three months, cells
// "forecast-month-<m>", "forecast-income-<m>", "forecast-expense-<m>" and
// "forecast-net-<m>" under "forecast-header-<column>". Both titles go to the
// schedule section. UI thread only.
#pragma once

class QWidget;

namespace pv {

class StateContainer;
struct MoneyStyle;
struct ScheduleLookAheadFigures;

// `context` is what a row's schedule form opens over; `container` must
// outlive the card.
[[nodiscard]] QWidget* upcomingBillsCard(StateContainer& container, const ScheduleLookAheadFigures& figures,
                                         QWidget* context);

// Null when no month has income or expense above zero: the card is absent.
[[nodiscard]] QWidget* forecastCard(StateContainer& container, const ScheduleLookAheadFigures& figures,
                                    const MoneyStyle& baseStyle);

}  // namespace pv
