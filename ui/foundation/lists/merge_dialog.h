// The merge dialog of the payee and category pages: picks what to merge and
// what to merge it into, runs the caller's merge and shows the caller's
// words for a refused one. The dialog never compares source and target
// itself; the merge refuses equal ones. UI thread only; the merge's future
// may finish on any thread and is watched.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

class MergeRefusedException;
class SuggestionField;

struct MergeChoice {
  qint64 id = 0;
  QString name;
  friend bool operator==(const MergeChoice&, const MergeChoice&) = default;
};

// A name field over the choices: suggestions by containment, and a typed
// name that matches exactly one choice (trimmed, any case) picks it.
class ChoicePicker final : public QWidget {
 public:
  ChoicePicker(const QString& key, const QString& label, std::vector<MergeChoice> choices,
               std::optional<MergeChoice> initial, std::function<void(const std::optional<MergeChoice>&)> onPicked,
               QWidget* parent = nullptr);

  [[nodiscard]] SuggestionField& field() const noexcept { return *field_; }
  [[nodiscard]] const std::optional<MergeChoice>& choice() const noexcept { return choice_; }
  // The suggestions for a text, in the choices' order.
  [[nodiscard]] std::vector<MergeChoice> suggestionsFor(const QString& text) const;

 private:
  void edited(const QString& text);
  void suggest();

  std::vector<MergeChoice> choices_;
  std::optional<MergeChoice> choice_;
  std::function<void(const std::optional<MergeChoice>&)> onPicked_;
  SuggestionField* field_;
  std::vector<MergeChoice> shown_;
};

struct MergeDialogParts {
  QString title;
  QString sourceLabel;
  QString targetLabel;
  std::vector<MergeChoice> choices{};
  std::optional<MergeChoice> initialSource{};
  // When given, the sources are what the page has selected and this text
  // stands for them; onMerge then gets no source.
  std::optional<QString> fixedSourcesText{};
  std::function<QFuture<void>(const std::optional<MergeChoice>& source, const MergeChoice& target)> onMerge{};
  std::function<QString(const MergeRefusedException&)> refusalText{};
  // Errors of onMerge other than a refusal: the dialog stays open.
  std::function<void(std::exception_ptr)> reportError{};
};

class MergeDialog final : public QDialog {
 public:
  explicit MergeDialog(MergeDialogParts parts, QWidget* parent = nullptr);
  ~MergeDialog() override;

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] QString refusal() const;
  // As pressing OK; ignored while busy.
  void confirm();

 private:
  void refuse(const MergeRefusedException& refusal);
  void clearRefusal();
  void finished(QFuture<void> merge);

  MergeDialogParts parts_;
  std::optional<MergeChoice> source_;
  std::optional<MergeChoice> target_;
  bool busy_ = false;
  QLabel* refusal_;
  QPushButton* ok_;
};

// Opens the dialog modally over `context`; returns when it has closed.
void showMergeDialog(QWidget* context, MergeDialogParts parts);

}  // namespace pv
