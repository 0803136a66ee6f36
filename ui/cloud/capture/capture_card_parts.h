// What the capture cards are made of: error-coloured and bold lines, the
// loading spinner, a slot whose child is swapped only when the shape of
// what it shows changes, the card with a title, a refresh button and a
// line of text over its content, and the words of a refused partition
// start. UI thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

#include "cloud/blobs/capture_words.h"
#include "cloud/flows/capture/capture_start_flow.h"

class QLabel;
class QVBoxLayout;

namespace pv {

// In the theme's error colour.
QLabel* captureInError(QLabel* label);
// In the body style, bold.
[[nodiscard]] QLabel* captureBoldLine(const QString& text, const char* name, QWidget* parent);
// In the body style, half bold.
[[nodiscard]] QLabel* captureLabelLine(const QString& text, const char* name, QWidget* parent);
// An endless progress bar of `width` by `height` (the width a maximum when
// `height` is 0).
[[nodiscard]] QWidget* captureSpinner(const char* name, QWidget* parent, int width, int height);

// The error colour laid thinly over the base colour, and a rounded box of it.
[[nodiscard]] QColor captureErrorContainerColour(const QWidget& widget);
[[nodiscard]] QFrame* captureErrorContainerBox(const char* name, QWidget* parent);

// Lays out `widget` and its parents again at once, from the inside out, so
// that a line shown or hidden takes or gives back its room before the next
// paint rather than on a later turn of the event loop.
void settleLayouts(QWidget* widget);

// One child of a layout, made anew only when the shape it shows changes;
// between changes the caller brings the same child up to date.
class ShapeSlot {
 public:
  explicit ShapeSlot(QVBoxLayout* column) : column_(column) {}

  // The child for `shape`: the one shown when the shape is the same, else
  // one `make` gives (null: nothing), the earlier one gone.
  template <class W = QWidget, class Make>
  W* hold(int shape, Make make) {
    if (shape != shape_ || child_.isNull()) {
      replace(make());
      shape_ = shape;
    }
    return static_cast<W*>(child_.data());
  }
  // Nothing shown; the next hold makes its child.
  void reset() {
    replace(nullptr);
    shape_ = -1;
  }

 private:
  void replace(QWidget* next);

  QVBoxLayout* column_;
  QPointer<QWidget> child_;
  int shape_ = -1;
};

// A framed card: a bold title with a refresh button at its right, a muted
// line of text, and the content below. `textGap` and `contentGap` are the
// spaces above the text and above the content.
class CaptureRefreshCard : public QFrame {
 public:
  struct Look {
    const char* name;
    QString title;
    const char* titleName;
    const char* refreshName;
    QString text;
    const char* textName;
    int textGap = 8;
    int contentGap = 8;
  };
  CaptureRefreshCard(const Look& look, std::function<void()> refresh, QWidget* parent);

 protected:
  [[nodiscard]] QVBoxLayout* content() const noexcept { return content_; }

 private:
  QVBoxLayout* content_;
};

// The words of a start refused for a precondition or left unfinished
// elsewhere; none for any other outcome.
template <class Ready>
[[nodiscard]] std::optional<QString> captureStartRefusalWords(const CaptureStartOutcome<Ready>& outcome) {
  if (const auto* refused = std::get_if<CaptureStartRefused>(&outcome)) {
    return capturePartitionPreconditionCopy(refused->precondition);
  }
  if (std::holds_alternative<CaptureStartIncomplete>(outcome)) return captureStillFinishingSetupCopy();
  return std::nullopt;
}

}  // namespace pv
