// The run's plan made from command lines, with the files it asks about given as data: which
// words are inputs and outputs, batch or not, the console's streams, and the checks in order.
#include "front/run_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "front/option_words.h"

namespace toktxt {
namespace {

// The separator the plan puts between the folder of -d and a name: "\" on Windows.
#ifdef _WIN32
constexpr std::string_view kJoin = "\\";
#else
constexpr std::string_view kJoin = "/";
#endif

std::string Joined(std::string_view folder, std::string_view name) {
  return std::string(folder) + std::string(kJoin) + std::string(name);
}

enum class Kind { kProgram, kText, kFolder, kOther };

// The files of a made-up folder, as the plan sees them.
PathFacts FactsOf(const std::map<std::string, Kind>& files) {
  const auto is = [files](Kind kind) {
    return [files, kind](const std::string& path) {
      const auto found = files.find(path);
      return found != files.end() && found->second == kind;
    };
  };
  return {[files](const std::string& path) { return files.contains(path); }, is(Kind::kProgram),
          is(Kind::kFolder), is(Kind::kText)};
}

const std::map<std::string, Kind> kFiles = {
    {"A.BAS", Kind::kProgram}, {"B.BAS", Kind::kProgram}, {"OLD.ASC", Kind::kText},
    {"A.ASC", Kind::kText},    {"DIR", Kind::kFolder},    {"EMPTY", Kind::kOther},
};

RunPlan PlanOf(const std::vector<std::string_view>& words) {
  const PathFacts facts = FactsOf(kFiles);
  return PlanRun(ParseCommandLine(words, facts.exists), facts);
}

// A plan of one input, its output and its streams.
RunPlan Single(InputNames names, bool to_standard_error = false) {
  RunPlan plan;
  plan.single = std::move(names);
  plan.messages_to_standard_error = to_standard_error;
  plan.standard_input = plan.single.standard_input;
  if (!plan.standard_input) {
    plan.input_files = {"A.BAS"};
  }
  return plan;
}

RunPlan Batch(std::vector<std::string_view> inputs, std::string refusal = {}) {
  RunPlan plan;
  plan.batch = true;
  plan.input_files = std::move(inputs);
  plan.refusal = std::move(refusal);
  return plan;
}

RunPlan Refused(RunPlan plan, std::string refusal) {
  plan.refusal = std::move(refusal);
  return plan;
}

// A plan whose empty name ends the run with "Bad file name" at `step`.
RunPlan BadName(RunPlan plan, Step step) {
  plan.bad_name = step;
  return plan;
}

TEST(RunPlan, InputsOutputsAndChecks) {
  RunPlan unknown_alone;
  unknown_alone.refusal = "Unknown option: -weird";
  const auto text_to = [](std::string output) {
    RunPlan plan = Single({"A.ASC", std::move(output)});
    plan.input_files = {"A.ASC"};
    return plan;
  };
  const RunPlan text_single = text_to("A.BAS");
  const struct {
    std::vector<std::string_view> words;
    RunPlan plan;
  } cases[] = {
      {{"A.BAS"}, Single({"A.BAS", "A.ASC"})},
      {{"A.BAS", "OLD.ASC"}, Single({"A.BAS", "OLD.ASC"})},
      {{"A.BAS", "NEW.ASC"}, Single({"A.BAS", "NEW.ASC"})},
      {{"A.BAS", "-o", "X.ASC"}, Single({"A.BAS", "X.ASC"})},
      {{"A.BAS", "-d", "OUT"}, Single({"A.BAS", Joined("OUT", "A.ASC"), false, false, true})},
      {{"A.BAS", "-"}, Single({"A.BAS", "-"}, true)},
      {{"-"}, Single({"-", "-", true}, true)},
      // A program named second is an input: a listing never replaces it.
      {{"A.BAS", "B.BAS"}, Batch({"A.BAS", "B.BAS"})},
      {{"A.BAS", "OLD.ASC", "NEW.ASC"}, Batch({"A.BAS", "OLD.ASC", "NEW.ASC"})},
      {{"-r", "DIR"}, Batch({"DIR"})},
      // With /T two names are two texts when the second is one; any other second name is the
      // output, which an existing file refuses at its turn (a program written by a run beside
      // this one, an empty or binary file, a folder): never a batch run that writes what no one
      // asked for.
      {{"/t", "A.ASC"}, text_single},
      {{"/t", "OLD.ASC", "A.ASC"}, Batch({"OLD.ASC", "A.ASC"})},
      {{"/t", "A.ASC", "B.BAS"}, text_to("B.BAS")},
      {{"/t", "A.ASC", "EMPTY"}, text_to("EMPTY")},
      {{"/t", "A.ASC", "DIR"}, text_to("DIR")},
      {{"/t", "A.ASC", "NEW.BAS"}, text_to("NEW.BAS")},
      // The checks, in their order, after the streams are settled.
      {{"-weird", "A.BAS", "-"}, Refused(Single({"A.BAS", "-"}, true), "Unknown option: -weird")},
      {{"-weird", "/u:999", "A.BAS"},
       Refused(Single({"A.BAS", "A.ASC"}), "Unknown option: -weird")},
      {{"/u:999", "A.BAS"}, Refused(Single({"A.BAS", "A.ASC"}), "Unknown code page: 999")},
      {{"/u:x", "-o", "X", "A.BAS", "B.BAS"}, Batch({"A.BAS", "B.BAS"}, "Unknown code page: x")},
      {{"-o", "X", "A.BAS", "B.BAS"},
       Batch({"A.BAS", "B.BAS"}, "Output name for more than one program")},
      {{"-r", "-o", "X", "DIR"}, Batch({"DIR"}, "Output name for more than one program")},
      {{"-r", "-o", "X", "A.BAS"}, Batch({"A.BAS"})},
      // The JSON report on standard output: the messages go to standard error, and "-" is
      // refused, as a name or as the output; into a file, it changes nothing else.
      {{"--json", "A.BAS"}, Single({"A.BAS", "A.ASC"}, true)},
      {{"--json", "A.BAS", "-"},
       Refused(Single({"A.BAS", "-"}, true), "Standard output holds the JSON report")},
      {{"--json", "-o", "-", "A.BAS"},
       Refused(Single({"A.BAS", "-"}, true), "Standard output holds the JSON report")},
      {{"--json", "-r", "DIR", "-"},
       [] {
         RunPlan plan = Batch({"DIR", "-"}, "Standard output holds the JSON report");
         plan.messages_to_standard_error = true;
         return plan;
       }()},
      {{"--json=R.JSONL", "A.BAS", "-"}, Single({"A.BAS", "-"}, true)},
      {{"--json=R.JSONL", "-r", "DIR"}, Batch({"DIR"})},
      // An unknown option on a line that shows a screen: nothing else is planned; so for a known
      // option without a good value.
      {{"-weird"}, unknown_alone},
      {{"--help", "-weird", "A.BAS", "-"}, unknown_alone},
      {{"-j", "0"}, Refused({}, "Bad value for -j: 0 (1 to 4096)")},
      {{"--version", "/u:"}, Refused({}, "Missing value for /u:nnn")},
      {{"A.BAS", "-o"}, Refused(Single({"A.BAS", "A.ASC"}), "Missing value for -o FILE")},
      // An empty name, of an input or of an output, once no other check refuses the run: the
      // inputs first.
      {{""},
       [] {
         RunPlan plan = BadName(Single({"", ".ASC"}), Step::kOpenInput);
         plan.input_files = {""};
         return plan;
       }()},
      {{"A.BAS", "", "B.BAS"}, BadName(Batch({"A.BAS", "", "B.BAS"}), Step::kOpenInput)},
      {{"-r", "DIR", ""}, BadName(Batch({"DIR", ""}), Step::kOpenInput)},
      {{"A.BAS", ""}, BadName(Single({"A.BAS", ""}), Step::kOpenOutput)},
      {{"A.BAS", "-o", ""}, BadName(Single({"A.BAS", ""}), Step::kOpenOutput)},
      {{"A.BAS", "--output-dir="},
       BadName(Single({"A.BAS", "A.ASC", false, false, true}), Step::kOpenOutput)},
      {{"-r", "-d", "", "DIR"}, BadName(Batch({"DIR"}), Step::kOpenOutput)},
      {{"--json=", "A.BAS"}, BadName(Single({"A.BAS", "A.ASC"}), Step::kOpenOutput)},
      {{"/u:999", "A.BAS", ""}, Refused(Single({"A.BAS", ""}), "Unknown code page: 999")},
      {{"-o", "", "A.BAS", "B.BAS"},
       Batch({"A.BAS", "B.BAS"}, "Output name for more than one program")},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string_view word : c.words) {
      line += std::string(word) + " ";
    }
    SCOPED_TRACE(line);
    const RunPlan plan = PlanOf(c.words);
    EXPECT_EQ(plan.batch, c.plan.batch);
    EXPECT_EQ(plan.single, c.plan.single);
    EXPECT_EQ(plan.messages_to_standard_error, c.plan.messages_to_standard_error);
    EXPECT_EQ(plan.standard_input, c.plan.standard_input);
    EXPECT_EQ(plan.input_files, c.plan.input_files);
    EXPECT_EQ(plan.refusal, c.plan.refusal);
    EXPECT_EQ(plan.bad_name, c.plan.bad_name);
    EXPECT_TRUE(plan.screen.empty());
  }
}

TEST(RunPlan, ScreensComeFirst) {
  EXPECT_EQ(PlanOf({"--version", "A.BAS", "-"}).screen, std::vector<std::string>{VersionLine()});
  EXPECT_EQ(PlanOf({}).screen, UsageScreen(false));
  EXPECT_EQ(PlanOf({"--help", "A.BAS"}).screen, UsageScreen(true));
  RunPlan usage;
  usage.screen = UsageScreen(false);
  EXPECT_EQ(PlanOf({"/?", "-"}), usage);
}

TEST(RunPlan, BatchInputsAndTheWalk) {
  const PathFacts facts = FactsOf(kFiles);
  const std::vector<std::string_view> into_folder = {"-r", "-d", "OUT/", "DIR"};
  const CommandLine walk = ParseCommandLine(into_folder, facts.exists);
  EXPECT_TRUE(WalksFolder(walk, "DIR", facts));
  EXPECT_FALSE(WalksFolder(walk, "A.BAS", facts));
  EXPECT_EQ(WalkedEnding(walk), ".BAS");
  // OUT/ ends in a separator: the names go right after it. With -d a text found is copied into
  // the folder as its listing.
  EXPECT_EQ(FoundInput(walk, "DIR/SUB/X.Y.BAS", "SUB/X.Y.BAS"),
            (InputNames{"DIR/SUB/X.Y.BAS", "OUT/SUB/X.ASC", false, true, true, true}));
  EXPECT_EQ(BatchInput(walk, "../P.BAS"),
            (InputNames{"../P.BAS", "OUT/P.ASC", false, false, true}));

  const std::vector<std::string_view> texts = {"/t", "-r", "DIR", "-o", "ONE.BAS"};
  const CommandLine tokenize = ParseCommandLine(texts, facts.exists);
  EXPECT_EQ(WalkedEnding(tokenize), ".ASC");
  EXPECT_EQ(FoundInput(tokenize, "DIR/T.ASC", "T.ASC"),
            (InputNames{"DIR/T.ASC", "DIR/T.BAS", false, true, false}));
  EXPECT_EQ(BatchInput(tokenize, "T.ASC"), (InputNames{"T.ASC", "ONE.BAS"}));
  EXPECT_FALSE(WalksFolder(
      ParseCommandLine(std::vector<std::string_view>{"DIR", "A.BAS", "B.BAS"}, facts.exists), "DIR",
      facts));
}

// --all-files: the walk takes every file; one of another name than .BAS is taken only when it is
// a program, and no text of such a name is copied. With /T it changes nothing.
TEST(RunPlan, AllFilesTakesProgramsOfEveryName) {
  const PathFacts facts = FactsOf(kFiles);
  const struct {
    std::vector<std::string_view> words;
    std::string_view ending;
    InputNames bas;    // of DIR/G.bas, found as G.bas
    InputNames other;  // of DIR/TREK.PRG, found as TREK.PRG
    SummaryWords summary;
  } cases[] = {
      {{"-r", "--all-files", "DIR"},
       "",
       {"DIR/G.bas", "DIR/G.ASC", false, true},
       {"DIR/TREK.PRG", "DIR/TREK.ASC", false, true, false, false, true},
       {.all_files = true}},
      {{"-r", "--all-files", "-d", "OUT", "DIR"},
       "",
       {"DIR/G.bas", Joined("OUT", "G.ASC"), false, true, true, true},
       {"DIR/TREK.PRG", Joined("OUT", "TREK.ASC"), false, true, true, false, true},
       {.copies_texts = true, .all_files = true}},
      {{"-r", "-d", "OUT", "DIR"},
       ".BAS",
       {"DIR/G.bas", Joined("OUT", "G.ASC"), false, true, true, true},
       {"DIR/TREK.PRG", Joined("OUT", "TREK.ASC"), false, true, true, true},
       {.copies_texts = true}},
      {{"--all-files", "/t", "-r", "DIR"},
       ".ASC",
       {"DIR/G.bas", "DIR/G.BAS", false, true},
       {"DIR/TREK.PRG", "DIR/TREK.BAS", false, true},
       {.texts = true}},
      {{"--all-files", "A.BAS", "B.BAS"}, "", {"DIR/G.bas", "DIR/G.ASC", false, true}, {}, {}},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.words, facts.exists);
    EXPECT_EQ(WalkedEnding(line), c.ending) << c.words[0] << c.words[1];
    EXPECT_EQ(FoundInput(line, "DIR/G.bas", "G.bas"), c.bas) << c.words[0] << c.words[1];
    if (!c.other.input.empty()) {
      EXPECT_EQ(FoundInput(line, "DIR/TREK.PRG", "TREK.PRG"), c.other) << c.words[1];
    }
    const SummaryWords words = SummaryWordsOf(line);
    EXPECT_EQ(words.texts, c.summary.texts) << c.words[1];
    EXPECT_EQ(words.copies_texts, c.summary.copies_texts) << c.words[1];
    EXPECT_EQ(words.all_files, c.summary.all_files) << c.words[1];
  }
}

}  // namespace
}  // namespace toktxt
