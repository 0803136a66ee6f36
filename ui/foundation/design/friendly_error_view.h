// The panel that stands in for a part of the screen that failed to build or
// load: an error symbol, a title, a sentence and optional "Quit" and "Try
// again" buttons. The compact form sits at the top of a panel; the full form
// is centred. It never shows an error's own text.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pv {

struct FriendlyErrorParts {
  std::optional<QString> title{};    // "Something went wrong" by default
  std::optional<QString> message{};  // "This part of the screen failed to load." by default
  std::function<void()> onRetry{};
  std::function<void()> onQuit{};
  bool compact = false;
};

class FriendlyErrorView final : public QWidget {
 public:
  explicit FriendlyErrorView(FriendlyErrorParts parts, QWidget* parent = nullptr);
  // The compact panel with the defaults and no buttons.
  [[nodiscard]] static FriendlyErrorView* fromFrameworkError(QWidget* parent = nullptr);
};

// Builds a part of the screen; one that throws is replaced by the compact
// panel, and the error goes to `report`.
[[nodiscard]] QWidget* buildOrFriendlyError(const std::function<QWidget*()>& build,
                                            const std::function<void(std::exception_ptr)>& report,
                                            QWidget* parent = nullptr);

}  // namespace pv
