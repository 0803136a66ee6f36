// The application's main window, owned by the host program.
#pragma once

#include <QMainWindow>

namespace pv {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr QSize kDefaultSize{1180, 760};
  static constexpr QSize kMinimumSize{960, 640};

  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace pv
