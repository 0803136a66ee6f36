#include "network/network_thread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

#include <mutex>
#include <utility>

namespace pv {
namespace {

std::mutex gMutex;
QThread* gThread = nullptr;

// Before the application's objects go: managers still on the thread are
// closed by the deferred deletes it runs as it finishes.
void stopNetworkThread() {
  QThread* thread = nullptr;
  {
    const std::lock_guard<std::mutex> lock(gMutex);
    thread = std::exchange(gThread, nullptr);
  }
  if (thread == nullptr) return;
  thread->quit();
  thread->wait();
  delete thread;
}

}  // namespace

QThread& networkThread() {
  const std::lock_guard<std::mutex> lock(gMutex);
  if (gThread == nullptr) {
    gThread = new QThread();
    gThread->setObjectName(QStringLiteral("network"));
    gThread->start();
    qAddPostRoutine(stopNetworkThread);
  }
  return *gThread;
}

QNetworkAccessManager* newNetworkThreadManager() {
  auto* manager = new QNetworkAccessManager();
  manager->moveToThread(&networkThread());
  return manager;
}

}  // namespace pv
