// The kind of a file from its bytes, and the line numbers a program refers to that it lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "program_builder.h"
#include "toktxt/annotate.h"
#include "toktxt/character_map.h"
#include "toktxt/file_kind.h"

namespace toktxt {
namespace {

using tests::Bytes;
using tests::Double;
using tests::Integer;
using tests::operator+;
using tests::Keyword;
using tests::LineReference;
using tests::Program;
using tests::Raw;
using tests::Single;
using tests::Text;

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
  const KindCase cases[] = {
      {"a tokenized program", program, FileKind::kProgram, FileLook::kUnknown},
      {"a protected program", tests::Protect(program), FileKind::kProtected, FileLook::kUnknown},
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
    for (const std::uint8_t byte : c.bytes) {
      pieces.Add({&byte, 1});
    }
    EXPECT_EQ(pieces.kind(), c.kind) << c.what << ", a byte at a time";
    EXPECT_EQ(pieces.look(), c.look) << c.what << ", a byte at a time";
  }
}

// The text rule (toktxt/file_kind.h), a case for each of its parts: control bytes inside
// strings, comments and DATA, as GW-BASIC programs hold them, are text; outside them, at the
// start of a line, or a 0x00 anywhere before the end-of-file mark, are not. What follows a mark
// that starts a line does not count; behind a mark inside a line only padding may follow.
TEST(TextRule, LinesUpToTheEndOfFileMark) {
  using namespace std::string_literals;
  const struct {
    std::string what;
    std::string bytes;
    bool text;
  } cases[] = {
      {"a BEL typed in a string", "10 PRINT \"STRIKE\x07\x07\"\r\n20 END\r\n", true},
      {"an escape sequence in a string", "10 PRINT \"\x1B[2J\";\r\n", true},
      {"a control byte in a string that its line does not close", "10 PRINT \"\x14\r\n", true},
      {"in a comment behind REM", "10 X=1:REM \x01\x02\x7F\r\n", true},
      {"behind REM right after the line number", "10REM \x0C\r\n", true},
      {"behind REM in lower case", "10 rem \x0C\r\n", true},
      {"in a comment behind an apostrophe", "1 'Softalk\x14\r\n", true},
      {"in DATA items", "10 DATA \x05,A\x06\r\n", true},
      {"in a string among DATA items", "10 DATA \"a:\x07\"\r\n", true},
      {"a line of another BASIC, without a number", "' 3D\r\nPRINT \"\x19 ok\"\r\n", true},
      {"LF line ends, CR line ends, tabs and code page letters",
       "10 PRINT \"\x82t\xE9\"\t\n20 END\r30 STOP", true},
      {"NUL padding behind the mark", "10 RUN\"MENU\r\n\x1A\r\n\x1A" + std::string(100, '\0'),
       true},
      {"junk behind a mark that starts a line", "10 END\r\n\x1A\x00\xFF\x01junk"s, true},
      {"blanks and a tab before a mark that starts a line", "10 END\r\n \t\x1A\x01\x02", true},
      {"a mark inside a line, padding behind it", "10 END\x1A\x1A\r\n\x00\x00"s, true},
      {"a mark behind an LF alone, padding behind it", "10 END\n\x1A\r\n\x00"s, true},
      {"a 0x1A in a string is no mark", "10 PRINT \"\x1A\"\r\n20 END\r\n", true},
      {"a 0x1A in a comment is no mark",
       "30 'N.W.Louisia\x1A"
       "a\r\n40 END\r\n",
       true},
      {"a UTF-8 byte order mark",
       "\xEF\xBB\xBF"
       "10 PRINT \"\xC3\xA9\"\r\n",
       true},
      {"a control byte between statements", "10 PRINT \x07\r\n", false},
      {"a control byte after a string", "10 PRINT \"A\"\x07\r\n", false},
      {"a control byte after the items of DATA", "10 DATA 1:PRINT \x07\r\n", false},
      {"a word that only ends in REM", "10 PREM \x07\r\n", false},
      {"a line that starts with a control byte", "10 END\r\n\x0C", false},
      {"a line that starts with a code page letter", "\x89PNG\r\n\x1A\n\x00\x00"s, false},
      {"a DEL between statements", "10 END\x7F", false},
      {"a 0x00 in a line", "10 PRINT \"A\x00\"\r\n"s, false},
      {"a 0x00 before the mark", "10 END\r\n\x00\x1A"s, false},
      {"junk behind a mark inside a line", "10 END\x1A\xFF\x01junk", false},
      {"junk behind a mark behind an LF alone", "10 END\n\x1Ajunk", false},
      {"junk behind a mark behind a CR alone", "10 END\r\x1Ajunk", false},
      {"nothing but the mark", "\x1A", false},
      {"nothing but blanks and line ends before the mark", " \r\n\t\x1A", false},
      {"the byte order mark alone", "\xEF\xBB\xBF", false},
      {"a part of a byte order mark",
       "\xEF\xBB"
       "10 END\r\n",
       false},
  };
  for (const auto& c : cases) {
    const FileKind kind = c.text ? FileKind::kText : FileKind::kOther;
    EXPECT_EQ(KindOf(Of(c.bytes)), kind) << c.what;
    KindTest pieces;
    for (const char byte : c.bytes) {
      const auto value = static_cast<std::uint8_t>(byte);
      pieces.Add({&value, 1});
    }
    EXPECT_EQ(pieces.kind(), kind) << c.what << ", a byte at a time";
  }
}

// Binary data stays binary: blocks of random bytes (also behind a program's first byte, at most
// a program long), of 0x00 bytes, and of one byte repeated.
TEST(TextRule, RandomAndZeroDataAreNoText) {
  std::mt19937 random(20240611);
  for (int block = 0; block < 200; ++block) {
    Bytes bytes(70 * 1024);
    for (std::uint8_t& byte : bytes) {
      byte = static_cast<std::uint8_t>(random());
    }
    const FileKind kind = KindOf(bytes);
    EXPECT_NE(kind, FileKind::kText) << "block " << block;
    EXPECT_NE(kind, FileKind::kProgram) << "block " << block;
    for (const std::uint8_t first : {std::uint8_t{0xFF}, std::uint8_t{0xFE}}) {
      Bytes program_like(bytes.begin(), bytes.begin() + 60000);
      program_like[0] = first;
      const FileKind claimed = KindOf(program_like);
      EXPECT_TRUE(claimed != FileKind::kProgram && claimed != FileKind::kProtected)
          << "block " << block << " behind " << int{first};
    }
  }
  for (const std::size_t size : {std::size_t{1}, std::size_t{128}, std::size_t{70 * 1024}}) {
    EXPECT_EQ(KindOf(Bytes(size, 0x00)), FileKind::kOther) << size << " bytes 0x00";
    EXPECT_EQ(KindOf(Bytes(size, 0x1A)), FileKind::kOther) << size << " bytes 0x1A";
  }
  EXPECT_EQ(KindOf(Bytes(70 * 1024, 0xFF)), FileKind::kOther);
}

// The listing that a text stands for: its lines up to its end-of-file mark, each ended by CR LF
// (LF with lf_line_ends), through the character map of /U but for a text that is UTF-8 already.
TEST(TextRule, TheListingOfAText) {
  const std::optional<CharacterMap> dos = DosCharacterMap(437);
  ASSERT_TRUE(dos.has_value());
  const PreparedMap prepared(*dos);
  const struct {
    std::string what;
    std::string text;
    Options options;
    std::string listing;
  } cases[] = {
      {"CR LF lines", "10 A\r\n20 B\r\n", {}, "10 A\r\n20 B\r\n"},
      {"LF and CR lines, the last one without a line end",
       "10 A\n20 B\r30 C",
       {},
       "10 A\r\n20 B\r\n30 C\r\n"},
      {"an empty line kept", "10 A\r\n\r\n20 B\r\n", {}, "10 A\r\n\r\n20 B\r\n"},
      {"LF line ends asked for", "10 A\r\n20 B\r", {.lf_line_ends = true}, "10 A\n20 B\n"},
      {"up to a mark that starts a line, padding behind it",
       "10 RUN\"MENU\r\n\x1A\r\n\x1A" + std::string(10, '\0'),
       {},
       "10 RUN\"MENU\r\n"},
      {"blanks before a mark that starts a line left out", "10 A\r\n  \t\x1Ajunk", {}, "10 A\r\n"},
      {"a mark inside a line ends it", "10 A\x1A\x1A", {}, "10 A\r\n"},
      {"a 0x1A in a string is a character",
       "10 PRINT \"\x1A\"\r\n\x1A",
       {},
       "10 PRINT \"\x1A\"\r\n"},
      {"control bytes through the map into UTF-8, a tab as it is",
       "10 PRINT \"\x07\x1A\x82\"\t'\x14\r\n",
       {.character_map = &*dos},
       "10 PRINT \"\xE2\x80\xA2\xE2\x86\x92\xC3\xA9\"\t'\xC2\xB6\r\n"},
      {"the map prepared",
       "10 PRINT \"\x82\"\r\n",
       {.prepared_map = &prepared},
       "10 PRINT \"\xC3\xA9\"\r\n"},
      {"a byte order mark: UTF-8 already, left out",
       "\xEF\xBB\xBF"
       "10 PRINT \"\xC3\xA9\"\n",
       {.character_map = &*dos},
       "10 PRINT \"\xC3\xA9\"\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOf(Of(c.text)), FileKind::kText) << c.what;
    EXPECT_EQ(TextListing(Of(c.text), c.options), c.listing) << c.what;
  }
}

// A text's kind is settled at a mark that starts a line, and the bytes of its listing end there;
// a mark inside a line leaves it open until the end, since only padding may follow it.
TEST(TextRule, SettledAtAMarkThatStartsALine) {
  KindTest starts;
  starts.Add(Of("10 A\r\n\x1A"));
  EXPECT_TRUE(starts.settled());
  EXPECT_EQ(starts.text_size(), 6u);
  starts.Add(Raw({0x00, 0x01}));
  EXPECT_EQ(starts.kind(), FileKind::kText);
  EXPECT_EQ(starts.text_size(), 6u);

  KindTest inside;
  inside.Add(Of("10 A\x1A"));
  EXPECT_FALSE(inside.settled());
  EXPECT_EQ(inside.text_size(), 4u);
  EXPECT_EQ(inside.kind(), FileKind::kText);
  inside.Add(Of("junk"));
  EXPECT_TRUE(inside.settled());
  EXPECT_EQ(inside.kind(), FileKind::kOther);
}

// The program test (toktxt/file_kind.h): real programs keep it as saved, damaged by a CR LF
// transfer and cut short; a file that only starts with a program's first byte does not, and its
// first bytes tell what it is where they can.
TEST(ProgramTest, RecordsAsGwBasicSavesThem) {
  const Bytes program = Program()
                            .Line(10, Keyword("PRINT") + Text(" \"A\"") + LineReference(10))
                            .Line(20, Keyword("REM") + Raw({0x00 + 0x0A, 0x0D}))
                            .Line(30, Keyword("END"))
                            .Build();
  // Where each record ends: a 0x00 among a constant's operands ends nothing, and behind a string,
  // among DATA items, in a comment and behind a two-byte token's prefix a byte that would take
  // operands (0x0E) takes none; a file cut short before its end mark shows a wrong end (its
  // links must then be as far apart as its records are long).
  const Bytes operands =
      Program()
          .Line(10, Keyword("PRINT") + Text("\"A\"") + Integer(0x2200) + LineReference(512) +
                        Single(1.1f) + Double(1.1))
          .Line(20, Keyword("DATA") + Text("\"A:0\",B:") + Keyword("PRINT") + Integer(0x2200))
          .Line(30, Keyword("DATA") + Text("A,") + Raw({0x0E}))
          .Line(40, Keyword("PRINT") + Raw({0xFE, 0x0E}))
          .Line(50, Keyword("REM") + Raw({0x0E}))
          .Line(60, Keyword("END"))
          .WithoutEndMark();
  const Bytes cut = Program().Line(10, Keyword("END")).Line(20, Keyword("STOP")).WithoutEndMark();
  const Bytes jpeg = tests::JpegPhoto();
  const Bytes wordperfect = tests::WordPerfectDocument();
  std::string lines;
  for (int line = 10; line <= 400; line += 10) {
    lines += std::to_string(line) + " PRINT \"HI\"\r\n";
  }
  const Bytes utf16 = tests::Utf16Text(lines);
  Bytes utf16_big_endian = Raw({0xFE, 0xFF});
  for (std::size_t i = 2; i < utf16.size(); i += 2) {
    utf16_big_endian.insert(utf16_big_endian.end(), {utf16[i + 1], utf16[i]});
  }
  // Rows of 0xFF, then of 0x00 with a dot of 0xFF now and then.
  Bytes font(1000, 0x00);
  std::fill(font.begin(), font.begin() + 263, 0xFF);
  for (std::size_t dot = 325; dot < font.size(); dot += 7) {
    font[dot] = 0xFF;
  }
  Bytes padded = program;
  padded.resize(65535, 0x1A);
  Bytes slack = program + Bytes(511, 'x');
  const struct {
    std::string what;
    Bytes bytes;
    FileKind kind;
  } cases[] = {
      {"a program", program, FileKind::kProgram},
      {"cut short, with constants, DATA and strings", operands, FileKind::kProgram},
      {"a program of one line with a dummy link", Raw({0xFF, 1, 1, 20, 0, 0x91, 7, 0, 0, 0}),
       FileKind::kProgram},
      {"a program of no line", Raw({0xFF, 0, 0}), FileKind::kProgram},
      {"the kind byte alone", Raw({0xFF}), FileKind::kProgram},
      {"protected", tests::Protect(program), FileKind::kProtected},
      {"damaged by a transfer", tests::Damage(program), FileKind::kProgram},
      {"protected, then damaged", tests::Damage(tests::Protect(program)), FileKind::kProtected},
      {"cut short behind a record", cut, FileKind::kProgram},
      {"cut short inside a record", Bytes(cut.begin(), cut.end() - 2), FileKind::kProgram},
      {"cut short, damaged", tests::Damage(Bytes(cut.begin(), cut.end() - 1)), FileKind::kProgram},
      {"padded with 0x1A up to the largest program", padded, FileKind::kProgram},
      {"511 bytes of slack behind the end mark", slack, FileKind::kProgram},
      {"512 bytes behind the end mark", slack + Raw({'x'}), FileKind::kOther},
      {"cut short, a line number not above the one before",
       Program().Line(20, Keyword("END")).Line(10, Keyword("END")).WithoutEndMark(),
       FileKind::kOther},
      {"cut short, a line number above 65529",
       Program().Line(10, Keyword("END")).Line(65530, Keyword("END")).WithoutEndMark(),
       FileKind::kOther},
      {"cut short, a link out of step",
       Program()
           .Line(10, Keyword("END"))
           .Record(Raw({0x00, 0x20, 20, 0, 0x81, 0}))
           .WithoutEndMark(),
       FileKind::kOther},
      {"cut short inside a line of more than 255 statement bytes",
       Program().WithoutEndMark() + Raw({0x70, 0x12, 10, 0}) + Bytes(256, 'A'), FileKind::kOther},
      {"a JPEG photo", jpeg, FileKind::kJpegImage},
      {"a JPEG photo longer than a program", jpeg + Bytes(70000, 0x55), FileKind::kJpegImage},
      {"a WordPerfect document", wordperfect, FileKind::kWordPerfect},
      {"a text in UTF-16", utf16, FileKind::kUtf16Text},
      {"a text in UTF-16, big-endian", utf16_big_endian, FileKind::kUtf16Text},
      {"a font bitmap that starts with 0xFF bytes", font, FileKind::kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOf(c.bytes), c.kind) << c.what;
    KindTest test;
    test.Add(c.bytes);
    EXPECT_EQ(test.look(),
              c.kind == FileKind::kOther ? FileLook::kProgramKindByte : FileLook::kUnknown)
        << c.what;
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
       Program().Line(10, Keyword("PRINT") + Text(" ") + tests::Integer(500)).Build(),
       {}},
      {"a refused file has none", Raw({0x41, 0x42}), {}},
  };
  for (const ReferenceCase& c : cases) {
    EXPECT_EQ(MissingLineReferences(c.program, Options{}), c.missing) << c.what;
  }
}

}  // namespace
}  // namespace toktxt
