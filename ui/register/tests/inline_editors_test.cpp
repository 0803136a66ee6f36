// The register's in-place editors on their own: their keys, the name
// editor's suggestions and its own refusal, and the hold on focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

#include "core/tests/test_application.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/register/inline/inline_cell_editor.h"
#include "ui/register/inline/inline_name_editor.h"
#include "ui/register/inline/register_inline_flow.h"

namespace pv {
namespace {

using testsupport::spinUntil;

struct Commit {
  QString text;
  InlineCommit how;
};

// What an editor's host saw, and what it answers each commit.
struct Host {
  std::vector<Commit> commits;
  int cancels = 0;
  bool hold = false;
  std::optional<QString> answer;

  InlineCellEditorRequest request(const QString& initial) {
    InlineCellEditorRequest r;
    r.initialText = initial;
    r.onCommit = [this](const QString& text, InlineCommit how) {
      commits.push_back({text, how});
      return QtFuture::makeReadyFuture(answer);
    };
    r.onCancel = [this] { ++cancels; };
    r.holdFocus = [this] { return hold; };
    return r;
  }
};

// A window with the editor over a field that can take the focus away.
class InlineEditorsTest : public ::testing::Test {
 protected:
  InlineEditorsTest() {
    testsupport::ensureApplication();
    window.resize(420, 360);
    auto* column = new QVBoxLayout(&window);
    slot = new QWidget(&window);
    slot->setFixedHeight(30);
    column->addWidget(slot);
    elsewhere = new QLineEdit(&window);
    elsewhere->setObjectName(QStringLiteral("elsewhere"));
    column->addWidget(elsewhere);
    column->addStretch();
  }

  template <class Editor>
  Editor* place(Editor* editor) {
    editor->setParent(slot);
    editor->resize(240, 30);
    editor->show();
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(spinUntil([editor] { return editor->hasFocus(); }));
    return editor;
  }
  InlineNameEditor* nameEditor(std::vector<QString> names, const QString& initial = {}) {
    return place(new InlineNameEditor(InlineNameKind::payee, std::move(names), host.request(initial), {}));
  }
  static QStringList shown(const InlineNameEditor& editor) {
    QStringList texts;
    const auto* list = editor.popup() != nullptr
                           ? editor.popup()->findChild<QListWidget*>(QStringLiteral("inline-name-suggestions"))
                           : nullptr;
    if (list == nullptr || !list->isVisible()) return texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }

  QWidget window;
  QWidget* slot = nullptr;
  QLineEdit* elsewhere = nullptr;
  Host host;
};

TEST_F(InlineEditorsTest, NameEditorOffersMatchingNamesAndArrowsPickOne) {
  InlineNameEditor* editor = nameEditor({QStringLiteral("Grocer"), QStringLiteral("Big Grocery"),
                                         QStringLiteral("Garden")});
  QTest::keyClicks(editor, QStringLiteral("gro"));
  EXPECT_EQ(shown(*editor), (QStringList{QStringLiteral("Grocer"), QStringLiteral("Big Grocery")}));
  testsupport::saveScreenshot(window, QStringLiteral("register_inline_name_editor"));
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(editor->highlighted(), std::optional<int>(1));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_EQ(host.commits.size(), 1u);
  EXPECT_EQ(host.commits[0].text, QStringLiteral("Big Grocery"));
  EXPECT_EQ(host.commits[0].how, InlineCommit::enter);
  EXPECT_EQ(editor->text(), QStringLiteral("Big Grocery"));
  ASSERT_TRUE(spinUntil([&] { return editor->done(); }));
  // Once done, keys are inert.
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(host.commits.size(), 1u);
  EXPECT_EQ(host.cancels, 0);
}

TEST_F(InlineEditorsTest, NameEditorListsEightAndItsArrowsWrap) {
  std::vector<QString> names;
  for (int i = 0; i < 10; ++i) names.push_back(QStringLiteral("Shop %1").arg(i));
  names.push_back(QStringLiteral("shop"));
  InlineNameEditor* editor = nameEditor(names);
  QTest::keyClicks(editor, QStringLiteral("shop"));
  // The name equal to the typed text is not offered.
  ASSERT_EQ(editor->suggestions().size(), 8u);
  EXPECT_EQ(shown(*editor).size(), 8);
  EXPECT_FALSE(shown(*editor).contains(QStringLiteral("shop")));
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(editor->highlighted(), std::optional<int>(7));
  QTest::keyClick(editor, Qt::Key_Down);
  EXPECT_EQ(editor->highlighted(), std::optional<int>(0));
  QTest::keyClick(editor, Qt::Key_Up);
  EXPECT_EQ(editor->highlighted(), std::optional<int>(7));
  // Typing clears the highlight; Tab takes the highlighted name and commits.
  QTest::keyClicks(editor, QStringLiteral(" 3"));
  EXPECT_EQ(editor->highlighted(), std::nullopt);
  QTest::keyClick(editor, Qt::Key_Down);
  QTest::keyClick(editor, Qt::Key_Tab);
  ASSERT_EQ(host.commits.size(), 1u);
  EXPECT_EQ(host.commits[0].text, QStringLiteral("Shop 3"));
  EXPECT_EQ(host.commits[0].how, InlineCommit::tab);
}

TEST_F(InlineEditorsTest, NameEditorRefusesAnOverLongNameItselfAndShowsTheHostsWords) {
  InlineNameEditor* editor = nameEditor({}, QStringLiteral("Old"));
  editor->setText(QString(201, QLatin1Char('x')));
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(host.commits.empty());
  const QString tooLong = QStringLiteral("Payee must be at most 200 characters.");
  EXPECT_EQ(editor->error(), std::optional<QString>(tooLong));
  auto* line = editor->popup()->findChild<QLabel*>(QStringLiteral("inline-name-error"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text(), tooLong);
  testsupport::saveScreenshot(window, QStringLiteral("register_inline_name_refused"));

  // The host's words keep it open with the text; typing clears them.
  host.answer = QStringLiteral("Something went wrong. Please try again.");
  editor->setText(QStringLiteral("New"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return editor->error() == host.answer; }));
  EXPECT_FALSE(editor->done());
  EXPECT_EQ(editor->text(), QStringLiteral("New"));
  QTest::keyClicks(editor, QStringLiteral("!"));
  EXPECT_EQ(editor->error(), std::nullopt);
  // Shift+Tab is the window's: focus moves on, which commits by blur.
  host.answer.reset();
  QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(host.commits.size(), 2u);
  EXPECT_EQ(host.commits[1].how, InlineCommit::blur);
}

TEST_F(InlineEditorsTest, TextEditorCommitsOnEnterAndEitherTabAndCancelsOnEscape) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<InlineCommit> commit;  // none: cancelled
  };
  const Case cases[] = {{Qt::Key_Return, Qt::NoModifier, InlineCommit::enter},
                        {Qt::Key_Enter, Qt::KeypadModifier, InlineCommit::enter},
                        {Qt::Key_Tab, Qt::NoModifier, InlineCommit::tab},
                        {Qt::Key_Backtab, Qt::ShiftModifier, InlineCommit::tab},
                        {Qt::Key_Escape, Qt::NoModifier, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    host = Host{};
    auto* editor = place(new InlineTextEditor(host.request(QStringLiteral("12.50")), true));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("12.50"));
    QTest::keyClicks(editor, QStringLiteral("-7a,5"));
    EXPECT_EQ(editor->text(), QStringLiteral("7,5"));  // the plain money filter
    QTest::keyClick(editor, c.key, c.modifiers);
    if (c.commit) {
      ASSERT_EQ(host.commits.size(), 1u);
      EXPECT_EQ(host.commits[0].how, *c.commit);
      EXPECT_EQ(host.commits[0].text, QStringLiteral("7,5"));
      ASSERT_TRUE(spinUntil([&] { return editor->closed(); }));
    } else {
      EXPECT_TRUE(host.commits.empty());
      EXPECT_EQ(host.cancels, 1);
    }
    // Tab was the editor's, not the focus chain's.
    EXPECT_TRUE(editor->hasFocus());
    delete editor;
  }
}

TEST_F(InlineEditorsTest, TextEditorHoldsTheFocusAtFirstAndLetsOneCommitRunAtATime) {
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  int calls = 0;
  InlineCellEditorRequest request;
  request.initialText = QStringLiteral("7");
  request.holdFocus = [this] { return host.hold; };
  request.onCommit = [&](const QString&, InlineCommit) {
    ++calls;
    promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    return promise->future();
  };
  host.hold = true;
  auto* editor = place(new InlineTextEditor(std::move(request), false));
  elsewhere->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(spinUntil([&] { return editor->hasFocus(); }));
  EXPECT_EQ(calls, 0);

  host.hold = false;
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(editor->busy());
  // A loss of focus while the first commit waits starts no second one.
  elsewhere->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(calls, 1);
  promise->addResult(QString(QStringLiteral("Amount must not be zero.")));
  promise->finish();
  ASSERT_TRUE(spinUntil([&] { return !editor->busy(); }));
  EXPECT_FALSE(editor->closed());
  EXPECT_EQ(editor->text(), QStringLiteral("7"));
}

TEST(RegisterTabOrder, NextTabFieldSkipsFieldsWithoutEditorAndNeverWraps) {
  const auto fields = [](std::initializer_list<const char*> names) {
    std::vector<QString> out;
    for (const char* name : names) out.push_back(QString::fromLatin1(name));
    return out;
  };
  const std::vector<QString> all = fields({"sel", "num", "date", "payee", "category", "clip", "s", "withdrawal",
                                           "deposit", "balance", "comment", "tags"});
  struct Case {
    std::vector<QString> visible;
    const char* from;
    std::optional<QString> next;
  };
  const Case cases[] = {
      {all, "payee", QStringLiteral("category")},
      {all, "comment", std::nullopt},
      {all, "deposit", QStringLiteral("comment")},
      {fields({"date", "payee", "clip", "s", "comment"}), "payee", QStringLiteral("s")},
      {fields({"comment", "payee", "balance"}), "comment", QStringLiteral("payee")},
      {fields({"date", "payee"}), "category", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(nextTabField(c.visible, QString::fromLatin1(c.from), hasInlineEditor), c.next);
  }
}

}  // namespace
}  // namespace pv
