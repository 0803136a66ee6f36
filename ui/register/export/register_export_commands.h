// The register's export and print commands: the account's lines as the
// register view has them now (bills left out, reconciled lines left out
// while they are hidden; no sort, search or filter applied) written where
// the save panel says, or printed. UI thread only.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"
#include "ui/foundation/lists/list_export.h"

class QWidget;

namespace pv {

class GridPrintDialog;

// The save panel over a screen; the platform's save dialog unless replaced.
using RegisterSavePanelMaker = std::function<SavePanel(QWidget* context)>;
extern const ComputedProvider<RegisterSavePanelMaker> registerSavePanelProvider;
// The print dialog over a screen; the platform's print preview unless
// replaced.
using RegisterPrintDialogMaker = std::function<std::unique_ptr<GridPrintDialog>(QWidget* context)>;
extern const ComputedProvider<RegisterPrintDialogMaker> registerPrintDialogProvider;

// `format` is "csv", "txt", "html" or "qif"; any other does nothing, as does
// a view without lines yet. Says "Saved to …" after a save on the body's
// message bar, nothing after a cancel or once the body is gone, and
// "Export failed: …" for a failure. Never throws.
void exportRegister(QWidget& body, StateContainer& state, qint64 accountId, const QString& format);
// Prints the lines under "Register - " and the account's name; nothing
// without a view. A failure shows on the message bar. Never throws.
void printRegister(QWidget& body, StateContainer& state, qint64 accountId);

}  // namespace pv
