// Reaching the controls that list delegates paint in their rows: a click
// where a person would click, after scrolling the row into view.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

#include <functional>
#include <optional>

namespace pv::testsupport {

// Clicks `offset` from the top left of `where`, or its centre.
inline void clickIn(QAbstractItemView& view, const QModelIndex& index, const std::function<QRect()>& where,
                    std::optional<QPoint> offset = std::nullopt) {
  ASSERT_TRUE(index.isValid());
  view.scrollTo(index);
  const QRect rect = where();
  ASSERT_FALSE(rect.isNull()) << "no such control on the row";
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, offset ? rect.topLeft() + *offset : rect.center());
}

template <class Delegate, class Control>
void clickControl(QAbstractItemView& view, const Delegate& rows, const QModelIndex& index, Control control) {
  clickIn(view, index, [&] { return rows.controlRect(index, control); });
}

}  // namespace pv::testsupport
