// The "Check Document" dialog: audits the open document as it opens, shows
// the findings by severity with a repair on each safely repairable one and
// one for all of them, or the healthy state, and audits again after every
// repair. One-time notices are marked seen once shown and stay listed in
// the dialog that showed them. UI thread only; showDoctorDialog's future
// finishes on the application's thread.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "documents/doctor/doctor_service.h"
#include "documents/doctor/document_audit.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pv {

class DoctorService;
class InlineFailure;
class StateContainer;

class DoctorDialog final : public QDialog {
 public:
  // Reads the doctor from `container`, which must outlive the dialog's
  // audits; sets the doctor notice count after each one.
  explicit DoctorDialog(StateContainer& container, QWidget* parent = nullptr);
  ~DoctorDialog() override;

  // The report on screen, carried notices appended; none before the first audit.
  [[nodiscard]] const std::optional<AuditReport>& shown() const noexcept { return shown_; }
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // The formula used last, while it can be undone from here.
  [[nodiscard]] const std::optional<FormulaUndo>& undoRecord() const noexcept { return undo_; }

  void reject() override;

 private:
  void runAudit(std::function<void()> then);
  // `succeeded` runs once the action's re-audit is shown.
  void guarded(std::function<QFuture<void>(DoctorService&)> action, std::function<void()> succeeded = {});
  void useFormula(const AuditFinding& finding);
  void undoFormula();
  void finishAudit(const AuditReport& report, const std::function<void()>& then);
  void render();
  [[nodiscard]] QWidget* buildBody();
  [[nodiscard]] QWidget* buildFindings();

  StateContainer& container_;
  std::optional<AuditReport> shown_;
  bool auditing_ = true;
  bool busy_ = false;
  std::optional<QString> auditFailure_;
  std::optional<QString> actionFailure_;
  std::map<QString, AuditFinding> notices_;  // shown in this dialog, by code
  std::optional<FormulaUndo> undo_;

  QVBoxLayout* bodyHolder_;
  QWidget* body_ = nullptr;
  InlineFailure* actionFailureLine_;
  QWidget* undoRow_;
  QPushButton* undoButton_;
  QPushButton* repairAll_;
  QPushButton* close_;
  std::shared_ptr<bool> alive_;
};

// Shows the dialog modally over `context`; the future completes when it
// has closed.
QFuture<void> showDoctorDialog(QWidget* context, StateContainer& container);

// The sentence shown for a failed repair: why it did not run when no backup
// could be made, else the classified fault's message.
[[nodiscard]] QString doctorActionFailureText(const std::exception_ptr& error);

}  // namespace pv
