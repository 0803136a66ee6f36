// The "Continue with Google" button: full width, at least 44 pixels high,
// white with a 1-pixel #747775 outline and #1F1F1F text, the Google "G"
// mark from the assets folder at 20 by 20 before the label. The colours are
// the mark's owner's and stay in every theme. Without an action it is
// disabled. It paints itself. UI thread only.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

#include <functional>

namespace pv {

inline constexpr const char* kGoogleMarkAsset = "branding/google_g.png";

class GoogleContinueButton final : public QPushButton {
 public:
  static constexpr int kMinimumHeight = 44;
  static constexpr int kMarkSize = 20;

  // An unreadable mark leaves the label alone.
  explicit GoogleContinueButton(const QString& assetsFolder, std::function<void()> action = {},
                                QWidget* parent = nullptr);

  void setAction(std::function<void()> action);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> action_;
  QPixmap mark_;
};

}  // namespace pv
