// How a screen prints a report grid under its title: the print
// preview over the page, replaced by a fake printer in tests. UI thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

struct ReportGrid;

using ReportPrinter = std::function<void(QWidget* context, const ReportGrid& grid, const QString& title)>;

// The platform's print preview; a failure shows on the window's message bar.
extern const ComputedProvider<ReportPrinter> reportPrinterProvider;

}  // namespace pv
