// One-line messages under a form: a failure in the theme's error colour, a
// confirmation in its primary colour that clears itself after 4 seconds.
// An empty message takes no space.
#pragma once

#include <QLabel>
#include <QString>

#include <chrono>
#include <memory>

namespace pv {

class Clock;
class Timer;

class InlineFailure final : public QLabel {
 public:
  explicit InlineFailure(QWidget* parent = nullptr);
  void setMessage(const QString& message);
};

class InlineConfirmation final : public QLabel {
 public:
  static constexpr std::chrono::seconds kShownFor{4};
  InlineConfirmation(std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
  ~InlineConfirmation() override;
  // A new text shows for another 4 seconds; the same text changes nothing,
  // so one that has cleared stays cleared.
  void setMessage(const QString& message);

 private:
  std::shared_ptr<Clock> clock_;
  std::unique_ptr<Timer> timer_;
  QString given_;
};

}  // namespace pv
