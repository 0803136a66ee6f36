// The page shown while the launch is still deciding which document to show:
// the brand mark in the middle and nothing else, so that the default
// document is not drawn first and then replaced.
#pragma once

#include <QWidget>

namespace pv {

class LaunchPlaceholder final : public QWidget {
 public:
  explicit LaunchPlaceholder(const QString& assetsFolder, QWidget* parent = nullptr);
};

}  // namespace pv
