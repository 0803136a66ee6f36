#include "cloud/auth/password_rule.h"

namespace pv {

bool PasswordRule::isSatisfiedBy(const QString& password) {
  if (password.size() < kMinimumLength) return false;
  bool lower = false;
  bool upper = false;
  bool digit = false;
  bool symbol = false;
  // A surrogate half is never one of the classes' characters, so walking
  // the code units marks what walking whole characters would.
  for (const QChar unit : password) {
    const char16_t c = unit.unicode();
    if (c >= u'a' && c <= u'z') {
      lower = true;
    } else if (c >= u'A' && c <= u'Z') {
      upper = true;
    } else if (c >= u'0' && c <= u'9') {
      digit = true;
    } else if (kSymbols.find(c) != std::u16string_view::npos) {
      symbol = true;
    }
  }
  return lower && upper && digit && symbol;
}

}  // namespace pv
