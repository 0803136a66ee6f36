// The live preview of a statement import: what would be added, what is
// taken for a duplicate of a stored row and which rows the reader skipped,
// or the preview's failure. Amounts show the display's decimal mark. UI
// thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

#include "app/state/state_container.h"
#include "core/money.h"

class QVBoxLayout;

namespace pv {

class Decimal;
struct BankFeedPreviewResult;

inline constexpr int kSkippedRowsListed = 10;
inline constexpr int kPreviewRowsListed = 5;

// The amount's decimal text with its first "." as `marks`' decimal mark.
[[nodiscard]] QString previewAmountText(const Decimal& amount, const NumberMarks& marks);

class PreviewPanel final : public QWidget {
 public:
  explicit PreviewPanel(QWidget* parent = nullptr);

  // Redraws the panel: the error when there is one, else the title (with a
  // spinner while `previewing`) and the result or a line saying why there
  // is none.
  void setState(bool previewing, const std::optional<QString>& error,
                const std::optional<BankFeedPreviewResult>& result, const NumberMarks& marks);

 private:
  QVBoxLayout* layout_;
  QWidget* content_ = nullptr;
};

}  // namespace pv
