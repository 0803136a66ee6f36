// The About dialog: the product, the running version, the software update
// section and the open-source licences. UI thread only.
#pragma once

#include <QDialog>

#include "app/state/state_fwd.h"

namespace pv {

class AboutDialog final : public QDialog {
 public:
  AboutDialog(StateContainer& container, QWidget* parent);
};

// Marks About opened (recording a ready version), then shows the dialog
// over the window of `over`; the dialog deletes itself when closed.
AboutDialog* showAbout(QWidget* over, StateContainer& container);

}  // namespace pv
