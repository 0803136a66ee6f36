// "Tidy payees": shows what the payee tidy would do, lets the user tick the
// suggested merges of payees that start with the same words, applies the
// tidy and undoes the last one. Results that arrive after the dialog closed
// are dropped; the work itself goes on. UI thread only; showPayeeTidyDialog's
// future finishes on the application's thread.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ledger/payees/payee_tidy_plan.h"
#include "ledger/payees/payee_tidy_service.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace pv {

class StateContainer;

class PayeeTidyDialog final : public QDialog {
 public:
  enum class Step { preview, suggestions, done };

  static constexpr int kWidth = 640;
  static constexpr int kHeight = 640;

  // Takes the tidy from payeeTidyServiceProvider of `container`, which must
  // outlive the dialog; starts loading at once.
  explicit PayeeTidyDialog(StateContainer& container, QWidget* parent = nullptr);
  ~PayeeTidyDialog() override;

  [[nodiscard]] Step step() const noexcept { return step_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }
  [[nodiscard]] const std::set<QString>& ticked() const noexcept { return ticked_; }

  void done(int result) override;

 private:
  void load();
  void loadFailed(const std::exception_ptr& error);
  void apply();
  void undo();
  void setTicked(const QString& key, bool on);
  void setStep(Step step);
  struct Loaded;
  void loadRest(std::shared_ptr<PayeeTidyService> tidy, std::shared_ptr<Loaded> loaded);
  void finishLoad(Loaded& loaded);
  [[nodiscard]] std::shared_ptr<PayeeTidyService> service() const;

  // The body anew for the step and what was loaded; the frame's parts.
  void showBody();
  void updateControls();
  [[nodiscard]] QWidget* previewView();
  [[nodiscard]] QWidget* suggestionsView();
  [[nodiscard]] QWidget* doneView();
  [[nodiscard]] QString backText() const;

  StateContainer& container_;
  Step step_ = Step::preview;
  bool busy_ = true;
  bool closed_ = false;
  std::optional<QString> error_;
  std::optional<PayeeTidyPlan> plan_;
  std::vector<PayeeSuggestion> suggestions_;
  std::set<QString> ticked_;
  std::map<qint64, QString> payeeNames_;
  std::optional<PayeeTidyLog> lastTidy_;
  std::optional<PayeeTidyOutcome> outcome_;
  std::optional<QString> notice_;

  QWidget* errorCard_;
  QLabel* errorText_;
  QLabel* noticeLabel_;
  QVBoxLayout* bodyHolder_;
  QWidget* body_ = nullptr;
  QProgressBar* progress_;
  // Parts of the body shown; null when it has none.
  QPushButton* undoButton_ = nullptr;
  QPushButton* reviewButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QPushButton* backButton_ = nullptr;
  std::map<QString, QCheckBox*> checks_;
};

// Opens the dialog modally over `context`, 640 by 640; the future finishes
// when it has closed.
QFuture<void> showPayeeTidyDialog(QWidget* context, StateContainer& container);

}  // namespace pv
