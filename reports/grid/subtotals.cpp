#include "reports/grid/subtotals.h"

#include <string_view>

namespace pv {

namespace {

// Code unit order, which QString::compare need not keep for surrogates.
int codeUnitOrder(const QString& a, const QString& b) {
  const std::u16string_view left(reinterpret_cast<const char16_t*>(a.utf16()), static_cast<std::size_t>(a.size()));
  const std::u16string_view right(reinterpret_cast<const char16_t*>(b.utf16()), static_cast<std::size_t>(b.size()));
  const int order = left.compare(right);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

int compareNames(const QString& a, const QString& b) {
  const int folded = codeUnitOrder(a.toLower(), b.toLower());
  return folded != 0 ? folded : codeUnitOrder(a, b);
}

}  // namespace pv
