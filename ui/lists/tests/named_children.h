// Finding and pressing a page's or a dialog's controls by object name.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QObject>
#include <QString>
#include <QWidget>

namespace pv::testsupport {

template <class W = QWidget>
W* find(const QObject& root, const QString& name) {
  return root.findChild<W*>(name);
}

inline void click(const QObject& root, const QString& name) {
  auto* button = find<QAbstractButton>(root, name);
  ASSERT_NE(button, nullptr) << name.toStdString();
  button->click();
}

}  // namespace pv::testsupport
