// The document manager's fixture with the cheap key derivation, the
// service over this computer's files and a clipboard that records what it
// was given, for the encryption dialogs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/crypto/secret_bytes.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_state.h"
#include "documents/tests/encryption_fakes.h"
#include "documents/tests/manager_fixture.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "app/state/future_value.h"

namespace pv::testsupport {

// The encrypted test documents are made with encryption_fakes.h's kPassword
// and kRecoveryCode.
inline SharedSecret secret(const QByteArray& bytes) {
  return std::make_shared<const SecretBytes>(SecretBytes::copyOf(bytes));
}

class RecordingClipboard final : public SecretClipboard {
 public:
  QFuture<int> copy(const QString& text) override {
    copies.push_back(text);
    return QtFuture::makeReadyFuture(++changes);
  }
  QFuture<void> clearIfUnchanged(int changeCount) override {
    clears.push_back(changeCount);
    return QtFuture::makeReadyFuture();
  }
  int changes = 0;
  std::vector<QString> copies;
  std::vector<int> clears;
};

class EncryptionDialogFixture : public ManagerFixture {
 protected:
  ~EncryptionDialogFixture() override { container_.reset(); }

  DocumentManager& startWithEncryption() {
    std::vector<Override> all = overrides();
    const std::shared_ptr<const Sodium> sodium = sodium_;
    const auto clipboard = clipboard_;
    all.push_back(Override::of(
        sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                            QStringLiteral("sodium"), [sodium](Ref&) -> std::optional<QFuture<std::shared_ptr<const Sodium>>> {
                              return QtFuture::makeReadyFuture(sodium);
                            })));
    all.push_back(Override::of(secretClipboardProvider,
                               ComputedProvider<std::shared_ptr<SecretClipboard>>(
                                   QStringLiteral("clipboard"),
                                   [clipboard](Ref&) -> std::shared_ptr<SecretClipboard> { return clipboard; })));
    for (const Override& extra : extraOverrides_) all.push_back(extra);
    container_ = std::make_unique<StateContainer>(std::move(all));
    DocumentManager& made = documentManagerOf(*container_);
    wait(made.defaultDocumentChain());
    return made;
  }

  template <class W = QWidget>
  static W* child(QWidget& root, const char* name) {
    W* found = root.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static void click(QWidget& root, const char* name) {
    auto* target = child<QPushButton>(root, name);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isEnabled()) << name;
    ASSERT_TRUE(target->isVisible()) << name;
    // Pressed directly: under load a synthesised mouse click on a window
    // that is still being laid out can miss the button.
    target->click();
    settle();
  }
  static void type(QWidget& root, const char* name, const QString& text) {
    auto* field = child<QLineEdit>(root, name);
    ASSERT_NE(field, nullptr);
    field->clear();
    field->insert(text);
    settle();
  }
  static QString labelText(QWidget& root, const char* name) {
    auto* label = child<QLabel>(root, name);
    return label != nullptr && label->isVisibleTo(&root) ? label->text() : QString();
  }

  std::shared_ptr<const Sodium> sodium_ = cheapSodium();
  std::shared_ptr<RecordingClipboard> clipboard_ = std::make_shared<RecordingClipboard>();
  // Bound as well by startWithEncryption().
  std::vector<Override> extraOverrides_;
};

}  // namespace pv::testsupport
