// The kind of a file from its bytes, and the line numbers a program refers to that it lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_builder.h"
#include "toktxt/annotate.h"
#include "toktxt/file_kind.h"

namespace toktxt {
namespace {

using testing::Bytes;
using testing::operator+;
using testing::Keyword;
using testing::LineReference;
using testing::Program;
using testing::Raw;
using testing::Text;

// Checks how a file is judged from its bytes alone, and then which line numbers a program refers
// to but lacks. The inputs are built in memory: Of turns a literal into bytes up to its first NUL,
// so input with zero bytes goes through Raw or the program builder instead. The table of kinds is
// judged once whole and once through a KindTest fed a byte at a time, and both must agree, so a
// verdict may not depend on how the bytes are cut.
Bytes Of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

TEST(TextBytes, EveryByteValueByTheRule) {
  // The counter is wider than a byte: a uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (unsigned value = 0; value < 256; ++value) {
    const Bytes byte = {static_cast<std::uint8_t>(value)};
    // From 0x20 up, all values but DEL are text, so a code page letter such as 0x82 passes. Below
    // that just four control bytes do, and 0x1B fails.
    const bool text = (value >= 0x20 && value != 0x7F) || value == 0x09 || value == 0x0A ||
                      value == 0x0D || value == 0x1A;
    EXPECT_EQ(IsText(byte), text) << "byte " << value;
  }
}

struct KindCase {
  std::string what;
  Bytes bytes;
  FileKind kind;
  FileLook look;
};

TEST(FileKinds, FromTheFirstByteThenEveryByte) {
  const Bytes program = Program().Line(10, Keyword("END")).Build();
  // The first byte outranks the text rule: 0xFC and 'A' both pass as text bytes, yet the pair is
  // QuickBASIC. The letters MZ rank below it: "MZ is a name" stays text, while 'M', 'Z', 0x90,
  // 0x00 fails the rule by its zero byte and then gets the executable look.
  const KindCase cases[] = {
      {"a tokenized program", program, FileKind::kProgram, FileLook::kUnknown},
      {"a protected program", testing::Protect(program), FileKind::kProtected, FileLook::kUnknown},
      {"a listing with CR LF", Of("10 PRINT \"HI\"\r\n20 END\r\n"), FileKind::kText,
       FileLook::kUnknown},
      {"a listing with tabs, LF alone and code page letters", Of("10 PRINT \"\x82t\xE9\"\t\n"),
       FileKind::kText, FileLook::kUnknown},
      {"a listing padded behind its end-of-file mark", Of("10 END\r\n\x1A\x1A\x1A"),
       FileKind::kText, FileLook::kUnknown},
      {"one control byte in a listing", Of("10 END\r\n\x0C"), FileKind::kOther, FileLook::kUnknown},
      {"a DEL in a listing", Of("10 END\x7F"), FileKind::kOther, FileLook::kUnknown},
      {"QuickBASIC's binary form", Raw({0xFC, 0x00, 0x01, 0x02}), FileKind::kQuickBasic,
       FileLook::kUnknown},
      {"QuickBASIC's binary form, all printable", Raw({0xFC, 'A'}), FileKind::kQuickBasic,
       FileLook::kUnknown},
      {"a BSAVE image", Raw({0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40}), FileKind::kBsave,
       FileLook::kUnknown},
      {"an executable", Raw({'M', 'Z', 0x90, 0x00}), FileKind::kOther, FileLook::kExecutable},
      {"a ZIP archive", Raw({'P', 'K', 0x03, 0x04}), FileKind::kOther, FileLook::kZipArchive},
      {"text that starts with MZ is text", Of("MZ is a name\r\n"), FileKind::kText,
       FileLook::kUnknown},
      {"one byte M", Raw({'M', 0x00}), FileKind::kOther, FileLook::kUnknown},
      {"an empty file", {}, FileKind::kOther, FileLook::kUnknown},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(KindOf(c.bytes), c.kind) << c.what;
    KindTest whole;
    whole.Add(c.bytes);
    EXPECT_EQ(whole.look(), c.look) << c.what;
    // The same bytes one at a time: the kind byte and the look come from the first pieces.
    KindTest pieces;
    // For the empty file this loop makes no Add call, so the checks after it hold a fresh KindTest
    // to kOther and kUnknown.
    for (const std::uint8_t byte : c.bytes) {
      pieces.Add({&byte, 1});
    }
    EXPECT_EQ(pieces.kind(), c.kind) << c.what << ", a byte at a time";
    EXPECT_EQ(pieces.look(), c.look) << c.what << ", a byte at a time";
  }
}

TEST(FileKinds, AByteThatIsNoTextLateInALongFileCounts) {
  Bytes text(100000, 'A');
  KindTest test;
  test.Add(text);
  EXPECT_EQ(test.kind(), FileKind::kText);
  test.Add(Raw({0x00}));
  // Text after the zero byte must not win the verdict back.
  test.Add(text);
  EXPECT_EQ(test.kind(), FileKind::kOther);
  EXPECT_FALSE(test.text());
}

// The missing numbers are expected in ascending order without duplicates; 16 bits just hold the
// highest one tested, 65535.
struct ReferenceCase {
  std::string what;
  Bytes program;
  std::vector<std::uint16_t> missing;
};

TEST(MissingLineReferences, TheLinesReferredToThatTheProgramLacks) {
  const Bytes go_to = Keyword("GOTO") + Text(" ");
  // In the second case the references come as 900, 35, 900 and must come out as 35, 900. The
  // refused file gives an empty list, not a failure.
  const ReferenceCase cases[] = {
      {"every line there",
       Program().Line(10, go_to + LineReference(20)).Line(20, go_to + LineReference(10)).Build(),
       {}},
      {"two missing, one of them twice, in ascending order",
       Program()
           .Line(10, go_to + LineReference(900))
           .Line(20, Keyword("GOSUB") + Text(" ") + LineReference(35))
           .Line(30, go_to + LineReference(900))
           .Build(),
       {35, 900}},
      {"ON ERROR GOTO 0 names no line",
       Program()
           .Line(10, Keyword("ON") + Text(" ") + Keyword("ERROR") + Text(" ") + go_to +
                         LineReference(0))
           .Build(),
       {}},
      {"the highest line number",
       Program().Line(10, go_to + LineReference(65535)).Build(),
       {65535}},
      {"a plain number is no reference",
       Program().Line(10, Keyword("PRINT") + Text(" ") + testing::Integer(500)).Build(),
       {}},
      {"a refused file has none", Raw({0x41, 0x42}), {}},
  };
  for (const ReferenceCase& c : cases) {
    EXPECT_EQ(MissingLineReferences(c.program, Options{}), c.missing) << c.what;
  }
}

}  // namespace
}  // namespace toktxt
