// The page of a destination whose screen is not part of this build: its
// title and a line saying so, under the screen's own object name.
#pragma once

#include <QWidget>

namespace pv {

class PlaceholderPage final : public QWidget {
 public:
  PlaceholderPage(const QString& screenName, const QString& title, QWidget* parent);
};

}  // namespace pv
