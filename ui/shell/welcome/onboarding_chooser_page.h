// The first-run chooser, shown once over the shell for a document that has
// never been onboarded: import the user's data, load the sample document or
// start fresh. It closes itself once the user has chosen. closed() finishes
// on the page's thread.
#pragma once

#include <QFuture>
#include <QWidget>

#include <memory>

template <class T>
class QPromise;
class QPushButton;

namespace pv {

class StateContainer;

class OnboardingChooserPage final : public QWidget {
 public:
  // `container` must outlive the page. Deleted once closed.
  explicit OnboardingChooserPage(StateContainer& container, QWidget* parent = nullptr);
  ~OnboardingChooserPage() override;

  // Makes the page a child of `window` covering all of it, for as long as
  // it shows, and shows it.
  void showOver(QWidget* window);
  // Finishes when the page has closed or gone.
  [[nodiscard]] QFuture<void> closed() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void importData();
  void loadSample();
  void showFailure(const QString& message);
  // Choices are refused while one is under way.
  void setBusy(bool busy);

  StateContainer& container_;
  std::shared_ptr<QPromise<void>> closed_;
  QPushButton* import_;
  QPushButton* sample_;
  QPushButton* fresh_;
  bool busy_ = false;
};

}  // namespace pv
