// The loan and savings calculators over their largest schedules (1,200
// months): one recompute and redraw of the dialog after an edit (the
// engine, the money texts, the table's measuring and the paint of the rows
// in view), beside the engines alone. Every edit recomputes at once, so the
// dialog's figure should stay under one frame (16 ms).
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>

#include <memory>

#include "app/state/state_container.h"
#include "bench/widgets_main.h"
#include "core/calculators/loan_calculator.h"
#include "core/calculators/savings_calculator.h"
#include "documents/documents_state.h"
#include "investments/money_styles.h"
#include "investments/state/money_styles_state.h"
#include "ui/calculators/dialogs/calculator_dialogs.h"
#include "ui/calculators/form/calc_form.h"

namespace {

struct Calculators {
  QTemporaryDir support;
  pv::StateContainer container{overrides()};
  QWidget window;

  Calculators() {
    window.resize(1180, 760);
    window.show();
  }
  std::vector<pv::Override> overrides() {
    const QString folder = support.path();
    return {pv::Override::of(pv::applicationSupportDirectoryProvider,
                             pv::ComputedProvider<QString>(QStringLiteral("support"),
                                                           [folder](pv::Ref&) { return folder; })),
            pv::Override::of(pv::baseMoneyStyleProvider,
                             pv::ComputedProvider<pv::MoneyStyle>(
                                 QStringLiteral("style"), [](pv::Ref&) { return pv::usDollarMoneyStyle(); }))};
  }
};

template <class Dialog>
void recomputeAndRedraw(benchmark::State& state, const char* monthsKey, const char* amountKey) {
  Calculators calculators;
  auto* dialog = new Dialog(calculators.container, nlohmann::ordered_json::object(), &calculators.window);
  dialog->show();
  dialog->form().edit(QString::fromLatin1(monthsKey), QStringLiteral("1200"));
  dialog->repaint();
  int edit = 0;
  for (auto _ : state) {
    dialog->form().edit(QString::fromLatin1(amountKey), QString::number(1000 + (++edit % 7)));
    dialog->repaint();
  }
  state.counters["rows"] = dialog->table().rowCount();
  delete dialog;
}

void BM_LoanDialogRecompute(benchmark::State& state) {
  recomputeAndRedraw<pv::LoanCalculatorDialog>(state, "months", "amount");
}
BENCHMARK(BM_LoanDialogRecompute)->Unit(benchmark::kMillisecond);

void BM_SavingsDialogRecompute(benchmark::State& state) {
  recomputeAndRedraw<pv::SavingsCalculatorDialog>(state, "months", "monthly");
}
BENCHMARK(BM_SavingsDialogRecompute)->Unit(benchmark::kMillisecond);

void BM_LoanEngine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(pv::calculateLoan(1200, 1000, 10));
}
BENCHMARK(BM_LoanEngine)->Unit(benchmark::kMicrosecond);

void BM_SavingsEngine(benchmark::State& state) {
  const QDate start(2026, 1, 31);
  for (auto _ : state) benchmark::DoNotOptimize(pv::calculateSavings(1200, start, 5, 100, 0));
}
BENCHMARK(BM_SavingsEngine)->Unit(benchmark::kMicrosecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_WIDGETS();
