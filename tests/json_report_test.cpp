// The JSON report of the built tool (--json, --json=FILE): one object per file in the order of
// the run and a closing summary, every line's members checked here (the keys of its kind in
// order, the summary's counts those of the file objects) and, where python3 is (not under wine),
// checked against the schema in the repo (tests/check_json_report.py, with Python's json and
// jsonschema modules), and the lines compared with the objects written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/failure.h"
#include "program_builder.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::AsText;
using tests::Keyword;
using tests::LineReference;
using tests::Lines;
using tests::operator+;
using tests::Program;
using tests::Raw;
using tests::RunResult;
using tests::Text;

// A program that refers to line 900, which it lacks.
const std::string kMissing = AsText(Program()
                                        .Line(10, Keyword("GOTO") + Text(" ") + LineReference(20))
                                        .Line(20, Keyword("GOSUB") + Text(" ") + LineReference(900))
                                        .Build());
// A CR LF transfer shown in its line header, and an unknown token FD FF at position 6.
const std::string kDamagedUnknown =
    AsText(Program().Record(Raw({0x0D, 0x0A, 10, 0, 0xFD, 0xFF, 0})).Build());
const std::string kProtected = AsText(tests::Protect(Program().Line(70, Keyword("END")).Build()));
const std::string kQuickBasic = std::string("\xFC\x00\x01\x05\x00MAIN", 9);
const std::string kText = "10 PRINT \"hi\"\r\n";

#ifdef _WIN32
// Windows' names are UTF-16, valid UTF-8 in the report always.
const std::string kOddName = "CAF\xC3\x89";
#else
// A name of a byte that is no UTF-8: "CAF\x82" is Q0FGgg== in base64; every name and message
// that holds it is written so.
const std::string kOddName = "CAF\x82";
#endif

// The object of a file, with the keys that the cases here leave at their plain values.
struct Object {
  std::string path;  // as JSON
  std::string kind;
  std::string outcome;
  std::string output;    // as JSON
  std::string messages;  // the JSON array
  std::size_t bytes;
  std::size_t lines = 0;
  std::string flags = R"("damaged":false,"repaired":false,"deciphered":false)";
  std::string unknown = R"("unknown_tokens":0,"first_unknown_position":null)";
  std::string missing = "[]";
  std::size_t after_end_mark = 0;

  std::string Text() const {
    return R"({"type":"file","path":)" + path + R"(,"kind":)" + kind + R"(,"outcome":")" + outcome +
           R"(","output":)" + output + R"(,"messages":)" + messages + "," + flags + "," + unknown +
           R"(,"missing_line_references":)" + missing + R"(,"lines":)" + std::to_string(lines) +
           R"(,"bytes":)" + std::to_string(bytes) + R"(,"bytes_after_end_mark":)" +
           std::to_string(after_end_mark) + "}\n";
  }
};

std::string Summary(int converted, int damaged, int unknown, int passed_over, int not_converted,
                    int deciphered = 0, int copied = 0) {
  return R"({"type":"summary","converted":)" + std::to_string(converted) +
         R"(,"repaired":0,"deciphered":)" + std::to_string(deciphered) + R"(,"damaged":)" +
         std::to_string(damaged) + R"(,"with_unknown_tokens":)" + std::to_string(unknown) +
         R"(,"passed_over":)" + std::to_string(passed_over) + R"(,"not_converted":)" +
         std::to_string(not_converted) + R"(,"copied":)" + std::to_string(copied) + "}\n";
}

// The members of the JSON object `line`, in order, each key with its value's text; nullopt when
// the line is no object, or a string in it is not closed.
using Members = std::vector<std::pair<std::string, std::string>>;
std::optional<Members> MembersOf(std::string_view line) {
  if (line.size() < 2 || line.front() != '{' || line.back() != '}') {
    return std::nullopt;
  }
  // Past the string that starts at `at`: past its closing quote, or npos when it is not closed.
  const auto past_string = [line](std::size_t at) {
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      at += line[at] == '\\';
    }
    return at < line.size() ? at + 1 : std::string_view::npos;
  };
  Members members;
  for (std::size_t at = 1; at + 1 < line.size();) {
    if (!members.empty() && line[at++] != ',') {
      return std::nullopt;
    }
    const std::size_t colon = line[at] == '"' ? past_string(at) : std::string_view::npos;
    if (colon == std::string_view::npos || line[colon] != ':') {
      return std::nullopt;
    }
    // The value runs to the next comma outside strings, brackets and braces.
    std::size_t end = colon + 1;
    for (int depth = 0; end + 1 < line.size() && (depth > 0 || line[end] != ',');) {
      if (line[end] == '"') {
        end = past_string(end);
        if (end == std::string_view::npos) {
          return std::nullopt;
        }
        continue;
      }
      depth += (line[end] == '[' || line[end] == '{') - (line[end] == ']' || line[end] == '}');
      ++end;
    }
    members.emplace_back(line.substr(at + 1, colon - at - 2),
                         line.substr(colon + 1, end - colon - 1));
    at = end;
  }
  return members;
}

// What can be checked of a report without a JSON Schema validator: each line an object, the
// file objects with their keys in order then one summary with its own, booleans and counts
// where they belong, the summary's counts those of the file objects. Returns what is wrong, or
// an empty text.
std::string WrongInReport(std::string_view report) {
  // The keys of each kind of object, in the order the report writes them.
  const std::string file_keys =
      "type,path,kind,outcome,output,messages,damaged,repaired,deciphered,unknown_tokens,"
      "first_unknown_position,missing_line_references,lines,bytes,bytes_after_end_mark,";
  const std::string summary_keys =
      "type,converted,repaired,deciphered,damaged,with_unknown_tokens,passed_over,not_converted,"
      "copied,";
  const auto is_count = [](const std::string& value) {
    return !value.empty() &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::map<std::string, unsigned long> counts;
  if (!report.ends_with('\n')) {
    return "the report does not end with a line end";
  }
  for (std::size_t start = 0, number = 1; start < report.size(); ++number) {
    const std::size_t end = report.find('\n', start);
    const std::string_view line = report.substr(start, end - start);
    start = end + 1;
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::optional<Members> members = MembersOf(line);
    if (!members) {
      return where + "no JSON object";
    }
    std::string keys;
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : *members) {
      keys += key + ",";
      values[key] = value;
    }
    const bool last = start == report.size();
    if (!last) {
      if (keys != file_keys || values["type"] != R"("file")") {
        return where + "no file object";
      }
      for (const char* flag : {"damaged", "repaired", "deciphered"}) {
        if (values[flag] != "true" && values[flag] != "false") {
          return where + flag + " is no boolean";
        }
      }
      for (const char* count : {"unknown_tokens", "lines", "bytes", "bytes_after_end_mark"}) {
        if (!is_count(values[count])) {
          return where + count + " is no count";
        }
      }
      const bool converted = values["outcome"] == R"("converted")";
      counts["converted"] += converted;
      counts["repaired"] += converted && values["repaired"] == "true";
      counts["deciphered"] += converted && values["deciphered"] == "true";
      counts["damaged"] += converted && values["damaged"] == "true";
      counts["with_unknown_tokens"] += converted && values["unknown_tokens"] != "0";
      counts["passed_over"] += values["outcome"] == R"("passed over")";
      counts["not_converted"] += values["outcome"] == R"("not converted")";
      counts["copied"] += values["outcome"] == R"("copied")";
      continue;
    }
    if (keys != summary_keys || values["type"] != R"("summary")") {
      return where + "no summary object";
    }
    for (const auto& [key, count] : counts) {
      if (values[key] != std::to_string(count)) {
        return where + key + " is " + values[key] + ", the file objects give " +
               std::to_string(count);
      }
    }
  }
  return "";
}

// A name as the report writes it in JSON: each "|" the tool's joiner (a backslash, "\\" in
// JSON, on Windows).
std::string JsonJoined(std::string text) {
#ifdef _WIN32
  for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) {
    text.replace(at, 1, "\\\\");
  }
#else
  std::replace(text.begin(), text.end(), '|', '/');
#endif
  return text;
}

class JsonReport : public tests::ToolTest {
 protected:
#ifndef _WIN32
  // The exit status of tests/check_json_report.py over `report`: 0 when every line is valid
  // against the schema, 77 where Python lacks the jsonschema module, -1 when it did not exit.
  // `quiet` keeps what it finds wrong off the test's output.
  int SchemaCheck(const std::string& report, bool quiet = false) {
    const std::filesystem::path file = dir().string() + ".jsonl";
    tests::WriteFile(file, report);
    const std::string command =
        "python3 '" + (tests::SourcePath() / "tests/check_json_report.py").string() + "' '" +
        (tests::SourcePath() / "doc/toktxt-report.schema.json").string() + "' '" + file.string() +
        (quiet ? "' > /dev/null" : "'");
    const int status = std::system(command.c_str());
    std::filesystem::remove(file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
#endif

  // Checks every line of `report` here and, where python3 with the jsonschema module is, against
  // the schema.
  void CheckAgainstSchema(const std::string& report) {
    EXPECT_EQ(WrongInReport(report), "") << report;
#ifndef _WIN32
    const int status = SchemaCheck(report);
    if (status == 77) {
      GTEST_SKIP() << "python3 without the jsonschema module (Debian: python3-jsonschema)";
    }
    EXPECT_EQ(status, 0) << report;
#endif
  }

  void MakeTree() {
    std::filesystem::create_directories(dir() / "CD");
    Input("CD/A.BAS", kMissing);
    Input("CD/" + kOddName + ".BAS", tests::EndProgram(10));
    Input("CD/P.BAS", kProtected);
    Input("CD/QB.BAS", kQuickBasic);
    Input("CD/README.BAS", kText);
    Input("CD/W.BAS", kDamagedUnknown);
  }
};

// The checks of a report refuse one out of shape, the one here as the schema's.
TEST_F(JsonReport, TheChecksRefuseAReportOutOfShape) {
  const std::string file = Object{R"("A.BAS")",
                                  R"("program")",
                                  "converted",
                                  R"("A.ASC")",
                                  R"(["A.BAS converted into A.ASC"])",
                                  9,
                                  1}
                               .Text();
  const std::string summary = Summary(1, 0, 0, 0, 0);
  CheckAgainstSchema(file + summary);
  const auto with = [&file](const std::string& from, const std::string& to) {
    std::string changed = file;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  const struct {
    const char* what;
    std::string report;
  } cases[] = {
      {"no summary", file},
      {"a summary first", summary + file},
      {"no line end at the end", file + summary.substr(0, summary.size() - 1)},
      {"a count that the file objects do not give", file + Summary(1, 1, 0, 0, 0)},
      {"a key missing", with(R"("lines":1,)", "") + summary},
      {"a key more", with(R"("lines":1,)", R"("lines":1,"pages":1,)") + summary},
      {"a boolean as a string", with(R"("damaged":false)", R"("damaged":"no")") + summary},
      {"a string not closed", with(R"("A.ASC",)", R"("A.ASC,)") + summary},
      {"no object", "[1]\n" + summary},
  };
  for (const auto& c : cases) {
    EXPECT_NE(WrongInReport(c.report), "") << c.what;
#ifndef _WIN32
    const int status = SchemaCheck(c.report, /*quiet=*/true);
    EXPECT_TRUE(status != 0 && status != -1) << c.what;
#endif
  }
}

TEST_F(JsonReport, EveryFileOfAWalkInOrderThenTheSummary) {
  MakeTree();
  const std::vector<std::string> words = {"-r", "-d", "OUT", "CD"};
  std::vector<std::string> with_json = words;
  with_json.push_back("--json=report.jsonl");
  const RunResult run = Run(with_json);
  const std::string report = FileAt("report.jsonl").value_or("");
  CheckAgainstSchema(report);

  const std::string expected =
      Object{JsonJoined(R"("CD|A.BAS")"),
             R"("program")",
             "converted",
             JsonJoined(R"("OUT|A.ASC")"),
             JsonJoined(R"(["CD|A.BAS converted into OUT|A.ASC"])"),
             kMissing.size(),
             2,
             Object{}.flags,
             Object{}.unknown,
             "[900]"}
          .Text() +
#ifdef _WIN32
      Object{JsonJoined("\"CD|" + kOddName + ".BAS\""),
             R"("program")",
             "converted",
             JsonJoined("\"OUT|" + kOddName + ".ASC\""),
             JsonJoined("[\"CD|" + kOddName + ".BAS converted into OUT|" + kOddName + ".ASC\"]"),
             tests::EndProgram(10).size(),
             1}
          .Text() +
#else
      Object{R"({"bytes":"Q0QvQ0FGgi5CQVM="})",
             R"("program")",
             "converted",
             R"({"bytes":"T1VUL0NBRoIuQVND"})",
             R"([{"bytes":"Q0QvQ0FGgi5CQVMgY29udmVydGVkIGludG8gT1VUL0NBRoIuQVND"}])",
             tests::EndProgram(10).size(),
             1}
          .Text() +
#endif
      Object{JsonJoined(R"("CD|P.BAS")"),
             R"("protected")",
             "not converted",
             "null",
             R"(["File is protected","Try again with the /P switch"])",
             kProtected.size()}
          .Text() +
      Object{JsonJoined(R"("CD|QB.BAS")"),
             R"("quickbasic")",
             "not converted",
             "null",
             R"(["no Binary GWBasic file","A QuickBASIC program in its own binary form: save it )"
             R"(as text in QuickBASIC, then read that"])",
             kQuickBasic.size()}
          .Text() +
      // With -d a text found goes into the folder as its listing.
      Object{JsonJoined(R"("CD|README.BAS")"),
             R"("text")",
             "copied",
             JsonJoined(R"("OUT|README.ASC")"),
             JsonJoined(R"(["CD|README.BAS copied into OUT|README.ASC"])"),
             kText.size()}
          .Text() +
      Object{
          JsonJoined(R"("CD|W.BAS")"),
          R"("program")",
          "converted",
          JsonJoined(R"("OUT|W.ASC")"),
          JsonJoined(R"(["CD|W.BAS converted into OUT|W.ASC","ATTENTION: File is corrupt",)"
                     R"("Try again with the /F switch",)"
                     R"("ATTENTION: Unknown keyword tokens left out: 1, first at position: 6"])"),
          kDamagedUnknown.size(),
          1,
          R"("damaged":true,"repaired":false,"deciphered":false)",
          R"("unknown_tokens":1,"first_unknown_position":6)"}
          .Text() +
      Summary(3, 1, 1, 0, 2, 0, 1);
  EXPECT_EQ(report, expected);
  EXPECT_EQ(FileAt("OUT/README.ASC"), kText);
  EXPECT_EQ(run.status, 1);

  // The console is as without the report, and so are the listings.
  std::filesystem::remove_all(dir() / "OUT");
  const RunResult plain = Run(words);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, plain.err);
  EXPECT_EQ(plain.status, 1);
}

TEST_F(JsonReport, OnStandardOutputTheMessagesGoToStandardError) {
  MakeTree();
  const RunResult plain = Run({"-r", "-q", "-p", "CD"});
  const RunResult run = Run({"-r", "-q", "-p", "CD", "--json"});
  EXPECT_EQ(run.err, plain.out);
  EXPECT_EQ(run.status, 1);
  CheckAgainstSchema(run.out);
  // One object a line: the six files, then the summary with the protected program deciphered.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 7);
  EXPECT_TRUE(run.out.ends_with(Summary(4, 1, 1, 1, 1, 1))) << run.out;
  EXPECT_NE(
      run.out.find(JsonJoined(R"("path":"CD|P.BAS","kind":"protected","outcome":"converted")")),
      std::string::npos);
}

TEST_F(JsonReport, StandardOutputTakesNoListingAndNoProgram) {
  Input("A.BAS", tests::EndProgram(10));
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--json", "A.BAS", "-"},
                                                {"--json", "-"},
                                                {"--json", "-o", "-", "A.BAS"},
                                                {"/t", "--json", "-"}}) {
    const RunResult run = Run(words);
    EXPECT_EQ(run.out, "") << words[1];
    EXPECT_EQ(run.err, Lines({"Standard output holds the JSON report"})) << words[1];
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(FileAt("A.ASC"), std::nullopt);

  // --json=FILE leaves standard output to the listing.
  const RunResult to_file = Run({"--json=r.jsonl", "A.BAS", "-"});
  EXPECT_EQ(to_file.out, tests::EndListing(10));
  EXPECT_EQ(to_file.err, Lines({"A.BAS converted into -"}));
  EXPECT_EQ(FileAt("r.jsonl"),
            (Object{R"("A.BAS")", R"("program")", "converted", R"("-")",
                    R"(["A.BAS converted into -"])", tests::EndProgram(10).size(), 1}
                 .Text() +
             Summary(1, 0, 0, 0, 0)));
}

TEST_F(JsonReport, AReportFileThatHoldsAProgramIsRefused) {
  Input("A.BAS", tests::EndProgram(10));
  Input("OLD.BAS", tests::EndProgram(20));
  const RunResult run = Run({"--json=OLD.BAS", "A.BAS"});
  EXPECT_EQ(run.out, Lines({"Output file is a tokenized program"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(FileAt("A.ASC"), std::nullopt);

  // An old report is replaced whole.
  tests::WriteFile(dir() / "old.jsonl", std::string(5000, 'x'));
  EXPECT_EQ(Run({"--json=old.jsonl", "A.BAS"}).status, 0);
  EXPECT_EQ(FileAt("old.jsonl"),
            (Object{R"("A.BAS")", R"("program")", "converted", R"("A.ASC")",
                    R"(["A.BAS converted into A.ASC"])", tests::EndProgram(10).size(), 1}
                 .Text() +
             Summary(1, 0, 0, 0, 0)));
  EXPECT_EQ(Run({"--json=NO/SUCH/r.jsonl", "A.BAS"}).out,
            FailureReport("Path not found", Step::kOpenOutput));

  // Nor an input of the run, nor standard output appended to a program.
  Input("T.ASC", std::string("10 END\r\n"));
  const RunResult text = Run({"/t", "T.ASC", "--json=T.ASC"});
  EXPECT_EQ(text.out, Lines({"Output file is the input file"}));
  EXPECT_EQ(text.status, 1);
#ifdef _WIN32
  tests::WriteFile(dir() / "err", "");
  PROCESS_INFORMATION appended =
      tests::StartProcess(tests::ToolPath(), {"--json", "A.BAS"}, dir(), "/dev/null",
                          dir() / "OLD.BAS", dir() / "err", 0, /*append=*/true);
  EXPECT_NE(tests::WaitForProcess(appended), 0);
#else
  const std::string appended =
      "cd '" + dir().string() + "' && '" + tests::ToolPath() + "' --json A.BAS >> OLD.BAS 2> err";
  EXPECT_NE(std::system(appended.c_str()), 0);
#endif
  EXPECT_EQ(FileAt("err"), Lines({"Output file is a tokenized program"}));
}

// The report file is an output of the run: no listing takes its name, an old report stays whole
// until the new one is, and a report that cannot be written fails the run with a message.
TEST_F(JsonReport, TheReportIsAnOutputOfTheRun) {
  Input("A.BAS", tests::EndProgram(10));
  Input("B.BAS", tests::EndProgram(20));
  const RunResult run = Run({"A.BAS", "B.BAS", "--json=A.ASC"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            Lines({"A.BAS: Output file is the JSON report", "B.BAS converted into B.ASC",
                   "1 program converted, 0 text files passed over, 1 file not converted"}));
  const std::optional<std::string> report = FileAt("A.ASC");
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->starts_with(R"({"type":"file","path":"A.BAS")")) << *report;
  EXPECT_NE(report->find(R"("type":"summary")"), std::string::npos) << *report;
  CheckAgainstSchema(*report);

#ifndef _WIN32  // Windows has no device that is always full
  const RunResult full = Run({"A.BAS", "B.BAS", "--json=/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.out.ends_with(FailureReport("Disk full", Step::kWriteOutput))) << full.out;
#endif
}

// "repaired" is true only for a program whose CR bytes /f dropped: a 0x07 byte in a line (a sign of
// damage that /f leaves) is no repair, and neither is a program with nothing to drop.
TEST_F(JsonReport, RepairedOnlyWhereTheFixDroppedCrBytes) {
  const std::string bel = AsText(Raw({0xFF, 0x01, 0x01, 0x14, 0x00, 0x91, 0x07, 0x00, 0x00, 0x00}));
  const std::string damaged = AsText(tests::Damage(Program().Line(10, Keyword("END")).Build()));
  Input("BEL.BAS", bel);
  Input("D.BAS", damaged);
  Input("OK.BAS", tests::EndProgram(10));
  const RunResult run = Run({"/f", "BEL.BAS", "D.BAS", "OK.BAS", "--json=r.jsonl", "-q"});
  const std::string report = FileAt("r.jsonl").value_or("");
  CheckAgainstSchema(report);
  const std::string not_repaired = R"("damaged":false,"repaired":false,"deciphered":false)";
  EXPECT_EQ(report, (Object{R"("BEL.BAS")", R"("program")", "converted", R"("BEL.ASC")",
                            R"(["BEL.BAS converted into BEL.ASC"])", bel.size(), 1, not_repaired}
                         .Text() +
                     Object{R"("D.BAS")", R"("program")", "converted", R"("D.ASC")",
                            R"(["D.BAS converted into D.ASC"])", damaged.size(), 1,
                            R"("damaged":false,"repaired":true,"deciphered":false)"}
                         .Text() +
                     Object{R"("OK.BAS")", R"("program")", "converted", R"("OK.ASC")",
                            R"(["OK.BAS converted into OK.ASC"])", tests::EndProgram(10).size(), 1,
                            not_repaired}
                         .Text() +
                     R"({"type":"summary","converted":3,"repaired":1,"deciphered":0,"damaged":0,)"
                     R"("with_unknown_tokens":0,"passed_over":0,"not_converted":0,"copied":0})"
                     "\n"));
  EXPECT_EQ(run.status, 0);
}

TEST_F(JsonReport, TextsTokenizedWithTheBytesAfterTheEndOfFileMark) {
  Input("A.ASC", std::string("10 END\r\n20 STOP\r\n\x1A"
                             "junk\r\n\x1A\x1A",
                             26));
  Input("B.ASC", std::string("PRINT\r\n"));
  const RunResult run = Run({"/t", "A.ASC", "B.ASC", "--json=r.jsonl", "-q"});
  const std::string report = FileAt("r.jsonl").value_or("");
  CheckAgainstSchema(report);
  EXPECT_EQ(report,
            (Object{R"("A.ASC")", R"("text")", "converted", R"("A.BAS")",
                    R"(["A.ASC tokenized into A.BAS","Text after the end-of-file mark: 6 bytes )"
                    R"(ignored"])",
                    26, 2, Object{}.flags, Object{}.unknown, "[]", 6}
                 .Text() +
             Object{R"("B.ASC")", R"("text")", "not converted", "null",
                    R"(["Direct statement in file","Line: 1"])", 7}
                 .Text() +
             Summary(1, 0, 0, 0, 1)));
  EXPECT_EQ(run.status, 1);

  // The protected form's lines are counted as well.
  std::filesystem::remove(dir() / "A.BAS");
  Run({"/t", "/p", "A.ASC", "--json=p.jsonl", "-q"});
  EXPECT_NE(FileAt("p.jsonl").value_or("").find(R"("lines":2,)"), std::string::npos)
      << FileAt("p.jsonl").value_or("");
}

}  // namespace
}  // namespace toktxt
