#include "cloud/flows/sync/join_document_flow.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "documents/commands/file_panels.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// Cancels every panel and counts the asks.
class CancellingPanels final : public FilePanels {
 public:
  std::optional<QString> pickFileToOpen() override { return std::nullopt; }
  std::optional<QString> pickSaveLocation(const QString&) override {
    ++asked;
    return std::nullopt;
  }
  int asked = 0;
};

// With no open document that syncs the question comes first: declining
// it ends the run before the join; going on joins, and the save panel's
// cancel is the join's outcome.
TEST(JoinDocumentFlowTest, AnUnboundDocumentAsksBeforeTheJoin) {
  testsupport::ensureApplication();
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn);
    StateContainer container;
    auto panels = std::make_shared<CancellingPanels>();
    int asks = 0;
    int joins = 0;
    JoinDocumentSteps steps;
    steps.askWhenUnbound = [&] {
      ++asks;
      return QtFuture::makeReadyFuture(goOn);
    };
    steps.joining = [&] { ++joins; };
    QFuture<JoinDocumentResult> ran = runJoinDocument(container, panels, u"doc-2"_s, u"u1"_s, std::move(steps));
    ASSERT_TRUE(testsupport::spinUntil([&] { return ran.isFinished(); }));
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(joins, goOn ? 1 : 0);
    EXPECT_EQ(panels->asked, goOn ? 1 : 0);
    const JoinDocumentResult result = ran.result();
    if (!goOn) {
      EXPECT_TRUE(std::holds_alternative<JoinDeclined>(result));
    } else {
      const auto* joined = std::get_if<SyncedJoinOutcome>(&result);
      ASSERT_NE(joined, nullptr);
      EXPECT_TRUE(std::holds_alternative<SyncedJoinCancelled>(*joined));
    }
  }
}

}  // namespace
}  // namespace pv
