// A failure reported by SQLite: its extended result code and its message.
// Never carries statement text, which may hold a key.
#pragma once

#include <string>

#include "core/error.h"

namespace pv {

class DatabaseError : public Error {
 public:
  // `message` is SQLite's own (sqlite3_errmsg); empty when withheld.
  DatabaseError(int extendedCode, std::string message);

  [[nodiscard]] int extendedCode() const noexcept { return extendedCode_; }
  // SQLITE_CONSTRAINT for every constraint failure, and so on.
  [[nodiscard]] int primaryCode() const noexcept { return extendedCode_ & 0xff; }
  [[nodiscard]] const std::string& sqliteMessage() const noexcept { return message_; }

 private:
  int extendedCode_;
  std::string message_;
};

}  // namespace pv
