#include "ui/shell/root/split_number_marks.h"

#include <QObject>
#include <QVariant>

#include <memory>

#include "core/amount_parsing.h"
#include "core/decimal.h"

namespace pv {
namespace {

constexpr const char* kScopeProperty = "pvSplitNumberMarks";

}  // namespace

void setSplitNumberMarks(QObject& scope, const NumberMarks& marks) {
  auto split = std::make_shared<const SplitNumberMarks>(SplitNumberMarks{
      marks, marks.decimal == QLatin1String(",")
                 ? std::function<std::optional<Decimal>(const QString&)>(
                       [marks](const QString& typed) { return parseAmount(typed, marks); })
                 : nullptr});
  scope.setProperty(kScopeProperty, QVariant::fromValue(std::move(split)));
}

SplitNumberMarks splitNumberMarksOf(const QObject* context) {
  for (const QObject* at = context; at != nullptr; at = at->parent()) {
    const QVariant held = at->property(kScopeProperty);
    if (!held.isValid()) continue;
    if (auto split = held.value<std::shared_ptr<const SplitNumberMarks>>()) return *split;
  }
  return {};
}

}  // namespace pv
