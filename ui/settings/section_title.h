// The pieces every settings tab is made of: the heading of a section, the
// scrolling body of a tab, and the first element of a sequence.
#pragma once

#include <QLabel>

#include <iterator>
#include <optional>
#include <ranges>

class QLayout;

namespace pv {

class ScrollableReveal;

// A section's heading line, in the medium title style.
class SectionTitle final : public QLabel {
 public:
  explicit SectionTitle(const QString& title, QWidget* parent = nullptr);
};

// A tab's page: `content` in a vertically scrolling area, 24 pixels in on
// every side.
[[nodiscard]] ScrollableReveal* settingsTabBody(QWidget* content, QWidget* parent = nullptr);

// The first element, or none for an empty sequence.
template <std::ranges::input_range R>
[[nodiscard]] std::optional<std::ranges::range_value_t<R>> firstOrNull(R&& range) {
  auto first = std::ranges::begin(range);
  if (first == std::ranges::end(range)) return std::nullopt;
  return *first;
}

}  // namespace pv
