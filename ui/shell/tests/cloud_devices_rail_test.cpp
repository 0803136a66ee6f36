// The rail's "Cloud Devices" entry over the real destinations: it opens the
// devices page, which asks a signed-out user to sign in.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/layout/navigation_controls.h"
#include "ui/shell/tests/destination_ids.h"

namespace pv {
namespace {

using testsupport::spinUntil;

TEST(CloudDevicesRail, TheCloudDevicesEntryOpensTheDevicesPage) {
  StateContainer container({Override::of(
      loftdeskSyncGateOpenProvider,
      ComputedProvider<bool>(QStringLiteral("loftdeskSyncGateOpenProvider"), [](Ref&) { return true; }))});
  AppShell shell(container);
  shell.resize(1100, 760);
  shell.show();
  auto* entry = shell.findChild<DestinationButton*>(QStringLiteral("railEntry_") + destinationName(D::cloudDevices));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->label()->text(), QStringLiteral("Cloud Devices"));
  QTest::mouseClick(entry, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return shell.page(D::cloudDevices) != nullptr; }));
  QWidget* page = shell.page(D::cloudDevices);
  EXPECT_EQ(page->objectName(), QStringLiteral("DeviceEnrollmentPage"));
  EXPECT_TRUE(spinUntil([&] {
    auto* banner = page->findChild<QLabel*>(QStringLiteral("device-enrollment-sign-in-text"));
    return banner != nullptr && banner->isVisibleTo(page);
  }));
  EXPECT_EQ(page->findChild<QTabWidget*>(QStringLiteral("device-enrollment-tabs")), nullptr);
  testsupport::saveScreenshot(shell, QStringLiteral("shell-cloud-devices-page"));
}

}  // namespace
}  // namespace pv
