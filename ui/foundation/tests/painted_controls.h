// Pressing the controls that a list's delegate draws in its rows, with the
// mouse where they are drawn, as a person would.
#pragma once

#include <gtest/gtest.h>

#include <QListView>
#include <QString>
#include <QTest>

#include "ui/foundation/lists/managed_entity_delegate.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/foundation/lists/trash_dialog.h"
#include "ui/foundation/lists/trash_rows.h"

namespace pv::testsupport {

// `control`: a name of entity_control or the key of a page's action.
inline void pressRowControl(ManagedEntityList& list, qint64 id, const QString& control) {
  const QRect at = list.controlRect(id, control);
  ASSERT_FALSE(at.isEmpty()) << "no " << control.toStdString() << " on row " << id;
  QTest::mouseClick(list.view().viewport(), Qt::LeftButton, {}, at.center());
}

inline void pressRowControl(ManagedEntityList& list, qint64 id, const char16_t* control) {
  pressRowControl(list, id, QString::fromUtf16(control));
}

// `control`: a name of trash_control.
inline void pressTrashControl(TrashDialog& dialog, qint64 id, const char16_t* control) {
  const QRect at = dialog.controlRect(id, QString::fromUtf16(control));
  ASSERT_FALSE(at.isEmpty()) << "no " << QString::fromUtf16(control).toStdString() << " on item " << id;
  QTest::mouseClick(dialog.rows().viewport(), Qt::LeftButton, {}, at.center());
}

}  // namespace pv::testsupport
