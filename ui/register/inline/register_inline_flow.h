// Editing register cells in place: a double click on an editable cell
// opens its one editor as the cell's index widget (any other cell opens the
// transaction as Edit does), a committed value goes through the page's
// inline commit, and after Enter or Tab the grid's current cell moves on.
// A number already used in the account is questioned first. The view's own
// editing stays off; while an editor is open the grid's keys skip what the
// editor passes on. UI thread only.
#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/register/inline/inline_cell_editor.h"
#include "ui/register/inline/inline_name_editor.h"

class QEvent;
class QModelIndex;

namespace pv {

class Clock;
class RegisterGrid;
class RegisterPage;
class StateContainer;
struct RegisterRow;

// The register's one edit in place.
struct InlineEdit {
  qint64 transactionId = 0;
  QString field;  // one of inlineEditableFields
  int serial = 0;  // tells a reopened edit of the same cell from the last one
  friend bool operator==(const InlineEdit&, const InlineEdit&) = default;
};

// The first of `visibleFields` after `current` that passes `hasInlineEditor`;
// none at the end, and none when `current` is not among them.
[[nodiscard]] std::optional<QString> nextTabField(const std::vector<QString>& visibleFields, const QString& current,
                                                  const std::function<bool(const QString&)>& hasInlineEditor);
// Payee and category have their own editors; the other fields edited in place
// have the text editor, the state picker or the date picker.
[[nodiscard]] bool hasInlineEditor(const QString& field);

class RegisterInlineFlow final : public QObject {
 public:
  // Lives as a child of `grid`; `page` outlives it.
  RegisterInlineFlow(RegisterPage& page, StateContainer& container, RegisterGrid& grid, std::shared_ptr<Clock> clock,
                     InlineEditorColours colours);
  ~RegisterInlineFlow() override;

  [[nodiscard]] bool editing() const noexcept { return edit_.has_value(); }
  [[nodiscard]] const std::optional<InlineEdit>& edit() const noexcept { return edit_; }
  // The open editor; null while none is open.
  [[nodiscard]] QWidget* editor() const { return editor_.data(); }

  // As a double click on that grid cell.
  void cellDoubleTapped(const QModelIndex& index);
  void startInline(const RegisterRow& row, const QString& field);
  // Ends the edit without committing and gives the grid the focus back.
  // A reset of the grid's rows, or the removal of the edited line, drops the
  // edit unsaved by itself.
  void closeInline();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  [[nodiscard]] QWidget* buildEditor(const RegisterRow& row, const InlineEdit& edit, QWidget* parent);
  [[nodiscard]] bool holdFocus() const;
  [[nodiscard]] bool onScreen() const;
  [[nodiscard]] const RegisterRow* shownRow(qint64 id) const;
  QFuture<std::optional<QString>> commitText(const InlineEdit& edit, const QString& text, InlineCommit how);
  QFuture<std::optional<QString>> applyText(const InlineEdit& edit, const QString& text, InlineCommit how);
  QFuture<bool> confirmCheckNumber(qint64 transactionId, const QString& number);
  void finishCommit(const InlineEdit& edit, InlineCommit how);
  void pickDate(const RegisterRow& row);
  // Forgets the edit at once, leaving its widget to whoever removes it.
  void discard();

  RegisterPage& page_;
  StateContainer& container_;
  RegisterGrid& grid_;
  std::shared_ptr<Clock> clock_;
  InlineEditorColours colours_;
  std::optional<InlineEdit> edit_;
  int serial_ = 0;
  QDateTime startedAt_;
  QPersistentModelIndex cell_;
  QPointer<QWidget> host_;
  QPointer<QWidget> editor_;
  const QEvent* skipped_ = nullptr;  // a key the editor passed on, for the grid to leave alone
};

}  // namespace pv
