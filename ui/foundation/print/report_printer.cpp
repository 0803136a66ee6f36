#include "ui/foundation/print/report_printer.h"

#include <exception>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/resilience.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/print/grid_print.h"

namespace pv {

const ComputedProvider<ReportPrinter> reportPrinterProvider(
    QStringLiteral("reportPrinterProvider"), [](Ref&) -> ReportPrinter {
      return [](QWidget* context, const ReportGrid& grid, const QString& title) {
        SnackBarHost* host = nearestSnackBarHost(context);
        try {
          const std::unique_ptr<GridPrintDialog> dialog = platformPrintDialog(context);
          printGrid(grid, title, *dialog, SystemClock());
        } catch (...) {
          if (host != nullptr) showFailureSnackBarOnce(*host, errorText(std::current_exception()));
        }
      };
    });

}  // namespace pv
