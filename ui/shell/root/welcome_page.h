// The page shown while no document is open. For now it offers only to go on
// with the default document.
#pragma once

#include <QWidget>

namespace pv {

class StateContainer;

class WelcomePage final : public QWidget {
 public:
  // `container` must outlive the page.
  explicit WelcomePage(StateContainer& container, QWidget* parent = nullptr);
};

}  // namespace pv
