// The tag form's rules below the screen: the name's words, the opening
// colour and what a save writes or refuses.
#include "ledger/editing/tag_editor.h"

#include <gtest/gtest.h>

#include <variant>

#include "database/schema/tag_color.h"
#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

Tag storedTag(qint64 id, const QString& name, qint64 color) {
  Tag tag;
  tag.id = id;
  tag.name = name;
  tag.color = color;
  return tag;
}

TEST(TagEditorChecks, TheNameIsRequiredAndAtMost200Characters) {
  struct Case {
    QString typed;
    std::optional<QString> words;
  };
  const Case cases[] = {{u""_s, u"Tag name is required."_s},
                        {u"   "_s, u"Tag name is required."_s},
                        {QString(201, u'x'), u"Tag name must be at most 200 characters."_s},
                        {QString(200, u'x'), std::nullopt},
                        {u"  Trip  "_s, std::nullopt}};
  for (const Case& c : cases) {
    TagEditor editor(std::nullopt);
    editor.fields().name = c.typed;
    EXPECT_EQ(editor.validate(), c.words) << c.typed.toStdString();
  }
}

TEST(TagEditorOpening, ANewTagTakesThePalettesFirstColourAndAStoredOneItsShownColour) {
  EXPECT_EQ(TagEditor(std::nullopt).fields().color, kNewTagEditorColor);
  EXPECT_TRUE(TagEditor(std::nullopt).fields().name.isEmpty());
  struct Case {
    qint64 stored;
    quint32 shown;
  };
  // 0x0000FF in the legacy order is pure red; 0 is the default grey.
  const Case cases[] = {{255, 0xFFFF0000U}, {0, kDefaultTagColor}, {4281236786, 4281236786U}};
  for (const Case& c : cases) {
    const TagEditor editor(storedTag(3, u"Work"_s, c.stored));
    EXPECT_EQ(editor.fields().color, c.shown) << c.stored;
    EXPECT_EQ(editor.fields().name, u"Work"_s);
  }
}

class TagEditorSave : public testsupport::LedgerDocumentTest {
 protected:
  QString tags() { return cells(u"SELECT id, name, color FROM tags ORDER BY id"_s); }
  TagSaveResult saved(const TagEditor& editor) { return editor.save(*db).result(); }
};

TEST_F(TagEditorSave, ANewTagIsAddedTrimmedInItsColourAndAnEditChangesTheStoredOne) {
  exec(u"INSERT INTO tags (id, name, color, uid) VALUES (4, 'Work', 255, 'g4')"_s);
  TagEditor added(std::nullopt);
  added.fields().name = u"  Trip  "_s;
  added.fields().color = 0xFF1E88E5U;
  const TagSaveResult first = saved(added);
  ASSERT_TRUE(std::holds_alternative<TagSaved>(first));
  EXPECT_EQ(std::get<TagSaved>(first).id, 5);

  // Saved unchanged, a legacy colour is written in its current form.
  const TagSaveResult second = saved(TagEditor(storedTag(4, u"Work"_s, 255)));
  ASSERT_TRUE(std::holds_alternative<TagSaved>(second));
  EXPECT_EQ(std::get<TagSaved>(second).id, 4);
  EXPECT_EQ(tags(), u"4|Work|4294901760,5|Trip|4280191205"_s);
}

TEST_F(TagEditorSave, ARefusedNameOrAFailedWriteIsWordedAndLeavesNoRow) {
  TagEditor blank(std::nullopt);
  blank.fields().name = u" "_s;
  const QFuture<TagSaveResult> refused = blank.save(*db);
  ASSERT_TRUE(refused.isFinished()) << "the check answers at once";
  ASSERT_TRUE(std::holds_alternative<TagSaveRefused>(refused.result()));
  EXPECT_EQ(std::get<TagSaveRefused>(refused.result()).words, u"Tag name is required."_s);

  exec(u"CREATE TRIGGER refuse_tags BEFORE INSERT ON tags BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  TagEditor trip(std::nullopt);
  trip.fields().name = u"Trip"_s;
  const TagSaveResult failed = saved(trip);
  ASSERT_TRUE(std::holds_alternative<TagSaveRefused>(failed));
  EXPECT_EQ(std::get<TagSaveRefused>(failed).words, u"Something went wrong. Please try again."_s);
  EXPECT_EQ(tags(), QString());
}

}  // namespace
}  // namespace pv
