#include "ui/register/export/register_export_commands.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/async_value.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/resilience.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/print/grid_print.h"
#include "ui/register/export/register_export.h"

namespace pv {

namespace {

int placesOf(StateContainer& state, qint64 accountId) {
  const std::optional<MoneyStyle> style = state.read(registerAccountMoneyStyleProvider, accountId);
  return style ? style->decimalPlaces : MoneyStyle::pending().decimalPlaces;
}

IdNames accountNames(StateContainer& state) {
  IdNames names;
  const AsyncValue<std::vector<Account>> accounts = state.read(accountsStreamProvider);
  if (const std::vector<Account>* all = accounts.dataOrNull()) {
    for (const Account& account : *all) names.emplace(account.id, account.name);
  }
  return names;
}

const std::vector<RegisterRow>& rowsOf(const RegisterView& view) {
  static const std::vector<RegisterRow> none;
  return view.data.rows ? *view.data.rows : none;
}

}  // namespace

const ComputedProvider<RegisterSavePanelMaker> registerSavePanelProvider(
    QStringLiteral("registerSavePanelProvider"),
    [](Ref&) -> RegisterSavePanelMaker { return [](QWidget* context) { return platformSavePanel(context); }; });

const ComputedProvider<RegisterPrintDialogMaker> registerPrintDialogProvider(
    QStringLiteral("registerPrintDialogProvider"),
    [](Ref&) -> RegisterPrintDialogMaker { return [](QWidget* context) { return platformPrintDialog(context); }; });

void exportRegister(QWidget& body, StateContainer& state, qint64 accountId, const QString& format) {
  const AsyncValue<RegisterView> view = state.read(registerViewProvider, accountId);
  const RegisterView* shown = view.dataOrNull();
  if (shown == nullptr) return;
  const std::vector<RegisterRow>& rows = rowsOf(*shown);
  const int places = placesOf(state, accountId);
  const LoftdeskDateFormat dates = state.read(loftdeskDateFormatProvider);
  const NumberMarks marks = state.read(readFileMarksProvider);
  const QString& name = shown->account.name;
  QString text;
  if (format == QLatin1String("csv")) {
    text = registerToCsv(rows, places);
  } else if (format == QLatin1String("txt")) {
    text = registerToTxt(rows, dates, places, marks);
  } else if (format == QLatin1String("html")) {
    text = registerToHtml(rows, name, dates, places, marks);
  } else if (format == QLatin1String("qif")) {
    text = registerToQif(rows, accountNames(state), places);
  } else {
    return;
  }
  const QPointer<QWidget> alive(&body);
  const RegisterSavePanelMaker panelFor = state.read(registerSavePanelProvider);
  try {
    const std::optional<QString> path =
        saveTextFile(text, format, registerExportFileName(name, format), panelFor(&body));
    if (!path || alive.isNull()) return;
    if (SnackBarHost* host = nearestSnackBarHost(&body)) host->show({.message = describeSaveResult(*path)});
  } catch (...) {
    if (alive.isNull()) return;
    const QString words = state.read(liveCatalogueProvider)->accountsExportFailed(errorText(std::current_exception()));
    if (SnackBarHost* host = nearestSnackBarHost(&body)) {
      host->show({.message = words, .showCloseIcon = true, .persistent = true});
    }
  }
}

void printRegister(QWidget& body, StateContainer& state, qint64 accountId) {
  const AsyncValue<RegisterView> view = state.read(registerViewProvider, accountId);
  const RegisterView* shown = view.dataOrNull();
  if (shown == nullptr) return;
  const ReportGrid grid = registerPrintGrid(rowsOf(*shown), state.read(loftdeskDateFormatProvider),
                                            placesOf(state, accountId), state.read(readFileMarksProvider));
  const QPointer<QWidget> alive(&body);
  try {
    const std::unique_ptr<GridPrintDialog> dialog = state.read(registerPrintDialogProvider)(&body);
    printGrid(grid, registerPrintTitle(shown->account.name), *dialog, *state.read(registerClockProvider));
  } catch (...) {
    if (alive.isNull()) return;
    if (SnackBarHost* host = nearestSnackBarHost(&body)) {
      showFailureSnackBarOnce(*host, errorText(std::current_exception()));
    }
  }
}

}  // namespace pv
