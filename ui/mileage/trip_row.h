// One trip in the trips list: kind, day, distance and vehicle, times,
// purpose, odometer and, for a detected drive, its confidence; the
// classification choice, the post button or the posted mark of a business
// trip and the delete button. A horizontal
// drag past kSwipeDistance classifies the trip (towards the end side
// business, towards the start side personal) and the row slides back once
// the write has finished; a click elsewhere opens the trip. The row holds no
// copy of the trip beyond what it draws: every change goes through its
// callbacks. UI thread only.
#pragma once

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/date_format.h"
#include "core/money.h"
#include "mileage/model/mileage_values.h"

class QComboBox;

namespace pv::mileage {

struct TripRowActions {
  std::function<QFuture<void>(const Trip&, TripClassification)> classify;
  std::function<void(const Trip&)> open;
  std::function<void(const Trip&)> post;
  std::function<void(const Trip&)> remove;
};

class TripRow final : public QWidget {
 public:
  static constexpr int kSwipeDistance = 96;
  // Past this much sideways movement a press is a drag, not a click.
  static constexpr int kDragStart = 8;

  TripRow(const Trip& trip, std::optional<QString> vehicleLabel, const NumberMarks& marks,
          const LoftdeskDateFormat& format, TripRowActions actions, QWidget* parent = nullptr);

  // How far the row is moved sideways now.
  [[nodiscard]] int swipeOffset() const noexcept { return offset_; }
  [[nodiscard]] QComboBox& classification() const noexcept { return *classification_; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setOffset(int offset);
  // Towards the end side business, towards the start personal; none short
  // of the distance.
  [[nodiscard]] std::optional<TripClassification> swipeOutcome() const;

  Trip trip_;
  TripRowActions actions_;
  QWidget* content_;
  QComboBox* classification_;
  std::optional<QPoint> pressedAt_;
  bool dragging_ = false;
  bool settling_ = false;  // a completed swipe waits for its write
  int offset_ = 0;
};

}  // namespace pv::mileage
