// The tool's words about each file of a run: its record, the summary line, and the JSON
// report's objects and its rule for names that are not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "front/file_report.h"
#include "front/json_report.h"
#include "front/outcome.h"
#include "program_builder.h"

namespace toktxt {
namespace {

// What /F did to a file decides "repaired": only a file whose CR bytes it dropped is repaired.
// Signs of damage that it leaves as they are (a 0x07 byte, a link 0D 0A) and a file it leaves
// alone make no repair, though /F takes their warning away.
TEST(FileRecords, RepairedOnlyWhereTheFixDroppedCrBytes) {
  using tests::Keyword;
  using tests::Program;
  using tests::Raw;
  using tests::operator+;
  // The byte constant 10 (0F 0A) gains a CR in a transfer, which the decoder shows as a damaged
  // line; a link or a line number with a 0A byte would throw the records out of step.
  const tests::Bytes end = Program()
                               .Line(20, Keyword("PRINT") + tests::ByteConstant(10))
                               .Line(30, Keyword("END"))
                               .Build();
  const struct {
    std::string what;
    tests::Bytes program;
    bool fix;
    bool damaged;
    bool repaired;
  } cases[] = {
      {"a BEL byte in a line, without /F", Raw({0xFF, 1, 1, 20, 0, 0x91, 7, 0, 0, 0}), false, true,
       false},
      {"a BEL byte in a line, no 0x0A byte in the file", Raw({0xFF, 1, 1, 20, 0, 0x91, 7, 0, 0, 0}),
       true, false, false},
      {"a link 0D 0A, which /F leaves", Program().Record(Raw({0x0D, 0x0A, 10, 0, 0x81, 0})).Build(),
       true, false, false},
      {"a whole program, nothing to drop", end, true, false, false},
      {"damaged by a transfer, without /F", tests::Damage(end), false, true, false},
      {"damaged by a transfer, its CR bytes dropped", tests::Damage(end), true, false, true},
  };
  for (const auto& c : cases) {
    const Options options{.fix_mode = c.fix, .decipher = true};
    const Conversion conversion = Convert(c.program, options);
    ASSERT_EQ(conversion.outcome, Outcome::kConverted) << c.what;
    FileRecord record;
    TakeConversion(record, conversion, options);
    EXPECT_EQ(record.damaged, c.damaged) << c.what;
    EXPECT_EQ(record.repaired, c.repaired) << c.what;
    EXPECT_EQ(record.repaired, c.fix && conversion.dropped_returns > 0) << c.what;
  }
}

FileRecord Record(InputResult result) {
  FileRecord record;
  record.result = result;
  return record;
}

TEST(SummaryLine, CountsEachFileOnceAndNamesOnlyTheCountsThatAreNotZero) {
  RunSummary summary;
  EXPECT_EQ(summary.Line(false),
            "0 programs converted, 0 text files passed over, 0 files not converted");
  FileRecord damaged = Record(InputResult::kConverted);
  damaged.damaged = true;
  damaged.unknown_tokens = 3;
  summary.Add(damaged);
  EXPECT_EQ(summary.Line(false),
            "1 program converted (1 damaged, 1 with unknown tokens), 0 text files passed over, 0 "
            "files not converted");
  FileRecord repaired = Record(InputResult::kConverted);
  repaired.repaired = true;
  repaired.deciphered = true;
  summary.Add(repaired);
  summary.Add(Record(InputResult::kConverted));
  summary.Add(Record(InputResult::kPassedOver));
  summary.Add(Record(InputResult::kNotConverted));
  summary.Add(Record(InputResult::kNotConverted));
  // What a file not converted holds counts for nothing.
  FileRecord refused = Record(InputResult::kNotConverted);
  refused.damaged = true;
  summary.Add(refused);
  EXPECT_EQ(summary.Line(false),
            "3 programs converted (1 repaired, 1 deciphered, 1 damaged, 1 with unknown tokens), 1 "
            "text file passed over, 3 files not converted");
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

TEST(JsonObjects, EveryKeyInItsOrder) {
  FileRecord record;
  record.path = "CD/GAME.BAS";
  record.kind = FileKind::kProgram;
  record.result = InputResult::kConverted;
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
  text.result = InputResult::kPassedOver;
  summary.Add(text);
  EXPECT_EQ(JsonSummaryObject(summary),
            R"({"type":"summary","converted":1,"repaired":0,"deciphered":0,"damaged":1,)"
            R"("with_unknown_tokens":1,"passed_over":1,"not_converted":1,"copied":0})");
}

// The summary line of a walk into a folder counts the texts copied; of a walk with --all-files,
// the files passed over, of any kind.
TEST(SummaryLine, TextsCopiedAndFilesOfAnyKindPassedOver) {
  RunSummary summary;
  summary.Add(Record(InputResult::kConverted));
  summary.Add(Record(InputResult::kCopied));
  summary.Add(Record(InputResult::kCopied));
  summary.Add(Record(InputResult::kNotConverted));
  EXPECT_EQ(summary.Line(SummaryWords{.copies_texts = true}),
            "1 program converted, 2 text listings copied, 1 file not converted");
  summary.Add(Record(InputResult::kPassedOver));
  EXPECT_EQ(summary.Line(SummaryWords{.copies_texts = true, .all_files = true}),
            "1 program converted, 2 text listings copied, 1 file passed over, 1 file not "
            "converted");
  EXPECT_EQ(summary.Line(SummaryWords{.all_files = true}),
            "1 program converted, 1 file passed over, 1 file not converted");
  EXPECT_EQ(summary.copied, 2u);
  EXPECT_EQ(JsonSummaryObject(summary),
            R"({"type":"summary","converted":1,"repaired":0,"deciphered":0,"damaged":0,)"
            R"("with_unknown_tokens":0,"passed_over":1,"not_converted":1,"copied":2})");
}

}  // namespace
}  // namespace toktxt
