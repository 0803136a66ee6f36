// The application's main window, owned by the host program.
#pragma once

#include <QMainWindow>

namespace pv {

class StateContainer;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr QSize kDefaultSize{1180, 760};
  static constexpr QSize kMinimumSize{960, 640};

  // Shows the application shell over `container`, which must outlive the window.
  explicit MainWindow(StateContainer& container, QWidget* parent = nullptr);
};

}  // namespace pv
