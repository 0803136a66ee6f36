// A one-line field with a list of suggestions under it that the owner
// refills for each edit; picking one (click, or Enter on the highlighted
// one) puts its text in the field. UI thread only.
#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <vector>

class QCompleter;
class QStandardItemModel;

namespace pv {

struct Suggestion {
  QString text;
  QString key{};  // kept in the entry's Qt::UserRole
};

class SuggestionField final : public QLineEdit {
 public:
  explicit SuggestionField(QWidget* parent = nullptr);

  // Replaces the list; shows it while the field has focus and it is not
  // empty.
  void setSuggestions(const std::vector<Suggestion>& suggestions);
  [[nodiscard]] const std::vector<Suggestion>& suggestions() const noexcept { return suggestions_; }
  // Called with the position of a picked suggestion, after its text is in
  // the field.
  void setOnPicked(std::function<void(int)> onPicked) { onPicked_ = std::move(onPicked); }
  // Picks the suggestion at `index` as a click would.
  void pick(int index);
  [[nodiscard]] QCompleter* suggestionList() const noexcept { return completer_; }

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  QCompleter* completer_;
  QStandardItemModel* model_;
  std::vector<Suggestion> suggestions_;
  std::function<void(int)> onPicked_;
};

}  // namespace pv
