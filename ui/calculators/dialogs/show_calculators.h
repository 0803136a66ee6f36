// Opening the loan, mortgage and savings calculators: each reads the stored
// inputs, then shows its modal dialog over `context` (the dialogs are in
// calculator_dialogs.h). UI thread only.
#pragma once

#include <QFuture>

class QWidget;

namespace pv {

class StateContainer;

// Each finishes once its dialog has closed, or as soon as the stored inputs
// are read when `context` went meanwhile.
QFuture<void> showLoanCalculator(QWidget* context, StateContainer& container);
QFuture<void> showMortgageCalculator(QWidget* context, StateContainer& container);
QFuture<void> showSavingsCalculator(QWidget* context, StateContainer& container);

}  // namespace pv
