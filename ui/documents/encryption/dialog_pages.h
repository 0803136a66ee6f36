// What the encryption dialogs share: pages of a fixed content width with
// their own buttons, named labels and buttons, the password texts they
// show, the checks of a new password, the wiped copy of a password's bytes
// and the step that draws a fresh recovery code. UI thread only.
#pragma once

#include <QByteArray>
#include <QDialogButtonBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QObject;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace pv {

class SecretBytes;
class StateContainer;

inline constexpr int kMinimumPasswordLength = 8;
extern const char* const kUnrecognisedPasswordText;
extern const char* const kRoundTripWarningText;
extern const char* const kShortPasswordText;
extern const char* const kLongPasswordText;
extern const char* const kUnexpectedErrorText;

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

// The first refusal of a new password typed twice: too short, the two
// differ (`mismatchText`), or a character it may not be set with.
[[nodiscard]] std::optional<QString> newPasswordRefusal(const QString& password, const QString& confirmation,
                                                        const char* mismatchText);
// The new password's bytes in wiped memory; null, with `refusal` set, when
// it has none.
[[nodiscard]] std::shared_ptr<const SecretBytes> newPasswordSecret(const QString& password, QString& refusal);
// Loads the crypto library, then draws a fresh recovery code for `made`,
// run on owner's thread while owner lives; null when the library could not
// be loaded.
void drawFreshRecoveryCode(QObject* owner, StateContainer& container,
                           std::function<void(std::shared_ptr<const SecretBytes>)> made);

}  // namespace pv
