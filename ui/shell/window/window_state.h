// The main window's bounds between runs ("window_state.json" in the
// application-support directory), the placement when none are saved, the
// listener that saves every move and resize, and the window title. Its
// futures finish on the thread pool.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace pv {

class AtomicFileWriter;

inline constexpr const char* kWindowStateFile = "window_state.json";
inline constexpr const char* kCentringDisplayName = "S27C900P";

class WindowState {
 public:
  WindowState(QString supportFolder, std::shared_ptr<AtomicFileWriter> writer);
  // None for a missing, unreadable or malformed file.
  [[nodiscard]] QFuture<std::optional<QRectF>> load() const;
  // Never fails; a failed write leaves the previous file.
  QFuture<void> save(const QRectF& bounds) const;

 private:
  QString file_;
  std::shared_ptr<AtomicFileWriter> writer_;
};

struct AttachedDisplay {
  QString name;
  QSizeF size;
  std::optional<QPointF> visiblePosition;
  std::optional<QSizeF> visibleSize;
};

// The displays the platform reports now.
[[nodiscard]] std::vector<AttachedDisplay> attachedDisplays();

// The default-size window centred in the visible area of the display of the
// fixed name; none without one.
[[nodiscard]] std::optional<QRectF> centeredOnDisplay(const std::vector<AttachedDisplay>& displays);

// Saves the window's bounds on each of its moves and resizes, one write per
// event, in order.
class WindowBoundsPersister final : public QObject {
 public:
  WindowBoundsPersister(QWidget& window, std::shared_ptr<const WindowState> state);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  std::shared_ptr<const WindowState> state_;
};

// "Pennyvane Loftdesk" for the default document, else "<name> — Pennyvane
// Loftdesk".
[[nodiscard]] QString composeWindowTitle(const QString& documentName);

}  // namespace pv
