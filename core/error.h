// The one base of the typed exceptions thrown for programming faults and for
// refusals of a whole operation. Expected failures are result values instead.
#pragma once

#include <stdexcept>
#include <string>

namespace pv {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An argument broke a rule: names the field and the rule ("key: must be
// exactly 32 bytes"). Never carries the offending value, which may be secret.
class ArgumentError : public Error {
 public:
  ArgumentError(std::string field, std::string rule)
      : Error(field + ": " + rule), field_(std::move(field)), rule_(std::move(rule)) {}

  [[nodiscard]] const std::string& field() const noexcept { return field_; }
  [[nodiscard]] const std::string& rule() const noexcept { return rule_; }

 private:
  std::string field_;
  std::string rule_;
};

// An argument refused together with the value that broke the rule, as UTF-8
// text. Only for values that are not secret (a part of a derived uid, a length).
class ArgumentValueError : public ArgumentError {
 public:
  ArgumentValueError(std::string field, std::string rule, std::string value)
      : ArgumentError(std::move(field), std::move(rule)), value_(std::move(value)) {}

  [[nodiscard]] const std::string& value() const noexcept { return value_; }

 private:
  std::string value_;
};

}  // namespace pv
