// One application object for the whole binary: the document manager's
// asynchronous steps need its event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "documents/tests/process_exit.h"

int main(int argc, char** argv) {
  int failures = 0;
  {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    failures = RUN_ALL_TESTS();
  }
  pv::testsupport::awaitOtherThreadsEnded();
  return failures;
}
