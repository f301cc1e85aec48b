// The tool's words about each file of a run: the hint lines, the summary line, and the JSON
// report's objects and its rule for names that are not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "front/file_report.h"
#include "front/json_report.h"

namespace toktxt {
namespace {

// Pins the exact wording of what the tool says about a file, without running the tool. The tests
// fill FileRecord objects by hand and pass them to the functions that make the text: a hint for
// one file, a JSON object for one file, and a RunSummary that adds records up and prints the
// totals as a line or as JSON. Unset fields keep their defaults, and several expected strings rest
// on those. A change of wording, key order or default therefore shows up here.
TEST(HintLines, SayWhatAFileThatIsNoProgramLooksLike) {
  EXPECT_EQ(HintLine(FileKind::kQuickBasic, FileLook::kUnknown),
            "A QuickBASIC program in its own binary form: save it as text in QuickBASIC, then "
            "read that");
  EXPECT_EQ(HintLine(FileKind::kBsave, FileLook::kUnknown), "A BSAVE memory image, not a program");
  EXPECT_EQ(HintLine(FileKind::kOther, FileLook::kExecutable),
            "An executable program file, not a BASIC program");
  EXPECT_EQ(HintLine(FileKind::kOther, FileLook::kZipArchive),
            "A ZIP archive: unpack it, then read the programs in it");
  // No hint is due for a program or for plain text, and an unknown file without a recognised look
  // gets none either: the result is nullopt, not an empty string.
  for (const FileKind kind : {FileKind::kProgram, FileKind::kProtected, FileKind::kText}) {
    EXPECT_EQ(HintLine(kind, FileLook::kUnknown), std::nullopt);
  }
  EXPECT_EQ(HintLine(FileKind::kOther, FileLook::kUnknown), std::nullopt);
}

// Sets the outcome alone; a converted record made this way must add to no count in the brackets,
// so the other fields have to default to false and zero.
FileRecord Record(ProgramResult result) {
  FileRecord record;
  record.result = result;
  return record;
}

TEST(SummaryLine, CountsEachFileOnceAndNamesOnlyTheCountsThatAreNotZero) {
  RunSummary summary;
  EXPECT_EQ(summary.Line(false),
            "0 programs converted, 0 text files passed over, 0 files not converted");
  FileRecord damaged = Record(ProgramResult::kConverted);
  damaged.damaged = true;
  // The summary counts files, not tokens: three unknown tokens in this program still read "1 with
  // unknown tokens".
  damaged.unknown_tokens = 3;
  summary.Add(damaged);
  EXPECT_EQ(summary.Line(false),
            "1 program converted (1 damaged, 1 with unknown tokens), 0 text files passed over, 0 "
            "files not converted");
  FileRecord repaired = Record(ProgramResult::kConverted);
  repaired.repaired = true;
  // One file may stand in several of the bracketed counts, so their sum can exceed the number of
  // programs converted.
  repaired.deciphered = true;
  summary.Add(repaired);
  summary.Add(Record(ProgramResult::kConverted));
  summary.Add(Record(ProgramResult::kPassedOver));
  summary.Add(Record(ProgramResult::kNotConverted));
  summary.Add(Record(ProgramResult::kNotConverted));
  // What a file not converted holds counts for nothing.
  FileRecord refused = Record(ProgramResult::kNotConverted);
  // Two records are now marked damaged, but the total stays at 1 because this one was not
  // converted; it just raises the files not converted from 2 to 3.
  refused.damaged = true;
  summary.Add(refused);
  EXPECT_EQ(summary.Line(false),
            "3 programs converted (1 repaired, 1 deciphered, 1 damaged, 1 with unknown tokens), 1 "
            "text file passed over, 3 files not converted");
  // The flag changes the nouns and not the numbers: "programs" become "texts", and "text file"
  // becomes "file".
  EXPECT_EQ(summary.Line(true),
            "3 texts converted (1 repaired, 1 deciphered, 1 damaged, 1 with unknown tokens), 1 "
            "file passed over, 3 files not converted");
}

TEST(Utf8, ValidAndNot) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // A hex escape in a literal swallows all hex digits that follow it. The dot ends the one in
  // "CAF\x82.BAS"; a letter from A to F in its place would need a split literal.
  const Case cases[] = {
      {"", true},
      {"GAME.BAS", true},
      {"caf\xC3\xA9.BAS", true},    // é
      {"\xE2\x82\xAC", true},       // €, three bytes
      {"\xF0\x9F\x98\x80", true},   // four bytes
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"CAF\x82.BAS", false},       // code page 437's é
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE2\x82", false},
      {"\xE2\x28\xA1", false},  // a continuation byte missing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
  }
}

TEST(JsonText, AStringWhenUtf8ElseItsBytesInBase64) {
  EXPECT_EQ(JsonText("CD/GAME.BAS"), "\"CD/GAME.BAS\"");
  EXPECT_EQ(JsonText("a \"b\" \\c"), R"("a \"b\" \\c")");
  EXPECT_EQ(JsonText(std::string("tab\there\r\n\x01\x1F\0", 13)),
            R"("tab\u0009here\u000d\u000a\u0001\u001f\u0000")");
  EXPECT_EQ(JsonText("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  // Base64 of every length modulo 3, and of bytes that use the last digits.
  EXPECT_EQ(JsonText("\x82"), R"({"bytes":"gg=="})");
  // Two bytes give three digits and one "=", where the single byte before gave two digits and
  // "==".
  EXPECT_EQ(JsonText("A\x82"), R"({"bytes":"QYI="})");
  EXPECT_EQ(JsonText("CAF\x82.BAS"), R"({"bytes":"Q0FGgi5CQVM="})");
  // Three bytes need no padding: 24 bits split into 63, 63, 63 and 62, the digits "/", "/", "/"
  // and "+".
  EXPECT_EQ(JsonText("\xFF\xFF\xFE"), R"({"bytes":"///+"})");
}

// The bytes after the end mark are left unset in both records and must still appear, as 0: a key
// is written even when its value is a default.
TEST(JsonObjects, EveryKeyInItsOrder) {
  FileRecord record;
  record.path = "CD/GAME.BAS";
  record.kind = FileKind::kProgram;
  record.result = ProgramResult::kConverted;
  record.output = "OUT/GAME.ASC";
  record.messages = {"CD/GAME.BAS converted into OUT/GAME.ASC", "ATTENTION: File is corrupt"};
  record.damaged = true;
  record.unknown_tokens = 2;
  record.first_unknown_position = 17;
  record.missing_line_references = {35, 900};
  record.lines = 12;
  record.bytes = 345;
  EXPECT_EQ(JsonFileObject(record),
            R"({"type":"file","path":"CD/GAME.BAS","kind":"program","outcome":"converted",)"
            R"("output":"OUT/GAME.ASC","messages":["CD/GAME.BAS converted into OUT/GAME.ASC",)"
            R"("ATTENTION: File is corrupt"],"damaged":true,"repaired":false,"deciphered":false,)"
            R"("unknown_tokens":2,"first_unknown_position":17,"missing_line_references":[35,900],)"
            R"("lines":12,"bytes":345,"bytes_after_end_mark":0})");

  // A record with just a path and a message stands for a file that could not be read. Its kind,
  // output and first unknown position become null rather than a made-up value, and its outcome
  // defaults to "not converted".
  FileRecord unread;
  unread.path = "CD/\x82.BAS";
  unread.messages = {"Path not found"};
  EXPECT_EQ(
      JsonFileObject(unread),
      R"({"type":"file","path":{"bytes":"Q0Qvgi5CQVM="},"kind":null,"outcome":"not converted",)"
      R"("output":null,"messages":["Path not found"],"damaged":false,"repaired":false,)"
      R"("deciphered":false,"unknown_tokens":0,"first_unknown_position":null,)"
      R"("missing_line_references":[],"lines":0,"bytes":0,"bytes_after_end_mark":0})");

  RunSummary summary;
  summary.Add(record);
  summary.Add(unread);
  FileRecord text;
  text.result = ProgramResult::kPassedOver;
  summary.Add(text);
  // Unlike the summary line, the JSON object also names the counts that are zero. The unread
  // record is the one not converted.
  EXPECT_EQ(JsonSummaryObject(summary),
            R"({"type":"summary","converted":1,"repaired":0,"deciphered":0,"damaged":1,)"
            R"("with_unknown_tokens":1,"passed_over":1,"not_converted":1})");
}

// These words are the values of the "kind" key in the JSON report, so renaming one changes that
// output.
TEST(JsonObjects, KindWords) {
  EXPECT_EQ(KindWord(FileKind::kProgram), "program");
  EXPECT_EQ(KindWord(FileKind::kProtected), "protected");
  EXPECT_EQ(KindWord(FileKind::kText), "text");
  EXPECT_EQ(KindWord(FileKind::kQuickBasic), "quickbasic");
  EXPECT_EQ(KindWord(FileKind::kBsave), "bsave");
  EXPECT_EQ(KindWord(FileKind::kOther), "other");
}

}  // namespace
}  // namespace toktxt
