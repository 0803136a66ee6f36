// One entry of the welcome page's recent list: opens the document when its
// file exists, and offers to drop the entry from the list.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

#include "documents/recents/document_meta.h"

namespace pv {

class AppLocalizations;

// How long ago `then` was, seen at `now`: "just now" under a minute (and for
// a moment in the future), then minutes, hours, days, weeks, months, years.
[[nodiscard]] QString agoText(const AppLocalizations& text, const QDateTime& then, const QDateTime& now);

// The path up to, not including, its last "/" component; empty without "/".
[[nodiscard]] QString folderOf(const QString& path);

class RecentTile final : public QWidget {
 public:
  RecentTile(const DocumentMeta& entry, bool exists, const QDateTime& now, std::function<void()> open,
             std::function<void()> remove, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool exists_;
  std::function<void()> open_;
};

}  // namespace pv
