// The chips of the top bar that say where the user is: the open document
// and its newest backup. Each follows its values in the state graph and
// comes in a wide form (text whole) and a compact one (text cut to one line
// with an ellipsis). UI thread only.
#pragma once

#include <QLabel>
#include <QWidget>

#include <vector>

#include "documents/backups/document_backups.h"
#include "app/preferences/date_format_preference.h"
#include "ui/shell/topbar/top_bar_icons.h"

namespace pv {

class StateContainer;

// A label that draws its text cut with an ellipsis when it is narrower
// than the text, and then may shrink; text() stays whole.
class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setElides(bool elides);
  [[nodiscard]] QSize minimumSizeHint() const override;
  // The text as drawn at the current width.
  [[nodiscard]] QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool elides_ = false;
};

// A glyph of 16 in the outline colour, 4 pixels, and the text in the small
// body style.
class BarChip : public QWidget {
 public:
  BarChip(BarGlyph glyph, bool compact, QWidget* parent);
  [[nodiscard]] ElidedLabel* label() const noexcept { return label_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintGlyph();

  BarGlyph glyph_;
  QLabel* icon_;
  ElidedLabel* label_;
};

// The open document's display name; its tooltip is the full path, or "The
// default document" when it has none. Hidden while the session has no name.
class DocumentIdentityChip final : public BarChip {
 public:
  DocumentIdentityChip(StateContainer& container, bool compact, QWidget* parent);
};

// "Backup {when}" of the newest backup, worded when the chip is drawn
// again (a new list, another date format); it takes no space while no list
// is loaded, when the list failed, and when it is empty.
class LastBackupChip final : public BarChip {
 public:
  LastBackupChip(StateContainer& container, bool compact, QWidget* parent);

 private:
  void refresh();
  StateContainer& container_;
  std::vector<BackupEntry> backups_;  // empty while none are loaded
  LoftdeskDateFormat format_;
};

}  // namespace pv
