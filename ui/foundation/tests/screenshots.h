// Screen tests save what they drew into the folder named by PV_SCREENSHOTS,
// when it is set, so that the look can be checked by eye.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace pv::testsupport {

inline void saveScreenshot(QWidget& widget, const QString& name) {
  const QString folder = qEnvironmentVariable("PV_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  // The picture shows the layouts that the last change asked for.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace pv::testsupport
