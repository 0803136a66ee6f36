// The local rule a new sign-in password must meet before it is sent: at
// least 8 UTF-16 code units, with a lower-case letter, an upper-case letter,
// a digit and one of the listed symbols. Any other character is allowed and
// counts towards no class. Pure; any thread.
#pragma once

#include <QString>

#include <string_view>

namespace pv {

class PasswordRule {
 public:
  static constexpr qsizetype kMinimumLength = 8;
  // The symbols that count, in the rule's order; "+", "=" and the space do
  // not.
  static constexpr std::u16string_view kSymbols = u"^$*.[]{}()?\"!@#%&/\\,><':;|_~`-";

  [[nodiscard]] static bool isSatisfiedBy(const QString& password);
};

}  // namespace pv
