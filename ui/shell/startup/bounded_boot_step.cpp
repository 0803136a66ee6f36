#include "ui/shell/startup/bounded_boot_step.h"

#include "ui/shell/startup/diagnostics.h"

namespace pv::boot_detail {

// No stack trace is kept with a C++ exception: the line ends after its break.
void stepFailed(const QString& label, const std::exception_ptr& error) {
  diagnosticLine(QStringLiteral("[Q-380] boot step \"%1\" failed: %2\n").arg(label, diagnosticText(error)));
}

void stepOverran(const QString& label, std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  diagnosticLine(QStringLiteral("[Q-380] boot step \"%1\" did not complete within %2s — proceeding as if it had not run.")
                     .arg(label)
                     .arg(seconds));
}

void giveUpFailed(const QString& label, const std::exception_ptr& error) {
  diagnosticLine(QStringLiteral("[Q-917] give-up hook of boot step \"%1\" failed: %2\n").arg(label, diagnosticText(error)));
}

}  // namespace pv::boot_detail
