// Renders the catalogue's messages: a subset of the ICU message format.
// Pure text work, callable from any thread.
//
//   message  := (literal | argument)*
//   argument := "{" name "}"
//             | "{" name "," "plural" "," (("=" digits | "other") "{" message "}")+ "}"
//             | "{" name "," "select" "," (key "{" message "}")+ "}"
//
// A plural chooses the =N form equal to its integer, else "other"; a select
// chooses the form whose key equals its text, else "other". Literals are
// taken as they stand (no apostrophe quoting, no "#").
#pragma once

#include <QString>
#include <QStringView>
#include <initializer_list>

namespace pv {

// One named argument; a text argument refers to the caller's string, which
// must outlive the render call.
struct MessageArg {
  MessageArg(QStringView argName, qint64 value) : name(argName), isInteger(true), integer(value) {}
  MessageArg(QStringView argName, const QString& value) : name(argName), isInteger(false), text(value) {}

  QStringView name;
  bool isInteger;
  qint64 integer = 0;
  QStringView text;
};

// Integers are inserted as plain digits (no group marks, "-" when negative).
// Throws std::logic_error for a malformed pattern, a name with no argument,
// a plural over a text, a select over an integer or a choice without "other".
[[nodiscard]] QString renderMessage(QStringView pattern, std::initializer_list<MessageArg> args);

}  // namespace pv
