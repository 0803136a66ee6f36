// Paints one row of the schedule list as the rows always looked: the
// avatar circle of the type, the title, the account and frequency, the
// amount with the label of the next date under it, and the action buttons
// drawn by the style as tool buttons. Rows at least 420 pixels wide show
// Skip, Edit and Delete; narrower ones one menu button instead. Every row
// but the first has a divider above it. Where each part lies is worked out
// once, in geometry(), for painting and for finding what a press hit. UI
// thread only.
#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QStyledItemDelegate>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pv {

class ScheduleListView;
struct ScheduleListItem;

inline constexpr int kScheduleRowWideWidth = 420;  // narrower rows show the menu

// In the order Tab visits them.
enum class ScheduleRowControl { post, enter, skip, edit, remove, menu };

// The words of the control's tooltip and accessible name.
[[nodiscard]] QString scheduleRowControlLabel(ScheduleRowControl control);

struct ScheduleRowGeometry {
  QRect avatar;
  QRect title;
  QRect details;
  QRect amount;
  QRect nextDate;
  QRect postingMark;  // in place of Post now while it runs, else empty
  std::vector<std::pair<ScheduleRowControl, QRect>> controls;  // those shown, in Tab order
  [[nodiscard]] std::optional<ScheduleRowControl> controlAt(const QPoint& point) const;
  [[nodiscard]] QRect rectOf(ScheduleRowControl control) const;  // empty when not shown
};

class ScheduleRowDelegate final : public QStyledItemDelegate {
 public:
  static constexpr int kDividerHeight = 3;

  explicit ScheduleRowDelegate(ScheduleListView& view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

  // The parts of the row drawn in `rowRect` (the item's rectangle).
  [[nodiscard]] ScheduleRowGeometry geometry(const QRect& rowRect, const QModelIndex& index) const;

 private:
  struct Metrics {
    QFont font;
    QFont bold;
    int titleHeight = 0;
    int lineHeight = 0;
    int dateHeight = 0;
    QSize button;
    QSize menuButton;
    int secondLine = 0;
    int rowHeight = 0;
  };
  [[nodiscard]] const Metrics& metrics() const;
  void paintControl(QPainter& painter, const QRect& rect, const QModelIndex& index, ScheduleRowControl control,
                    const ScheduleListItem& row) const;
  void paintPostingMark(QPainter& painter, const QRect& rect) const;

  ScheduleListView& view_;
  mutable std::optional<Metrics> metrics_;
  mutable QString metricsKey_;
  // The buttons' glyphs by glyph and colour, drawn once.
  mutable std::map<std::pair<int, QRgb>, QIcon> icons_;
};

}  // namespace pv
