// The application object that the tests' event loop needs, made once for the
// binary unless another part of it has made one.
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class ApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance() == nullptr) made_ = new QCoreApplication(argc_, argv_);
  }
  void TearDown() override {
    delete made_;
    made_ = nullptr;
  }

 private:
  int argc_ = 1;
  char name_[16] = "pv_schedule";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication* made_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
