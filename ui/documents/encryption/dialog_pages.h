// What the encryption dialogs share: pages of a fixed content width with
// their own buttons, named labels and buttons, the password texts both
// dialogs show, and the wiped copy of a password's bytes. UI thread only.
#pragma once

#include <QByteArray>
#include <QDialogButtonBox>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace pv {

class SecretBytes;

inline constexpr int kMinimumPasswordLength = 8;
extern const char* const kUnrecognisedPasswordText;
extern const char* const kRoundTripWarningText;

struct DialogPage {
  QWidget* widget;
  QVBoxLayout* body;
  QDialogButtonBox* buttons;
};

// The dialog's frame: a layout over `dialog` holding its title (named
// `titleName`, set larger and bold) above its stack of pages.
struct DialogFrame {
  QLabel* title;
  QStackedWidget* pages;
};
[[nodiscard]] DialogFrame addDialogFrame(QWidget* dialog, const char* titleName);

// A page added to `pages`, its content `width` wide, scrolled when asked.
[[nodiscard]] DialogPage addDialogPage(QStackedWidget* pages, int width, bool scrollable);
[[nodiscard]] QLabel* dialogText(const QString& words, QWidget* parent, const char* name, bool muted = false);
[[nodiscard]] QPushButton* dialogButton(QDialogButtonBox* box, const QString& label, const char* name,
                                        QDialogButtonBox::ButtonRole role);
// The bytes in wiped memory; `bytes` is wiped.
[[nodiscard]] std::shared_ptr<const SecretBytes> wipedSecret(QByteArray& bytes);

}  // namespace pv
