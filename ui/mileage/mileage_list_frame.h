// What the vehicles, rates and rules tabs share: a centred progress
// indicator until the first list, the failure's words under the tab's
// prefix, the tab's empty state, or the rows divided by thin lines; and a
// row of icon, title, optional subtitle and trailing actions that opens its
// entry when clicked elsewhere. Small lists: a widget per row. UI thread
// only.
#pragma once

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/mileage/mileage_glyphs.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace pv::mileage {

struct MileageListTexts {
  QString name;           // object names: "<name>-loading", "<name>-error", ...
  QString failurePrefix;  // "Could not load vehicles:"
  MileageGlyph emptyIcon;
  QString emptyTitle;
  QString emptyMessage;
};

class MileageListFrame final : public QWidget {
 public:
  enum Page { loading, failure, empty, list };

  explicit MileageListFrame(MileageListTexts texts, QWidget* parent = nullptr);

  void showLoading();
  // The prefix, a line break and `error`.
  void showFailure(const QString& error);
  // The rows in order, the empty state for none; the frame takes them.
  void showRows(const std::vector<QWidget*>& rows);
  [[nodiscard]] Page shown() const;
  // A failure bar with `words`, once while the same words show.
  void failed(const QString& words);
  // After the write, a failure bar of `what` (such as "Could not delete this
  // vehicle:"), a blank and the fault's words when it failed.
  void reportFailure(const QFuture<void>& write, const QString& what);

  // Runs `refresh` once the graph has settled, for every change told
  // meanwhile.
  void setRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
  void refreshSoon();

 private:
  MileageListTexts texts_;
  std::function<void()> refresh_;
  bool refreshPending_ = false;
  QStackedWidget* stack_;
  QLabel* error_;
  QWidget* rows_;
  QVBoxLayout* rowColumn_;
};

// Asks "<title>" with `text`, "Cancel" and "Delete" (object names
// "<name>-delete-question", "-delete-cancel", "-delete-confirm"); true only
// for Delete. False too when `parent` went meanwhile.
[[nodiscard]] bool askToDelete(QWidget* parent, const QString& name, const QString& title, const QString& text);

class MileageListRow final : public QWidget {
 public:
  // `prefix`: object names "<prefix>-row-<uid>", "<prefix>-title", ...
  MileageListRow(const QString& prefix, const QString& uid, const QIcon& icon, const QString& title,
                 const std::optional<QString>& subtitle, std::function<void()> open, QWidget* parent = nullptr);
  // An action at the end of the row, after those added before.
  void addTrailing(QWidget* action);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> open_;
  QHBoxLayout* row_;
};

}  // namespace pv::mileage
