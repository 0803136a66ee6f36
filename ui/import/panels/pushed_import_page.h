// What the import pages share: a page pushed over the window (it covers the
// window, follows its resizes and is deleted once closed), the header bar
// and scrolling body they are built on, the swap of the view on show, and
// the doctor notice an import refreshes. UI thread only; closed() finishes
// on that thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <memory>

template <class T>
class QPromise;
class QVBoxLayout;

namespace pv {

class StateContainer;

class PushedImportPage : public QWidget {
 public:
  ~PushedImportPage() override;

  // Makes the page a child of `window` covering all of it, and shows it.
  void showOver(QWidget* window);
  // Finishes when the page has closed or gone.
  [[nodiscard]] QFuture<void> closed() const;

 protected:
  // Deleted once closed.
  PushedImportPage(const QString& objectName, QWidget* parent);

  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Whether the page has not closed yet.
  [[nodiscard]] bool isCurrent() const;
  // Closes the page and the pushed pages it lies over, back to the window.
  void closeToWindow();

 private:
  std::shared_ptr<QPromise<void>> closed_;
};

struct ImportPageBody {
  QWidget* body = nullptr;
  QVBoxLayout* column = nullptr;
};

// Lays out `page`: a bar with a back button that closes it and `title`
// ("import-app-bar", "import-back", "import-title"), over a scroll area
// ("import-scroll") holding the body ("import-body"). A centred column is
// at most 560 wide in the middle of the body; otherwise the column is the
// body's own layout.
ImportPageBody buildImportPage(QWidget* page, const QString& title, bool centred);

// Puts `next` in `column` in place of `current`, which is deleted later: a
// button of the old view may be the one that led here.
void replaceImportView(QVBoxLayout* column, QWidget*& current, QWidget* next);

// Has the doctor audit the document again and publish its notice count,
// while `owner` lives. Without a doctor the notice waits for the next audit.
void refreshImportDoctorNotice(StateContainer& container, QObject* owner);

}  // namespace pv
