// The SQLite side of turning a plain document into an encrypted one: the
// export of the plain file into an encrypted copy and the sanity open of
// that copy. Both block and open their own short-lived connection on the
// calling thread, never the document's worker; run them off the UI thread.
// Failures throw DatabaseError (keyed statements report their result code
// alone), StateError from the file precautions, or FileSystemException
// for a document that is not there.
#pragma once

#include <QString>

namespace pv {

class SecretBytes;

// Copies the plain document at `plainPath` into a new SQLCipher file at
// `encryptedPath` under the 32-byte `key`, with the same user version. The
// path and the key text are bound as parameters of the ATTACH.
void exportEncryptedCopy(const QString& plainPath, const QString& encryptedPath, const SecretBytes& key);

// Opens the encrypted file with the key and reads its schema.
void sanityOpenEncrypted(const QString& encryptedPath, const SecretBytes& key);

}  // namespace pv
