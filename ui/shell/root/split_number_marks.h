// The number marks every screen below the application root reads typed
// amounts in, with an amount parser when the decimal mark is ",": the
// nearest ancestor's, the way a localisation scope is found. UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "core/money.h"

class QObject;

namespace pv {

class Decimal;

struct SplitNumberMarks {
  NumberMarks marks;
  // Empty unless the decimal mark is ",".
  std::function<std::optional<Decimal>(const QString& typed)> parseAmount;
};

void setSplitNumberMarks(QObject& scope, const NumberMarks& marks);
// The default marks and no parser when no ancestor has any.
[[nodiscard]] SplitNumberMarks splitNumberMarksOf(const QObject* context);

}  // namespace pv
