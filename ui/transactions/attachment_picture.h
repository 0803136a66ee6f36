// The leading picture of an attachment row, 28 by 28: a thumbnail of an
// image file, a broken-image mark when it cannot be decoded, a PDF mark, or
// a paper clip for any other file. UI thread only.
#pragma once

#include <QPixmap>
#include <QString>

#include <optional>

namespace pv {

enum class AttachmentPictureKind { thumbnail, brokenImage, pdf, file };

struct AttachmentPicture {
  AttachmentPictureKind kind = AttachmentPictureKind::file;
  QPixmap pixmap;
};

inline constexpr int kAttachmentPictureSize = 28;

// The type comes from the file name's extension; an image is read from
// `path`, and without a path it shows as a plain file.
[[nodiscard]] AttachmentPicture attachmentPicture(const QString& fileName, const std::optional<QString>& path);

// The picture's words for people who do not see it.
[[nodiscard]] QString describe(AttachmentPictureKind kind);

}  // namespace pv
