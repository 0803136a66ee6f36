#include "database/engine/database_error.h"

#include <sqlite3.h>

namespace pv {
namespace {

std::string describe(int code, const std::string& message) {
  std::string text = message.empty() ? std::string(sqlite3_errstr(code)) : message;
  return text + " (SQLite error " + std::to_string(code) + ")";
}

}  // namespace

DatabaseError::DatabaseError(int extendedCode, std::string message)
    : Error(describe(extendedCode, message)), extendedCode_(extendedCode), message_(std::move(message)) {}

}  // namespace pv
