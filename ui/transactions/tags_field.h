// The transaction dialog's tags: one selectable chip per tag of the
// document, drawn with its colour, and a "New tag" chip that has a tag made
// by name and selects it. The selection is the dialog's: each change hands
// it a new set. UI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <QFuture>

#include <functional>
#include <set>
#include <vector>

#include "app/state/state_fwd.h"
#include "database/tables/tags_table.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace pv {

class FlowLayout;

class TagsField final : public QWidget {
 public:
  using Changed = std::function<void(std::set<qint64> tagIds)>;
  // The id of the tag of a trimmed name, made when there is none; the
  // future may finish on any thread.
  using TagMaker = std::function<QFuture<qint64>(const QString& name)>;
  // `state` outlives the field; `grown` runs after the chips were drawn again.
  TagsField(StateContainer& state, std::set<qint64> selected, Changed changed, TagMaker makeTag,
            std::function<void()> grown = {}, QWidget* parent = nullptr);
  ~TagsField() override;

  // What the chips show as selected.
  void setSelected(std::set<qint64> selected);
  // Shows the "New tag" dialog; a trimmed name that is not empty selects the
  // tag of that name, made when there is none.
  void quickCreate();

  static constexpr int kDotSize = 10;

 private:
  void redraw();
  void create(const QString& name);

  StateContainer& state_;
  std::set<qint64> selected_;
  Changed changed_;
  TagMaker makeTag_;
  std::function<void()> grown_;
  std::vector<Tag> tags_;
  bool redrawQueued_ = false;
  FlowLayout* chips_ = nullptr;
  QLabel* error_ = nullptr;
};

// The "New tag" question: one name field, "Cancel" and "Add"; Enter in the
// field adds.
class NewTagDialog final : public QDialog {
 public:
  explicit NewTagDialog(QWidget* parent = nullptr);
  [[nodiscard]] QString name() const;

 private:
  void offer();

  QLineEdit* name_;
  QLabel* refusal_;
};

}  // namespace pv
