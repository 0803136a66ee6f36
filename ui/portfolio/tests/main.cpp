// One QApplication for the whole binary: widget tests need it, and the
// asynchronous values need its event loop.
#include <gmock/gmock.h>

#include <QApplication>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
