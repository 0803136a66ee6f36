// The child lines and tags of a row as they travel: the `children` column of
// a schedule and the child-lines part of a sync wire row share this shape.
// Lines name categories and accounts, and tags are named, by uid only.
// Values; any thread.
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

#include "core/decimal.h"

namespace pv {

struct WireLine {
  QString a{};                 // the amount as decimal text
  std::optional<QString> k{};  // category uid
  std::optional<QString> x{};  // receiving account uid
  QString c{};                 // memo; empty when absent
  std::optional<qint64> u{};   // carried unchanged
  std::optional<QString> f{};  // formula text
  std::optional<QString> g{};  // second formula text

  // `a` read as a decimal; none when it does not read.
  [[nodiscard]] std::optional<Decimal> amount() const;

  friend bool operator==(const WireLine&, const WireLine&) = default;
};

// A null list and an empty one mean the same to readers; only the writer
// tells them apart.
struct WireChildren {
  std::optional<std::vector<WireLine>> s{};
  std::optional<std::vector<QString>> t{};

  // No lines and no tags.
  [[nodiscard]] bool empty() const noexcept;
  // Null when both lists are null; else an object with "s" (each line: "a"
  // always; "k", "x", "u" when not null; "c", "f", "g" when not empty) and
  // "t", those present, in that order.
  [[nodiscard]] nlohmann::ordered_json toJson() const;

  friend bool operator==(const WireChildren&, const WireChildren&) = default;
};

// None when the value is not an object, "s" is not a list of objects, a
// line's "a" is not decimal text, "k", "x", "c", "f" or "g" is not text, "u"
// is not a 64-bit integer, or "t" is not a list of texts. An absent "s" or
// "t" gives a null list; a null line member counts as absent; other keys are
// ignored. Never throws.
[[nodiscard]] std::optional<WireChildren> parseWireChildren(const nlohmann::ordered_json& value) noexcept;

}  // namespace pv
