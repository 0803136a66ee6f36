// The capture screen tests' lookup of a shown widget by its name.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "core/tests/test_application.h"

namespace pv::testsupport {

// The first child of `root` called `name` that is shown, once widgets
// deleted later have gone; none when no such child is shown.
template <class T = QWidget>
T* shownIn(QWidget& root, const QString& name) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (T* found : root.findChildren<T*>(name)) {
    if (found->isVisibleTo(&root)) return found;
  }
  return nullptr;
}
// The text of the shown label called `name`, empty when none is shown.
inline QString shownTextIn(QWidget& root, const QString& name) {
  auto* label = shownIn<QLabel>(root, name);
  return label != nullptr ? label->text() : QString();
}
inline bool waitForShown(QWidget& root, const QString& name) {
  return spinUntil([&] { return shownIn(root, name) != nullptr; });
}

}  // namespace pv::testsupport
