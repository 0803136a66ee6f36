// What every in-place editor of a register cell is given, and the
// single-line text editor of the number, comment and amount cells. The
// editor's own keys decide: Enter and Tab (with or without Shift) commit,
// Escape cancels, and Tab is caught before the window's focus chain sees
// it. UI thread only.
#pragma once

#include <QFuture>
#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>

namespace pv {

// How a value is committed: by Enter, by Tab, or because focus left.
enum class InlineCommit { enter, tab, blur };

struct InlineCellEditorRequest {
  QString initialText{};
  // None when the edit is finished, the empty text when the editor stays
  // open without words, else the refusal words it stays open with.
  std::function<QFuture<std::optional<QString>>(const QString& text, InlineCommit how)> onCommit{};
  std::function<void()> onCancel{};
  // True during the first moments of an edit: losing focus then takes it
  // back instead of committing.
  std::function<bool()> holdFocus{};
};

class InlineTextEditor final : public QLineEdit {
 public:
  // `amount`: end-aligned, with the plain money filter (digits, "." and ",").
  InlineTextEditor(InlineCellEditorRequest request, bool amount, QWidget* parent = nullptr);
  ~InlineTextEditor() override;

  [[nodiscard]] bool closed() const noexcept { return closed_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }

 protected:
  bool event(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void commit(InlineCommit how);
  void cancel();

  InlineCellEditorRequest request_;
  bool closed_ = false;
  bool busy_ = false;
};

// Whether a focus change with this reason moved the focus inside the
// window, rather than the window itself losing it.
[[nodiscard]] bool focusLeftWithinWindow(Qt::FocusReason reason);

}  // namespace pv
