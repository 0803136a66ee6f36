// The payee and category cells' in-place editor: a single-line field with
// its own frameless pop-up below it (not a completer, whose pop-up would
// take the keys) listing up to eight matching names and any refusal words.
// Arrow keys move the highlight, Enter picks or commits, Tab takes the
// highlighted name and commits, Escape cancels; Shift+Tab is left to the
// window. UI thread only.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "ui/register/inline/inline_cell_editor.h"

class QLabel;
class QListWidget;

namespace pv {

class StateContainer;

enum class InlineNameKind { payee, category };

struct InlineEditorColours {
  QColor error{0xB3, 0x26, 0x1E};
  QColor highlight{0xE8, 0xDE, 0xF8};  // the highlighted suggestion's background
  QColor surface{Qt::white};
  QColor text{Qt::black};
};

class InlineNameEditor final : public QLineEdit {
 public:
  InlineNameEditor(InlineNameKind kind, std::vector<QString> names, InlineCellEditorRequest request,
                   InlineEditorColours colours, QWidget* parent = nullptr);
  ~InlineNameEditor() override;

  void setNames(std::vector<QString> names);
  // The names offered for the present text, in the order of the list.
  [[nodiscard]] std::vector<QString> suggestions() const;
  [[nodiscard]] std::optional<int> highlighted() const noexcept { return highlighted_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }
  [[nodiscard]] bool done() const noexcept { return done_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // The pop-up; null until the editor is first shown.
  [[nodiscard]] QWidget* popup() const { return popup_.data(); }

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // True when the key was the editor's.
  bool onKey(const QKeyEvent& key);
  void pick(int index);
  void commit(InlineCommit how, std::optional<QString> given = std::nullopt);
  void keepOpen(const QString& words);
  void cancel();
  void showPopup();
  void refreshPopup();

  InlineNameKind kind_;
  std::vector<QString> names_;
  InlineCellEditorRequest request_;
  InlineEditorColours colours_;
  std::optional<int> highlighted_;
  std::optional<QString> error_;
  bool busy_ = false;
  bool done_ = false;
  QPointer<QWidget> popup_;
  QLabel* errorLine_ = nullptr;
  QListWidget* list_ = nullptr;
};

// Builds the name editor for a request, its names following the active
// portfolio's payees or categories (none while they load).
using InlineEditorBuilder = std::function<QWidget*(InlineCellEditorRequest request, QWidget* parent)>;
[[nodiscard]] InlineEditorBuilder payeeInlineEditorBuilder(StateContainer& container, InlineEditorColours colours);
[[nodiscard]] InlineEditorBuilder categoryInlineEditorBuilder(StateContainer& container, InlineEditorColours colours);

}  // namespace pv
