// The Home section: on every change of what it reads it takes a snapshot of
// the open document's active portfolio, computes the cards' figures off the
// UI thread and lays out the cards the home layout shows, in its order. The
// changes of one turn of the event loop make one computation, from the next
// turn, of the last snapshot; a computation overtaken by a newer snapshot
// stops at its next part and its result is dropped. Before the portfolio has an
// account it shows the welcome screen. Object names: "dashboard-loading",
// "dashboard-error", "dashboard-welcome" (with "dashboard-import" and
// "dashboard-load-sample"), "dashboard-scroll", "dashboard-customize",
// "home-summary" (with "metric-net-worth", "metric-spending",
// "metric-income", "metric-net"), "home-accounts", "home-upcoming" and
// "home-forecast". UI thread only.
#pragma once

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace pv {

class DashboardTotals;
class StateContainer;
enum class HomeCard;
struct DashboardFigures;
struct DashboardInputs;
struct DashboardSnapshot;
struct ShownCards;

// Below this window width the summary shows two rows of two tiles.
inline constexpr int kCompactHomeWidth = 600;

class DashboardPage final : public QWidget {
 public:
  // `container` must outlive the page.
  explicit DashboardPage(StateContainer& container, QWidget* parent = nullptr);
  ~DashboardPage() override;

  // The figures shown now; null before the first computation ended.
  [[nodiscard]] std::shared_ptr<const DashboardFigures> figures() const { return figures_; }

  // For tests: the computations started, and those of them that stopped
  // early because newer inputs overtook them.
  struct FigureRuns {
    int started = 0;
    int cancelled = 0;
  };
  [[nodiscard]] FigureRuns figureRuns() const { return runs_; }
  // For tests: called on the figures' thread as each computation begins,
  // with its snapshot.
  void setFiguresStartHook(std::function<void(const DashboardSnapshot&)> hook) { startHook_ = std::move(hook); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void inputsChanged(const std::shared_ptr<const DashboardInputs>& inputs);
  void startFigures();
  void cancelFigures();
  void showLoading();
  // Whether the page shows the state of this object name (not cards).
  [[nodiscard]] bool showingState(const QString& name) const;
  void computed(std::uint64_t generation, std::shared_ptr<const DashboardFigures> figures);
  void showContent(QWidget* content);
  // The cards anew, or, while the page shows cards of the same layout and
  // look, those whose inputs changed; the accounts card takes its new
  // ledger in place.
  void showCards();
  void updateCards();
  [[nodiscard]] QWidget* makeCard(HomeCard card, QWidget* list);
  [[nodiscard]] QWidget* welcomeScreen();
  [[nodiscard]] QWidget* summaryCard(bool compact);
  void loadSample();
  void showFailure(const QString& message);

  StateContainer& container_;
  QVBoxLayout* frame_;
  QWidget* content_ = nullptr;
  std::shared_ptr<const DashboardInputs> inputs_;
  std::shared_ptr<const DashboardFigures> figures_;
  std::unique_ptr<ShownCards> shown_;  // while the page shows cards
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<bool>> running_;  // the cancellation flag of the computation under way
  // The sums over the transaction list, kept from one computation to the
  // next; dropped with the list when the page shows no cards of it.
  std::shared_ptr<DashboardTotals> totals_;
  std::function<void(const DashboardSnapshot&)> startHook_;
  FigureRuns runs_;
  bool startQueued_ = false;
  bool compact_ = false;
  bool showingCards_ = false;
  bool sampleBusy_ = false;
};

}  // namespace pv
