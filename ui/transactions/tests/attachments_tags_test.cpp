#include "ui/transactions/attachments_field.h"
#include "ui/transactions/tags_field.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "app/tests/test_documents.h"
#include "cloud/blobs/attachment_sync.h"
#include "core/tests/test_application.h"
#include "core/validation.h"
#include "database/access/lists/tags.h"
#include "database/access/transactions/attachments.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "documents/attachments/attachments_state.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/transactions/attachment_file_picker.h"
#include "ui/transactions/attachment_picture.h"
#include "ui/transactions/transaction_dialog.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using testsupport::spinUntil;

struct StoredRow {
  qint64 id = 0;
  QString fileName;
  QString storedPath;
  QString mimeType;
  bool deleted = false;
  friend bool operator==(const StoredRow&, const StoredRow&) = default;
};

struct Upload {
  std::vector<qint64> ids;
  QString uid;
};

QByteArray pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(QColor(0x20, 0x80, 0xE0));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A document in a temporary folder (its attachments folder beside it) with
// one account, transaction 10 and three tags; the file panel, the system
// opener, the sync gate, the user and the upload are the test's.
class AttachmentsTagsTest : public ::testing::Test {
 protected:
  AttachmentsTagsTest() {
    testsupport::ensureApplication();
    exec("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
    exec("INSERT INTO currencies (id, code, name, symbol, decimal_places) VALUES (1, 'USD', 'US Dollar', '$', 2)");
    exec("INSERT INTO accounts (id, name, uid, portfolio_id, currency_id, sort_order, initial_balance, is_closed, "
         "updated_at) VALUES (1, 'Checking', 'a1', 1, 1, 0, '0', 0, 1)");
    exec("INSERT INTO transactions (id, account_id, date, type, state, amount, uid, updated_at) "
         "VALUES (10, 1, 1700000000, 0, 0, '-5', 't10', 1)");
    exec("INSERT INTO tags (id, name, color, uid, updated_at) VALUES (1, 'Food', 255, 'g1', 1), "
         "(2, 'Home', 0, 'g2', 1), (3, 'Work', 4278222848, 'g3', 1)");
    container.controller(documentManagerProvider).setSession({db, documentPath});
    parent.resize(600, 700);
    parent.show();
  }

  void exec(const char* sql) {
    db->run<void>([sql = QString::fromUtf8(sql)](Connection& c) { c.prepare(sql).run(); }).waitForFinished();
  }

  std::vector<StoredRow> rows() {
    return db
        ->run<std::vector<StoredRow>>([](Connection& c) {
          std::vector<StoredRow> found;
          auto statement = c.prepare(QStringLiteral(
              "SELECT id, file_name, stored_path, mime_type, deleted_at IS NOT NULL FROM transaction_attachments "
              "ORDER BY id"));
          while (statement.step()) {
            const ResultRow row = statement.row();
            found.push_back({row.integer(0), row.text(1), row.text(2), row.text(3), row.integer(4) != 0});
          }
          return found;
        })
        .result();
  }

  qint64 tagCount() {
    return db
        ->run<qint64>([](Connection& c) {
          auto statement = c.prepare(QStringLiteral("SELECT COUNT(*) FROM tags"));
          statement.step();
          return statement.row().integer(0);
        })
        .result();
  }

  // A file to choose, in its own folder so that names may repeat.
  QString source(const QString& name, const QByteArray& bytes) {
    const QString folder = QDir(sources.path()).filePath(QString::number(++sourceCount));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  QString attachmentsFolder() const { return QDir(documents.folder()).filePath(QStringLiteral("attachments")); }
  QString inFolder(const QString& name) const { return QDir(attachmentsFolder()).filePath(name); }

  // A stored attachment of transaction 10 whose file is in the folder.
  void storeAttachment(qint64 id, const QString& name, const QByteArray& bytes, const char* uid) {
    QDir().mkpath(attachmentsFolder());
    QFile file(inFolder(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    db->run<void>([id, name, uid = QString::fromLatin1(uid)](Connection& c) {
        auto statement = c.prepare(QStringLiteral(
            "INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, mime_type, uid, "
            "updated_at) VALUES (?, 10, ?, ?, '', ?, 1)"));
        statement.bind(1, id);
        statement.bind(2, name);
        statement.bind(3, name);
        statement.bind(4, uid);
        statement.run();
      }).waitForFinished();
  }

  std::vector<Override> overrides() {
    return {
        Override::of(attachmentFilePickerProvider,
                     ComputedProvider<AttachmentFilePicker>(
                         QStringLiteral("attachmentFilePickerProvider"),
                         [this](Ref&) -> AttachmentFilePicker {
                           return [this](QWidget*) -> std::optional<QString> {
                             ++pickerShown;
                             if (picks.empty()) return std::nullopt;
                             std::optional<QString> pick = picks.front();
                             picks.pop_front();
                             return pick;
                           };
                         })),
        Override::of(attachmentOpenProvider, ComputedProvider<AttachmentOpener>(
                                                 QStringLiteral("attachmentOpenProvider"),
                                                 [this](Ref&) -> AttachmentOpener {
                                                   return [this](const QString& path) {
                                                     opened.push_back(path);
                                                     return QtFuture::makeReadyFuture();
                                                   };
                                                 })),
        Override::of(loftdeskSyncGateOpenProvider,
                     ComputedProvider<bool>(QStringLiteral("loftdeskSyncGateOpenProvider"),
                                            [this](Ref&) { return gateOpen; })),
        Override::of(currentUserUidProvider,
                     ComputedProvider<std::optional<QString>>(QStringLiteral("currentUserUidProvider"),
                                                              [this](Ref&) { return userUid; })),
        // A row listed here answers as given; the others go to the real fetch.
        Override::of(attachmentFetchProvider,
                     ComputedProvider<AttachmentFetch>(
                         QStringLiteral("attachmentFetchProvider"),
                         [this](Ref&) -> AttachmentFetch {
                           return [this](StateContainer& state, const TransactionAttachment& row) {
                             const auto answer = fetchAnswers.find(row.id);
                             if (answer == fetchAnswers.end()) return fetchAttachmentIfMissing(state, row);
                             return QtFuture::makeReadyFuture(answer->second);
                           };
                         })),
        Override::of(attachmentUploadProvider,
                     ComputedProvider<AttachmentUpload>(
                         QStringLiteral("attachmentUploadProvider"),
                         [this](Ref&) -> AttachmentUpload {
                           return [this](std::vector<qint64> ids, StateContainer&, QString uid) {
                             uploads.push_back({std::move(ids), std::move(uid)});
                             return QtFuture::makeReadyFuture();
                           };
                         })),
    };
  }

  AttachmentsField* field(std::optional<qint64> transactionId) {
    auto* made = new AttachmentsField(container, newMarks(), transactionId, {}, &parent);
    made->setFixedWidth(460);
    made->show();
    return made;
  }

  static QWidget* rowNamed(QWidget& widget, const QString& name) { return widget.findChild<QWidget*>(name); }
  static QPushButton* button(QWidget* row, const char* name) {
    return row == nullptr ? nullptr : row->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  static QString shownText(QWidget* row, const char* name) {
    auto* label = row == nullptr ? nullptr : row->findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr && label->isVisibleTo(row) ? label->text() : QString();
  }

  // Waits for the commit; the error's text, empty when it succeeded.
  static QString settle(QFuture<void> done) {
    EXPECT_TRUE(spinUntil([&] { return done.isFinished(); }));
    try {
      done.waitForFinished();
    } catch (const std::exception& error) {
      return QString::fromUtf8(error.what());
    }
    return {};
  }

  // Marks of their own for each field, kept until the fields are gone.
  AttachmentMarks& newMarks() { return marks.emplace_back(); }

  // What the dialog hands the field: the document's own get-or-create.
  TagsField::TagMaker makeTag() {
    return [this](const QString& name) { return getOrCreateTag(*db, name); };
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("entry.pvdb");
  QString documentPath = QDir(documents.folder()).filePath(QStringLiteral("entry.pvdb"));
  QTemporaryDir sources;
  int sourceCount = 0;
  std::deque<std::optional<QString>> picks;
  int pickerShown = 0;
  std::vector<QString> opened;
  bool gateOpen = false;
  std::optional<QString> userUid;
  std::vector<Upload> uploads;
  std::map<qint64, AttachmentFetchResult> fetchAnswers;
  std::deque<AttachmentMarks> marks;  // before the fields' parent: they outlive it
  StateContainer container{overrides()};
  QWidget parent;
};

TEST_F(AttachmentsTagsTest, ChipsShowEachTagInItsColourAndHandBackTheNewSelection) {
  std::vector<std::set<qint64>> handed;
  auto* tags = new TagsField(container, {2}, [&](std::set<qint64> ids) { handed.push_back(std::move(ids)); }, makeTag(),
                             {}, &parent);
  tags->setFixedWidth(460);
  tags->show();
  ASSERT_TRUE(spinUntil([&] { return tags->findChild<QToolButton*>(QStringLiteral("tag-chip-3")) != nullptr; }));
  struct Case {
    qint64 id;
    const char* name;
    QRgb colour;
    bool checked;
  };
  // 255 is stored blue-green-red: red; 0 is no colour: grey; the rest is ARGB.
  const Case cases[] = {{1, "Food", qRgb(0xFF, 0, 0), false},
                        {2, "Home", qRgb(0x88, 0x88, 0x88), true},
                        {3, "Work", qRgb(0, 0x80, 0), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* chip = tags->findChild<QToolButton*>(QStringLiteral("tag-chip-") + QString::number(c.id));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QString::fromLatin1(c.name));
    EXPECT_EQ(chip->isChecked(), c.checked);
    const QImage dot = chip->icon().pixmap(TagsField::kDotSize).toImage();
    EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb(), c.colour);
  }
  EXPECT_EQ(tags->findChild<QToolButton*>(QStringLiteral("tag-chip-new"))->text(), QStringLiteral("New tag"));
  tags->adjustSize();
  testsupport::saveScreenshot(*tags, QStringLiteral("transaction_tags_field"));

  QTest::mouseClick(tags->findChild<QToolButton*>(QStringLiteral("tag-chip-1")), Qt::LeftButton);
  ASSERT_EQ(handed.size(), 1U);
  EXPECT_EQ(handed.back(), (std::set<qint64>{1, 2}));
  // The field shows what the dialog keeps, not what was clicked.
  tags->setSelected({1, 2});
  ASSERT_TRUE(spinUntil([&] { return tags->findChild<QToolButton*>(QStringLiteral("tag-chip-2")) != nullptr; }));
  QTest::mouseClick(tags->findChild<QToolButton*>(QStringLiteral("tag-chip-2")), Qt::LeftButton);
  ASSERT_EQ(handed.size(), 2U);
  EXPECT_EQ(handed.back(), (std::set<qint64>{1}));
}

TEST_F(AttachmentsTagsTest, NewTagSelectsTheTagOfTheTrimmedNameMakingItOnlyWhenMissing) {
  std::vector<std::set<qint64>> handed;
  auto* tags = new TagsField(container, {3}, [&](std::set<qint64> ids) { handed.push_back(std::move(ids)); }, makeTag(),
                             {}, &parent);
  tags->show();
  struct Case {
    const char* typed;
    bool enter;  // Enter in the field rather than "Add"
    bool cancel;
    qint64 tagsAfter;
    bool selects;
  };
  const Case cases[] = {{"  Food ", false, false, 3, true},  // the existing tag, not a second one
                        {"Trip", true, false, 4, true},
                        {"   ", false, false, 4, false},
                        {"Other", false, true, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    handed.clear();
    tags->quickCreate();
    auto* dialog = tags->findChild<NewTagDialog*>(QStringLiteral("new-tag-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New tag"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("new-tag-name"));
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Tag name"));
    QTest::keyClicks(name, QString::fromLatin1(c.typed));
    if (c.cancel) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("new-tag-cancel")), Qt::LeftButton);
    } else if (c.enter) {
      QTest::keyClick(name, Qt::Key_Return);
    } else {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("new-tag-add")), Qt::LeftButton);
    }
    ASSERT_TRUE(spinUntil([&] { return tags->findChild<NewTagDialog*>() == nullptr; }));
    if (c.selects) {
      ASSERT_TRUE(spinUntil([&] { return !handed.empty(); }));
    }
    ASSERT_TRUE(testsupport::passQueuedWork());
    EXPECT_EQ(tagCount(), c.tagsAfter);
    EXPECT_EQ(!handed.empty(), c.selects);
    if (!handed.empty()) {
      const qint64 expected = QString::fromLatin1(c.typed).trimmed() == u"Food" ? 1 : 4;
      EXPECT_EQ(handed.back(), (std::set<qint64>{3, expected}));
    }
  }
  // The new tag shows among the chips once the list refreshes.
  EXPECT_TRUE(spinUntil([&] { return tags->findChild<QToolButton*>(QStringLiteral("tag-chip-4")) != nullptr; }));

  // A name past the data's text rule is refused in the dialog, by "Add" or
  // Enter alike; nothing is made until it fits.
  handed.clear();
  tags->quickCreate();
  const QPointer<NewTagDialog> dialog = tags->findChild<NewTagDialog*>(QStringLiteral("new-tag-dialog"));
  ASSERT_FALSE(dialog.isNull());
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("new-tag-name"));
  name->setText(QString(TextRule{}.max + 1, u'x'));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("new-tag-add")), Qt::LeftButton);
  ASSERT_FALSE(dialog.isNull());
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());
  auto* refusal = dialog->findChild<QLabel*>(QStringLiteral("new-tag-error"));
  ASSERT_NE(refusal, nullptr);
  EXPECT_TRUE(refusal->isVisibleTo(dialog));
  EXPECT_EQ(refusal->text(), QStringLiteral("Tag name must be at most %1 characters.").arg(TextRule{}.max));
  ASSERT_TRUE(testsupport::passQueuedWork());  // a write would have run by now
  EXPECT_EQ(tagCount(), 4);
  name->setText(QString(TextRule{}.max, u'x'));
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return tags->findChild<NewTagDialog*>() == nullptr; }));
  ASSERT_TRUE(spinUntil([&] { return !handed.empty(); }));
  EXPECT_EQ(tagCount(), 5);
}

TEST_F(AttachmentsTagsTest, TheLeadingPictureFollowsTheTypeAndWhetherTheFileDecodes) {
  const QString image = source(QStringLiteral("shop.png"), pngBytes(60, 30));
  const QString broken = source(QStringLiteral("torn.jpg"), QByteArray("not a picture"));
  struct Case {
    QString name;
    std::optional<QString> path;
    AttachmentPictureKind kind;
  };
  const Case cases[] = {{QStringLiteral("shop.png"), image, AttachmentPictureKind::thumbnail},
                        {QStringLiteral("torn.jpg"), broken, AttachmentPictureKind::brokenImage},
                        {QStringLiteral("shop.PNG"), std::nullopt, AttachmentPictureKind::file},
                        {QStringLiteral("bill.pdf"), std::nullopt, AttachmentPictureKind::pdf},
                        {QStringLiteral("notes.txt"), source(QStringLiteral("notes.txt"), "x"),
                         AttachmentPictureKind::file}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const AttachmentPicture picture = attachmentPicture(c.name, c.path);
    EXPECT_EQ(picture.kind, c.kind);
    EXPECT_EQ(picture.pixmap.size(), QSize(kAttachmentPictureSize, kAttachmentPictureSize));
  }
  // Cropped to fill: the middle is the picture, the rounded corner is not.
  const QImage thumbnail = attachmentPicture(QStringLiteral("shop.png"), image).pixmap.toImage();
  EXPECT_EQ(thumbnail.pixelColor(14, 14).rgb(), qRgb(0x20, 0x80, 0xE0));
  EXPECT_EQ(thumbnail.pixelColor(14, 0).rgb(), qRgb(0x20, 0x80, 0xE0));
  EXPECT_LT(thumbnail.pixelColor(0, 0).alpha(), 255);

  // A chosen image shows its thumbnail before anything is saved.
  AttachmentsField* attachments = field(std::nullopt);
  picks = {image, std::nullopt};
  QTest::mouseClick(attachments->findChild<QPushButton*>(QStringLiteral("attachment-attach")), Qt::LeftButton);
  QTest::mouseClick(attachments->findChild<QPushButton*>(QStringLiteral("attachment-attach")), Qt::LeftButton);
  EXPECT_EQ(pickerShown, 2);
  ASSERT_EQ(attachments->pending().size(), 1U) << "a dismissed panel changes nothing";
  EXPECT_EQ(attachments->pending()[0], (PendingAttachment{image, QStringLiteral("shop.png")}));
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("pending-attachment-0")) != nullptr; }));
  QWidget* row = rowNamed(*attachments, QStringLiteral("pending-attachment-0"));
  EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("attachment-picture"))->accessibleName(), QStringLiteral("Picture"));
  EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("attachment-name"))->text(), QStringLiteral("shop.png (new)"));
  QTest::mouseClick(button(row, "attachment-open"), Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QString>{image});
  EXPECT_FALSE(QFileInfo::exists(attachmentsFolder())) << "nothing is copied before the save";
}

TEST_F(AttachmentsTagsTest, SavingCopiesEachChosenFileUnderAFreeNameAndAddsItsRow) {
  AttachmentsField* attachments = field(std::nullopt);
  const QString first = source(QStringLiteral("receipt.png"), pngBytes(8, 8));
  const QString second = source(QStringLiteral("receipt.png"), pngBytes(9, 9));
  const QString third = source(QStringLiteral("terms.pdf"), QByteArray("%PDF-1.4"));
  attachments->addPending({first, QStringLiteral("receipt.png")});
  attachments->addPending({second, QStringLiteral("receipt.png")});
  attachments->addPending({third, QStringLiteral("terms.pdf")});
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("pending-attachment-2")) != nullptr; }));
  attachments->adjustSize();
  testsupport::saveScreenshot(*attachments, QStringLiteral("transaction_attachments_pending"));

  EXPECT_EQ(settle(attachments->commit(10)), QString());
  const std::vector<StoredRow> stored = rows();
  ASSERT_EQ(stored.size(), 3U);
  EXPECT_EQ(stored[0], (StoredRow{stored[0].id, "receipt.png", "receipt.png", "image/png", false}));
  EXPECT_EQ(stored[1], (StoredRow{stored[1].id, "receipt.png", "receipt (1).png", "image/png", false}));
  EXPECT_EQ(stored[2], (StoredRow{stored[2].id, "terms.pdf", "terms.pdf", "application/pdf", false}));
  QFile copy(inFolder(QStringLiteral("receipt (1).png")));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), pngBytes(9, 9));
  EXPECT_TRUE(attachments->pending().empty());
  EXPECT_TRUE(uploads.empty()) << "sync is off: stored here only";
  // Nothing is marked any more: a repeated commit does nothing.
  EXPECT_EQ(settle(attachments->commit(10)), QString());
  EXPECT_EQ(rows().size(), 3U);
}

// A failed save left the files copied before the failure, and every retry
// added " (1)" copies beside them.
TEST_F(AttachmentsTagsTest, AFailedAdditionLeavesNoCopiesNoRowsAndTheListForTheRetry) {
  AttachmentsField* attachments = field(std::nullopt);
  const QString good = source(QStringLiteral("receipt.png"), pngBytes(8, 8));
  const QString later = QDir(sources.path()).filePath(QStringLiteral("later/lost.pdf"));
  attachments->addPending({good, QStringLiteral("receipt.png")});
  attachments->addPending({later, QStringLiteral("lost.pdf")});
  const auto nothingStored = [&](const AttachmentsField& shown) {
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(QDir(attachmentsFolder()).entryList(QDir::Files).isEmpty()) << "no copy is left behind";
    EXPECT_EQ(shown.pending().size(), 2U);
  };
  // The second file is missing at first; then it is there but the rows are refused.
  EXPECT_NE(settle(attachments->commit(10)), QString());
  nothingStored(*attachments);
  QDir().mkpath(QFileInfo(later).absolutePath());
  QFile restored(later);
  ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
  restored.write("%PDF");
  restored.close();
  exec("CREATE TEMP TRIGGER refuse_rows BEFORE INSERT ON transaction_attachments "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_NE(settle(attachments->commit(10)), QString());
  nothingStored(*attachments);

  // The retry stores both under their own names.
  exec("DROP TRIGGER refuse_rows");
  EXPECT_EQ(settle(attachments->commit(10)), QString());
  const std::vector<StoredRow> stored = rows();
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_EQ(stored[0].storedPath, QStringLiteral("receipt.png"));
  EXPECT_EQ(stored[1].storedPath, QStringLiteral("lost.pdf"));
  EXPECT_EQ(QDir(attachmentsFolder()).entryList(QDir::Files).size(), 2);
}

// The file was deleted before the row: a failure between left a live row
// without its file.
TEST_F(AttachmentsTagsTest, ARefusedRemovalKeepsTheFileAndTheMark) {
  storeAttachment(5, QStringLiteral("bill.pdf"), "%PDF", "at5");
  AttachmentsField* attachments = field(10);
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("attachment-5")) != nullptr; }));
  attachments->removeStored(5);
  exec("CREATE TEMP TRIGGER refuse_removal BEFORE UPDATE ON transaction_attachments "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_NE(settle(attachments->commit(10)), QString());
  EXPECT_FALSE(rows()[0].deleted);
  EXPECT_TRUE(QFileInfo::exists(inFolder(QStringLiteral("bill.pdf"))));
  EXPECT_EQ(attachments->removedIds(), (std::set<qint64>{5})) << "the next save repeats it";
  exec("DROP TRIGGER refuse_removal");
  EXPECT_EQ(settle(attachments->commit(10)), QString());
  EXPECT_TRUE(rows()[0].deleted);
  EXPECT_FALSE(QFileInfo::exists(inFolder(QStringLiteral("bill.pdf"))));
}

TEST_F(AttachmentsTagsTest, ARemovedAttachmentGoesOnlyWhenSaved) {
  storeAttachment(5, QStringLiteral("bill.pdf"), "%PDF", "at5");
  storeAttachment(6, QStringLiteral("keep.png"), pngBytes(4, 4), "at6");
  AttachmentsField* attachments = field(10);
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("attachment-6")) != nullptr; }));
  QWidget* bill = rowNamed(*attachments, QStringLiteral("attachment-5"));
  ASSERT_NE(bill, nullptr);
  EXPECT_EQ(bill->findChild<QLabel*>(QStringLiteral("attachment-picture"))->accessibleName(), QStringLiteral("PDF"));
  EXPECT_EQ(rowNamed(*attachments, QStringLiteral("attachment-6"))
                ->findChild<QLabel*>(QStringLiteral("attachment-picture"))
                ->accessibleName(),
            QStringLiteral("Picture"));
  attachments->adjustSize();
  testsupport::saveScreenshot(*attachments, QStringLiteral("transaction_attachments_stored"));

  QTest::mouseClick(button(bill, "attachment-remove"), Qt::LeftButton);
  EXPECT_EQ(attachments->removedIds(), (std::set<qint64>{5}));
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("attachment-5")) == nullptr; }));
  // Cancel: the field goes and nothing was touched.
  delete attachments;
  EXPECT_TRUE(QFileInfo::exists(inFolder(QStringLiteral("bill.pdf"))));
  EXPECT_FALSE(rows()[0].deleted);

  attachments = field(10);
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("attachment-5")) != nullptr; }));
  attachments->removeStored(5);
  EXPECT_EQ(settle(attachments->commit(10)), QString());
  EXPECT_TRUE(rows()[0].deleted);
  EXPECT_FALSE(rows()[1].deleted);
  EXPECT_FALSE(QFileInfo::exists(inFolder(QStringLiteral("bill.pdf"))));
  EXPECT_TRUE(QFileInfo::exists(inFolder(QStringLiteral("keep.png"))));
  EXPECT_TRUE(attachments->removedIds().empty());
}

// A stored name arrives by sync from another computer: it must never reach
// a path outside the attachments folder.
TEST_F(AttachmentsTagsTest, AStoredNameThatIsNotPlainCountsAsAMissingFile) {
  const QString outside = QDir(documents.folder()).filePath(QStringLiteral("secret.png"));
  QFile secret(outside);
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write(pngBytes(5, 5));
  secret.close();
  exec("INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, mime_type, uid, updated_at) "
       "VALUES (7, 10, 'secret.png', '../secret.png', 'image/png', 'at7', 1)");
  AttachmentsField* attachments = field(10);
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("attachment-7")) != nullptr; }));
  QWidget* row = rowNamed(*attachments, QStringLiteral("attachment-7"));
  EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("attachment-picture"))->accessibleName(), QStringLiteral("File"))
      << "no thumbnail from outside the folder";
  QTest::mouseClick(button(row, "attachment-open"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !shownText(row, "attachment-error").isEmpty(); }));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(shownText(row, "attachment-error"),
            QStringLiteral("Sync didn't finish. Check your connection and try again."));

  attachments->removeStored(7);
  EXPECT_EQ(settle(attachments->commit(10)), QString());
  EXPECT_TRUE(rows()[0].deleted);
  EXPECT_TRUE(QFileInfo::exists(outside)) << "nothing outside the folder is deleted";
}

TEST_F(AttachmentsTagsTest, OpeningAStoredAttachmentSaysWhyItCouldNot) {
  storeAttachment(5, QStringLiteral("bill.pdf"), "%PDF", "at5");
  exec("INSERT INTO transaction_attachments (id, transaction_id, file_name, stored_path, uid, updated_at, blob_id, "
       "blob_content_length) VALUES (8, 10, 'far.pdf', 'far.pdf', 'at8', 1, 'blob8', 40)");
  AttachmentsField* attachments = field(10);
  ASSERT_TRUE(spinUntil([&] { return rowNamed(*attachments, QStringLiteral("attachment-8")) != nullptr; }));

  QWidget* here = rowNamed(*attachments, QStringLiteral("attachment-5"));
  QTest::mouseClick(button(here, "attachment-open"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, std::vector<QString>{inFolder(QStringLiteral("bill.pdf"))});
  EXPECT_EQ(shownText(here, "attachment-error"), QString());

  // Held only as a blob, and this computer has no key for it.
  fetchAnswers[8] = AttachmentNeedsKey{};
  QWidget* far = rowNamed(*attachments, QStringLiteral("attachment-8"));
  QTest::mouseClick(button(far, "attachment-open"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !shownText(far, "attachment-error").isEmpty(); }));
  EXPECT_EQ(shownText(far, "attachment-error"),
            QStringLiteral("This computer doesn't hold this document's key yet. Get it under Cloud \u25B8 Sync \u25B8 "
                           "Get this document's key, then sync again."));
  EXPECT_EQ(opened.size(), 1U) << "nothing more is opened";
  EXPECT_TRUE(button(far, "attachment-open")->isEnabled());
  attachments->adjustSize();
  testsupport::saveScreenshot(*attachments, QStringLiteral("transaction_attachments_open_failed"));

  // Deleted meanwhile: the indicator stops, without a message.
  exec("UPDATE transaction_attachments SET deleted_at = 5 WHERE id = 5");
  const TransactionAttachment gone = [&] {
    TransactionAttachment row;
    row.id = 5;
    row.uid = QStringLiteral("at5");
    row.storedPath = QStringLiteral("bill.pdf");
    row.fileName = QStringLiteral("bill.pdf");
    return row;
  }();
  QFuture<AttachmentFetchResult> fetched = fetchAttachmentIfMissing(container, gone);
  ASSERT_TRUE(spinUntil([&] { return fetched.isFinished(); }));
  EXPECT_TRUE(std::holds_alternative<AttachmentRowGone>(fetched.result()));
}

TEST_F(AttachmentsTagsTest, NewAttachmentsAreUploadedWithSyncOnAndSomeoneSignedInAndHeldOtherwise) {
  struct Case {
    bool gate;
    std::optional<QString> uid;
    bool uploads;
  };
  const Case cases[] = {{false, QStringLiteral("u1"), false}, {true, std::nullopt, false},
                        {true, QStringLiteral("u1"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate);
    StateContainer fresh(overrides());
    fresh.controller(documentManagerProvider).setSession({db, documentPath});
    gateOpen = c.gate;
    userUid = c.uid;
    uploads.clear();
    auto* attachments = new AttachmentsField(fresh, newMarks(), std::nullopt, {}, &parent);
    attachments->show();
    attachments->addPending({source(QStringLiteral("a.png"), pngBytes(3, 3)), QStringLiteral("a.png")});
    EXPECT_EQ(settle(attachments->commit(10)), QString());
    if (c.uploads) {
      ASSERT_EQ(uploads.size(), 1U);
      EXPECT_EQ(uploads[0].ids, std::vector<qint64>{rows().back().id});
      EXPECT_EQ(uploads[0].uid, QStringLiteral("u1"));
    } else {
      EXPECT_TRUE(uploads.empty());
      // Held instead, for the first run of held uploads once sync runs here.
      const std::vector<qint64> ids{rows().back().id};
      QFuture<QStringList> uid = attachmentUidsOfIds(*db, ids);
      ASSERT_TRUE(spinUntil([&] {
        return attachmentUploadsAwaitingKey(*db).result().contains(uid.result().value(0, QStringLiteral("?")));
      }));
    }
    delete attachments;
  }
}

TEST_F(AttachmentsTagsTest, TheDialogKeepsTheTagsAndCommitsTheAttachmentsItMarked) {
  storeAttachment(5, QStringLiteral("bill.pdf"), "%PDF", "at5");
  exec("INSERT INTO transaction_tags (transaction_id, tag_id) VALUES (10, 1)");
  Transaction existing;
  existing.id = 10;
  existing.accountId = 1;
  existing.date = QDate(2023, 11, 14);
  existing.amount = *Decimal::parse(QStringLiteral("-5"));
  auto* dialog = new TransactionDialog(container, {1, existing}, {}, &parent);
  dialog->open();
  ASSERT_TRUE(spinUntil([&] {
    auto* food = dialog->findChild<QToolButton*>(QStringLiteral("tag-chip-1"));
    return dialog->ready() && food != nullptr && food->isChecked() &&
           dialog->findChild<QWidget*>(QStringLiteral("attachment-5")) != nullptr;
  }));
  EXPECT_EQ(dialog->tagIds(), (std::set<qint64>{1}));
  QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("tag-chip-3")), Qt::LeftButton);
  EXPECT_EQ(dialog->tagIds(), (std::set<qint64>{1, 3}));
  ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QToolButton*>(QStringLiteral("tag-chip-3"))->isChecked(); }));

  picks = {source(QStringLiteral("photo.png"), pngBytes(30, 40))};
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("attachment-attach")), Qt::LeftButton);
  QTest::mouseClick(button(dialog->findChild<QWidget*>(QStringLiteral("attachment-5")), "attachment-remove"),
                    Qt::LeftButton);
  ASSERT_TRUE(
      spinUntil([&] { return dialog->findChild<QWidget*>(QStringLiteral("pending-attachment-0")) != nullptr; }));
  testsupport::saveScreenshot(*dialog, QStringLiteral("transaction_dialog_tags_attachments"));

  EXPECT_EQ(settle(dialog->commitAttachments(10)), QString());
  const std::vector<StoredRow> stored = rows();
  ASSERT_EQ(stored.size(), 2U);
  EXPECT_TRUE(stored[0].deleted);
  EXPECT_EQ(stored[1].fileName, QStringLiteral("photo.png"));
  EXPECT_FALSE(stored[1].deleted);
  ASSERT_TRUE(spinUntil([&] { return dialog->findChild<QWidget*>(QStringLiteral("attachment-") +
                                                                 QString::number(stored[1].id)) != nullptr; }));
  EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("pending-attachment-0")), nullptr);
}

}  // namespace
}  // namespace pv
