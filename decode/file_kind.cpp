#include "toktxt/file_kind.h"

#include <algorithm>

#include "format/format.h"

namespace toktxt {

void KindTest::Add(std::span<const std::uint8_t> piece) {
  for (std::size_t i = 0; size_ + i < 2 && i < piece.size(); ++i) {
    first_[size_ + i] = piece[i];
  }
  size_ += piece.size();
  text_ = text_ && IsText(piece);
}

FileKind KindTest::kind() const {
  if (size_ == 0) {
    return FileKind::kOther;  // no kind byte, and nothing to read as text
  }
  switch (first_[0]) {
    case format::kTokenizedKind:
      return FileKind::kProgram;
    case format::kProtectedKind:
      return FileKind::kProtected;
    case format::kQuickBasicKind:
      return FileKind::kQuickBasic;
    case format::kBsaveKind:
      return FileKind::kBsave;
    default:
      return text_ ? FileKind::kText : FileKind::kOther;
  }
}

FileLook KindTest::look() const {
  if (kind() != FileKind::kOther || size_ < 2) {
    return FileLook::kUnknown;
  }
  if (first_[0] == 'P' && first_[1] == 'K') {
    return FileLook::kZipArchive;
  }
  if (first_[0] == 'M' && first_[1] == 'Z') {
    return FileLook::kExecutable;
  }
  return FileLook::kUnknown;
}

FileKind KindOf(std::span<const std::uint8_t> bytes) {
  KindTest test;
  test.Add(bytes);
  return test.kind();
}

bool IsText(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), format::IsTextByte);
}

}  // namespace toktxt
