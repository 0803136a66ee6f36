// Draws the rows of a managed entity list and presses their controls: the
// selection toggle, the name and subtitle, the page's row actions, delete,
// "Available in" and "Rename", laid out and drawn as buttons of the style,
// with a thin divider between rows. A press outside the controls is a press
// of the row. UI thread only.
#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QSize>
#include <QString>

#include <memory>

#include "ui/foundation/lists/pressable_row_delegate.h"

namespace pv {

struct EntityRow;

// The names of a row's own controls; the page's actions go by their keys.
namespace entity_control {
inline constexpr char16_t row[] = u"entity-row";
inline constexpr char16_t select[] = u"entity-select";
inline constexpr char16_t remove[] = u"entity-delete";
inline constexpr char16_t portfolio[] = u"entity-portfolio";
inline constexpr char16_t rename[] = u"entity-rename";
}  // namespace entity_control

class ManagedEntityDelegate final : public PressableRowDelegate {
 public:
  struct Look {
    QIcon icon{};
    QString deleteTooltip{};
    bool showPortfolios = false;
    QColor symbolInk{};  // of the pin and the globe
    QColor checkInk{};   // of a selected row's check
  };
  ManagedEntityDelegate(QAbstractItemView& view, Pressed pressed);

  void setLook(Look look);
  [[nodiscard]] const Look& look() const noexcept { return look_; }

  // The row itself for entity_control::row.
  [[nodiscard]] QRect controlRect(const QModelIndex& index, const QString& control) const override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  [[nodiscard]] QString controlAt(const QModelIndex& index, const QPoint& point) const override;
  [[nodiscard]] QString tipOf(const QModelIndex& index, const QString& control) const override;

 private:
  struct Laid;

  // What every row shares, measured in the viewport's style and font.
  struct Metrics;

  // The row's controls, texts and body within its item rectangle.
  [[nodiscard]] Laid layOut(const QRect& itemRect, const EntityRow& row, bool first) const;
  [[nodiscard]] const Metrics& metrics() const;
  [[nodiscard]] QSize actionSize(const QString& text) const;
  [[nodiscard]] const EntityRow* rowAt(const QModelIndex& index) const;

  Look look_;
  // Made again with each look and each font.
  mutable std::shared_ptr<const Metrics> metrics_;
  mutable QHash<QString, QSize> actionSizes_;  // by text
};

}  // namespace pv
