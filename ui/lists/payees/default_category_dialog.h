// The question of a payee's default category: one field that completes
// from the category names, with "Clear" while the payee has one. UI thread
// only.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;

namespace pv {

class DefaultCategoryDialog final : public QDialog {
 public:
  static constexpr int kWidth = 380;

  // `current` is the payee's category name, none when it has none.
  DefaultCategoryDialog(const QString& payeeName, const std::optional<QString>& current, QStringList categoryNames,
                        QWidget* parent = nullptr);

  // The answer once closed: none for "Cancel", empty for "Clear", else the
  // trimmed text ("Save" with a blank field gives an empty answer too).
  [[nodiscard]] const std::optional<QString>& answer() const noexcept { return answer_; }
  [[nodiscard]] QLineEdit& field() const noexcept { return *field_; }
  [[nodiscard]] QCompleter& completer() const noexcept { return *completer_; }
  // The names offered for the field's text now.
  [[nodiscard]] QStringList offered() const;

 private:
  void offer(const QString& text);

  QStringList names_;
  QLineEdit* field_;
  QCompleter* completer_;
  QStringListModel* offers_;
  QLabel* refusal_;
  std::optional<QString> answer_;
};

// Asks modally over `parent`; the answer as above.
[[nodiscard]] std::optional<QString> askDefaultCategory(QWidget* parent, const QString& payeeName,
                                                        const std::optional<QString>& current,
                                                        const QStringList& categoryNames);

}  // namespace pv
