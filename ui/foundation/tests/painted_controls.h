// Pressing the controls that a list's delegate draws in its rows, with the
// mouse where they are drawn, as a person would.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QListView>
#include <QString>
#include <QTest>

#include <functional>
#include <optional>
#include <string>

#include "ui/foundation/lists/managed_entity_delegate.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/lists/trash_rows.h"

namespace pv::testsupport {

// Clicks `offset` from the top left of `at` in the view's viewport, or its
// centre; `what` names the control when it is not drawn.
inline void clickAt(QAbstractItemView& view, const QRect& at, const std::string& what,
                    std::optional<QPoint> offset = std::nullopt) {
  ASSERT_FALSE(at.isEmpty()) << "no " << what;
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, offset ? at.topLeft() + *offset : at.center());
}

// Scrolls the row at `index` into view, then clicks in `where` as clickAt.
inline void clickIn(QAbstractItemView& view, const QModelIndex& index, const std::function<QRect()>& where,
                    std::optional<QPoint> offset = std::nullopt) {
  ASSERT_TRUE(index.isValid());
  view.scrollTo(index);
  clickAt(view, where(), "such control on the row", offset);
}

template <class Delegate, class Control>
void clickControl(QAbstractItemView& view, const Delegate& rows, const QModelIndex& index, Control control) {
  clickIn(view, index, [&] { return rows.controlRect(index, control); });
}

// `control`: a name of entity_control or the key of a page's action.
inline void pressRowControl(ManagedEntityList& list, qint64 id, const QString& control) {
  clickAt(list.view(), list.controlRect(id, control), control.toStdString() + " on row " + std::to_string(id));
}

inline void pressRowControl(ManagedEntityList& list, qint64 id, const char16_t* control) {
  pressRowControl(list, id, QString::fromUtf16(control));
}

// `control`: a name of trash_control.
inline void pressTrashControl(TrashDialog& dialog, qint64 id, const char16_t* control) {
  const QString name = QString::fromUtf16(control);
  clickAt(dialog.rows(), dialog.controlRect(id, name), name.toStdString() + " on item " + std::to_string(id));
}

}  // namespace pv::testsupport
