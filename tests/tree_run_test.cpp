// Runs of the built tool over a tree of folders, with -r, -d, -o, -q and --lf: which files are
// written where, the console bytes, the exit status, and every program's bytes unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "front/failure.h"
#include "program_builder.h"
#include "tool_runner.h"

namespace toktxt {
namespace {

using tests::AsText;
using tests::EndListing;
using tests::EndProgram;
using tests::Keyword;
using tests::Lines;
using tests::Program;
using tests::RunResult;

using Tree = std::map<std::string, std::string>;  // path: contents; a folder's path ends in "/"

const std::string kText = "10 PRINT \"hi\"\r\n";  // a listing saved as text, named .BAS
const std::string kProtected = AsText(tests::Protect(Program().Line(70, Keyword("END")).Build()));

// The failure report's text line, without the empty line before it.
std::string Failure(std::string_view text, Step step) {
  const std::string report = FailureReport(text, step);
  return report.substr(2, report.size() - 4);
}

// The tree every case starts from: nested folders, a text .BAS, a .bas in lower case, a
// protected program, a name with blanks, links to a folder and to a program (never followed
// below a named folder), a file that is no .BAS, and a folder holding a program where a listing
// might go.
const Tree kPrograms = {
    {"CD/A.BAS", EndProgram(10)},
    {"CD/A/X.BAS", EndProgram(20)},
    {"CD/A0.BAS", EndProgram(30)},
    {"CD/GAMES/PAC.BAS", EndProgram(40)},
    {"CD/GAMES/SUB/DEEP.BAS", EndProgram(50)},
    {"CD/GAMES/pic.bas", EndProgram(60)},
    {"CD/GAMES/readme.bas", kText},
    {"CD/GAMES/NOTES.TXT", EndProgram(1)},
    {"CD/P.BAS", kProtected},
    {"CD/my game.BAS", EndProgram(80)},
    {"OLD/PAC.ASC", EndProgram(2)},
};
const std::map<std::string, std::string> kLinks = {
    {"CD/LINK", "GAMES"},
    {"CD/LINKED.BAS", "A.BAS"},
};

// The tree after a run: `files` added, and the links where the system could make them.
Tree Made(const Tree& files, bool links) {
  Tree tree = kPrograms;
  for (const auto& [path, target] : kLinks) {
    if (links) {
      tree[path] = "-> " + target;
    }
  }
  for (const std::string folder : {"CD/", "CD/A/", "CD/GAMES/", "CD/GAMES/SUB/", "OLD/"}) {
    tree[folder] = "";
  }
  tree.insert(files.begin(), files.end());
  return tree;
}

struct TreeCase {
  std::string what;
  std::vector<std::string> words;
  std::string out;
  int status;
  Tree made;  // the files and folders the run adds to the tree
};

class TreeRun : public tests::ToolTest {
 protected:
  bool links_ = true;  // the links of kLinks are in the tree

  void MakeTree() {
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (const auto& [path, bytes] : kPrograms) {
      std::filesystem::create_directories((dir() / path).parent_path());
      Input(path, bytes);
    }
    // Windows lets only some users make symbolic links, and wine none: the tree then has none.
    links_ = true;
    for (const auto& [path, target] : kLinks) {
      std::error_code error;
      std::filesystem::create_symlink(target, dir() / path, error);
#ifdef _WIN32
      links_ = links_ && !error;
#else
      ASSERT_FALSE(error) << error.message();
#endif
    }
  }

  Tree Contents() const {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
      const std::string path = entry.path().lexically_relative(dir()).generic_string();
      if (entry.is_symlink()) {
        tree[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        tree[path + "/"] = "";
      } else {
        tree[path] = tests::ReadFile(entry.path());
      }
    }
    return tree;
  }

  void Check(const std::vector<TreeCase>& cases) {
    for (const TreeCase& c : cases) {
      SCOPED_TRACE(c.what);
      MakeTree();
      if (!links_ && std::any_of(c.words.begin(), c.words.end(), [](const std::string& word) {
            return word.find("LINK") != std::string::npos;
          })) {
        std::printf("no symbolic links here: the case \"%s\" is left out\n", c.what.c_str());
        continue;
      }
      const RunResult run = Run(c.words);
      EXPECT_EQ(run.out, tests::Joined(c.out));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(Contents(), Made(c.made, links_));
    }
  }
};

// The listings of the whole tree beside the programs, in byte order of the paths.
const Tree kBeside = {
    {"CD/A.ASC", EndListing(10)},
    {"CD/A/X.ASC", EndListing(20)},
    {"CD/A0.ASC", EndListing(30)},
    {"CD/GAMES/PAC.ASC", EndListing(40)},
    {"CD/GAMES/SUB/DEEP.ASC", EndListing(50)},
    {"CD/GAMES/pic.ASC", EndListing(60)},
    {"CD/P.ASC", EndListing(70)},
    {"CD/my game.ASC", EndListing(80)},
};
const std::vector<std::string> kBesideReport = {
    "CD|A.BAS converted into CD|A.ASC",
    "CD|A|X.BAS converted into CD|A|X.ASC",
    "CD|A0.BAS converted into CD|A0.ASC",
    "CD|GAMES|PAC.BAS converted into CD|GAMES|PAC.ASC",
    "CD|GAMES|SUB|DEEP.BAS converted into CD|GAMES|SUB|DEEP.ASC",
    "CD|GAMES|pic.bas converted into CD|GAMES|pic.ASC",
    "CD|P.BAS converted into CD|P.ASC",
    "CD|my game.BAS converted into CD|my game.ASC",
    "8 programs converted (1 deciphered), 1 text file passed over, 0 files not converted",
};
// The same tree into the folder OUT.
const Tree kIntoOut = {
    {"OUT/", ""},
    {"OUT/A.ASC", EndListing(10)},
    {"OUT/A/", ""},
    {"OUT/A/X.ASC", EndListing(20)},
    {"OUT/A0.ASC", EndListing(30)},
    {"OUT/GAMES/", ""},
    {"OUT/GAMES/PAC.ASC", EndListing(40)},
    {"OUT/GAMES/SUB/", ""},
    {"OUT/GAMES/SUB/DEEP.ASC", EndListing(50)},
    {"OUT/GAMES/pic.ASC", EndListing(60)},
    {"OUT/GAMES/readme.ASC", kText},  // the text .BAS, copied as its listing
    {"OUT/my game.ASC", EndListing(80)},
};

TEST_F(TreeRun, Recursive) {
  Tree with_protected = kIntoOut;
  with_protected["OUT/P.ASC"] = EndListing(70);
  Check({
      {"the tree beside its programs; the text .BAS and the links passed over",
       {"-r", "-p", "CD"},
       Lines(kBesideReport),
       0,
       kBeside},
      {"into a folder, made as needed, the text copied; a protected program still refused",
       {"CD/", "-r", "-d", "OUT"},
       Lines({"CD/A.BAS converted into OUT|A.ASC", "CD/A|X.BAS converted into OUT|A|X.ASC",
              "CD/A0.BAS converted into OUT|A0.ASC",
              "CD/GAMES|PAC.BAS converted into OUT|GAMES|PAC.ASC",
              "CD/GAMES|SUB|DEEP.BAS converted into OUT|GAMES|SUB|DEEP.ASC",
              "CD/GAMES|pic.bas converted into OUT|GAMES|pic.ASC",
              "CD/GAMES|readme.bas copied into OUT|GAMES|readme.ASC", "CD/P.BAS: File is protected",
              "CD/P.BAS: Try again with the /P switch",
              "CD/my game.BAS converted into OUT|my game.ASC",
              "7 programs converted, 1 text listing copied, 1 file not converted"}),
       1,
       kIntoOut},
      {"--all-files: a program of another name too, any other file passed over",
       {"-r", "-p", "--all-files", "CD"},
       Lines({"CD|A.BAS converted into CD|A.ASC", "CD|A|X.BAS converted into CD|A|X.ASC",
              "CD|A0.BAS converted into CD|A0.ASC",
              "CD|GAMES|NOTES.TXT converted into CD|GAMES|NOTES.ASC",
              "CD|GAMES|PAC.BAS converted into CD|GAMES|PAC.ASC",
              "CD|GAMES|SUB|DEEP.BAS converted into CD|GAMES|SUB|DEEP.ASC",
              "CD|GAMES|pic.bas converted into CD|GAMES|pic.ASC",
              "CD|P.BAS converted into CD|P.ASC", "CD|my game.BAS converted into CD|my game.ASC",
              "9 programs converted (1 deciphered), 1 file passed over, 0 files not converted"}),
       0,
       [] {
         Tree made = kBeside;
         made["CD/GAMES/NOTES.ASC"] = EndListing(1);
         return made;
       }()},
      {"--all-files into a folder",
       {"-r", "-p", "--all-files", "-d", "OUT", "CD"},
       Lines({"CD|A.BAS converted into OUT|A.ASC", "CD|A|X.BAS converted into OUT|A|X.ASC",
              "CD|A0.BAS converted into OUT|A0.ASC",
              "CD|GAMES|NOTES.TXT converted into OUT|GAMES|NOTES.ASC",
              "CD|GAMES|PAC.BAS converted into OUT|GAMES|PAC.ASC",
              "CD|GAMES|SUB|DEEP.BAS converted into OUT|GAMES|SUB|DEEP.ASC",
              "CD|GAMES|pic.bas converted into OUT|GAMES|pic.ASC",
              "CD|GAMES|readme.bas copied into OUT|GAMES|readme.ASC",
              "CD|P.BAS converted into OUT|P.ASC", "CD|my game.BAS converted into OUT|my game.ASC",
              "9 programs converted (1 deciphered), 1 text listing copied, 0 files passed over, 0 "
              "files not converted"}),
       0,
       [&] {
         Tree made = with_protected;
         made["OUT/GAMES/NOTES.ASC"] = EndListing(1);
         return made;
       }()},
      {"quiet, into a folder given with a slash",
       {"--recursive", "--quiet", "-p", "--output-dir=OUT/", "CD"},
       "",
       0,
       with_protected},
      {"a folder reached twice is walked once; a named link to a folder is followed",
       {"-r", "CD/GAMES/SUB", "CD/LINK", "CD/GAMES"},
       Lines({"CD/GAMES|SUB|DEEP.BAS converted into CD/GAMES|SUB|DEEP.ASC",
              "CD/LINK|PAC.BAS converted into CD/LINK|PAC.ASC",
              "CD/LINK|pic.bas converted into CD/LINK|pic.ASC",
              "3 programs converted, 1 text file passed over, 0 files not converted"}),
       0,
       {{"CD/GAMES/SUB/DEEP.ASC", EndListing(50)},
        {"CD/GAMES/PAC.ASC", EndListing(40)},
        {"CD/GAMES/pic.ASC", EndListing(60)}}},
      {"a text file named directly is reported, and -r makes one name a batch run",
       {"-r", "CD/GAMES/readme.bas"},
       Lines({"CD/GAMES/readme.bas: no Binary GWBasic file",
              "0 programs converted, 0 text files passed over, 1 file not converted"}),
       1,
       {}},
      {"with -r a second name is a program, not an output",
       {"-r", "CD/A.BAS", "CD/NEW.TXT"},
       Lines({"CD/A.BAS converted into CD/A.ASC",
              "CD/NEW.TXT: " + Failure("File not found", Step::kOpenInput),
              "1 program converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"CD/A.ASC", EndListing(10)}}},
      {"without -r a folder is a failure",
       {"CD"},
       FailureReport("Path/File access error", Step::kOpenInput),
       1,
       {}},
  });
}

TEST_F(TreeRun, OutputNameAndFolder) {
  Check({
      {"-o for one program",
       {"-o", "OUT.TXT", "CD/A.BAS"},
       Lines({"CD/A.BAS converted into OUT.TXT"}),
       0,
       {{"OUT.TXT", EndListing(10)}}},
      {"--output= for one program, with a name with blanks",
       {"CD/my game.BAS", "--output=my listing.txt"},
       Lines({"CD/my game.BAS converted into my listing.txt"}),
       0,
       {{"my listing.txt", EndListing(80)}}},
      {"-o for two programs",
       {"-o", "OUT.TXT", "CD/A.BAS", "CD/A0.BAS"},
       Lines({"Output name for more than one program"}),
       1,
       {}},
      {"-o for a folder with -r",
       {"-r", "CD", "-o", "OUT.TXT"},
       Lines({"Output name for more than one program"}),
       1,
       {}},
      {"-o with -r for one program named",
       {"-r", "CD/A.BAS", "-o", "OUT.TXT"},
       Lines({"CD/A.BAS converted into OUT.TXT",
              "1 program converted, 0 text files passed over, 0 files not converted"}),
       0,
       {{"OUT.TXT", EndListing(10)}}},
      {"an unknown option comes before the output name check",
       {"-o", "OUT.TXT", "CD/A.BAS", "CD/A0.BAS", "-x"},
       Lines({"Unknown option: -x"}),
       1,
       {}},
      {"-d for programs named, their listings by file name",
       {"-d", "OUT/NEW", "CD/A/X.BAS", "CD/GAMES/PAC.BAS", "CD/my game.BAS"},
       Lines({"CD/A/X.BAS converted into OUT/NEW|X.ASC",
              "CD/GAMES/PAC.BAS converted into OUT/NEW|PAC.ASC",
              "CD/my game.BAS converted into OUT/NEW|my game.ASC",
              "3 programs converted, 0 text files passed over, 0 files not converted"}),
       0,
       {{"OUT/", ""},
        {"OUT/NEW/", ""},
        {"OUT/NEW/X.ASC", EndListing(20)},
        {"OUT/NEW/PAC.ASC", EndListing(40)},
        {"OUT/NEW/my game.ASC", EndListing(80)}}},
      {"-d keeps a given output name",
       {"-d", "OUT", "CD/A.BAS", "A.TXT"},
       Lines({"CD/A.BAS converted into A.TXT"}),
       0,
       {{"A.TXT", EndListing(10)}}},
      {"inside the folder, never over a program",
       {"-d", "OLD", "CD/GAMES/PAC.BAS"},
       Lines({"Output file is a tokenized program"}),
       1,
       {}},
      {"inside the folder, never over the listing of another program",
       {"-d", "OUT", "CD/A/X.BAS", "CD/A.BAS", "./CD/A/X.BAS"},
       Lines({"CD/A/X.BAS converted into OUT|X.ASC", "CD/A.BAS converted into OUT|A.ASC",
              "./CD/A/X.BAS: Output file is the listing of another program",
              "2 programs converted, 0 text files passed over, 1 file not converted"}),
       1,
       {{"OUT/", ""}, {"OUT/X.ASC", EndListing(20)}, {"OUT/A.ASC", EndListing(10)}}},
      {"a folder that cannot be made",
       {"-d", "CD/A.BAS/OUT", "CD/A0.BAS"},
       FailureReport("Path not found", Step::kOpenOutput),
       1,
       {}},
  });
}

TEST_F(TreeRun, SlashWordsAndLineEnds) {
  Check({
      {"an existing absolute path is a name: here the output, a folder",
       {"CD/A.BAS", "/tmp"},
       FailureReport("Path/File access error", Step::kOpenOutput),
       1,
       {}},
      {"a slash word that is no path and no option",
       {"CD/A.BAS", "/cdrom-toktxt-test"},
       Lines({"Unknown option: /cdrom-toktxt-test"}),
       1,
       {}},
      {"LF line ends in the listing and on the console",
       {"--lf", "CD/A.BAS"},
       "CD/A.BAS converted into CD/A.ASC\n",
       0,
       {{"CD/A.ASC", "10 END\n"}}},
      {"LF line ends in a batch run, with a warning",
       {"--lf", "-r", "CD/P.BAS", "CD/GAMES/readme.bas", "-q"},
       "CD/P.BAS: File is protected\nCD/P.BAS: Try again with the /P switch\n"
       "CD/GAMES/readme.bas: no Binary GWBasic file\n",
       1,
       {}},
  });
}

// Files that are no program beside the programs of a tree: the walk passes over text files only,
// and tells what every other file looks like, as for a file named.
TEST_F(TreeRun, NothingButTextPassedOverUnseen) {
  std::filesystem::create_directories(dir() / "ARC");
  const std::string quickbasic = std::string("\xFC\x00\x01\x05\x00", 5) + "MAIN";
  const std::string bsave = std::string("\xFD\x00\xB8\x00\x00\x00\x40", 7);
  const std::string executable = std::string("MZ\x90\x00\x03\x00", 6);
  const std::string zip = std::string("PK\x03\x04\x14\x00", 6);
  const std::string padded = "10 PRINT \"HI\"\r\n\x1A\x1A\x1A";
  const std::string control = std::string("10 END\r\n\x00", 9);
  Input("ARC/A.BAS", EndProgram(10));
  Input("ARC/EXE.BAS", executable);
  Input("ARC/IMAGE.BAS", bsave);
  Input("ARC/PADDED.BAS", padded);
  Input("ARC/QB.BAS", quickbasic);
  Input("ARC/TEXT.BAS", kText);
  Input("ARC/WITH0.BAS", control);
  Input("ARC/ZIP.BAS", zip);
  const std::vector<std::string> report = {
      "ARC/A.BAS converted into ARC/A.ASC",
      "ARC/EXE.BAS: no Binary GWBasic file",
      "ARC/EXE.BAS: An executable program file, not a BASIC program",
      "ARC/IMAGE.BAS: no Binary GWBasic file",
      "ARC/IMAGE.BAS: A BSAVE memory image, not a program",
      "ARC/QB.BAS: no Binary GWBasic file",
      "ARC/QB.BAS: A QuickBASIC program in its own binary form: save it as text in QuickBASIC, "
      "then read that",
      "ARC/WITH0.BAS: no Binary GWBasic file",
      "ARC/ZIP.BAS: no Binary GWBasic file",
      "ARC/ZIP.BAS: A ZIP archive: unpack it, then read the programs in it",
  };
  // Found by the walk, each name is joined below "ARC" as the system joins.
  std::vector<std::string> walked = report;
  for (std::string& line : walked) {
    for (std::size_t at = line.find("ARC/"); at != std::string::npos;
         at = line.find("ARC/", at + 4)) {
      line[at + 3] = tests::kJoin;
    }
  }
  const std::vector<std::string> walked_refusals(walked.begin() + 1, walked.end());
  walked.push_back("1 program converted, 2 text files passed over, 5 files not converted");
  const RunResult walk = Run({"-r", "ARC"});
  EXPECT_EQ(walk.out, Lines(walked));
  EXPECT_EQ(walk.status, 1);
  EXPECT_EQ(FileAt("ARC/A.ASC"), EndListing(10));

  // Named, the text files are reported too, without a hint; the summary counts them.
  std::vector<std::string> named = report;
  named.insert(named.begin() + 5, "ARC/PADDED.BAS: no Binary GWBasic file");
  named.insert(named.begin() + 8, "ARC/TEXT.BAS: no Binary GWBasic file");
  named.push_back("1 program converted, 0 text files passed over, 7 files not converted");
  const RunResult batch = Run({"ARC/A.BAS", "ARC/EXE.BAS", "ARC/IMAGE.BAS", "ARC/PADDED.BAS",
                               "ARC/QB.BAS", "ARC/TEXT.BAS", "ARC/WITH0.BAS", "ARC/ZIP.BAS"});
  EXPECT_EQ(batch.out, Lines(named));
  EXPECT_EQ(batch.status, 1);

  // Alone, a file gets its hint line as in a batch, without its name in front.
  const RunResult alone = Run({"ARC/QB.BAS"});
  EXPECT_EQ(alone.out, Lines({"no Binary GWBasic file",
                              "A QuickBASIC program in its own binary form: save it as text in "
                              "QuickBASIC, then read that"}));
  EXPECT_EQ(alone.status, 1);

  // With -q the summary is left out, and the hint lines stay.
  const RunResult quiet = Run({"-r", "-q", "ARC"});
  EXPECT_EQ(quiet.out, Lines(walked_refusals));
  EXPECT_EQ(quiet.status, 1);
}

// Files that start with a program's first byte but hold no program are refused with the line
// that tells what their bytes show; texts with the bytes that archives' texts hold (a bell in a
// string, NUL padding behind the end-of-file mark) are texts: passed over, or with -d copied as
// their listing; with --all-files a program of any name is found, and nothing else of them.
TEST_F(TreeRun, WhatStartsAsAProgramAndWhatIsAText) {
  std::filesystem::create_directories(dir() / "ARC");
  const std::string bell = "10 PRINT \"STRIKE\x07\x07\"\r\n";
  const std::string padded = std::string("10 RUN\"MENU\r\n\x1A") + std::string(113, '\0');
  Input("ARC/BELL.BAS", bell);
  Input("ARC/FONT.BAS", std::string(300, '\xFF') + std::string(300, 'x'));
  Input("ARC/GAME.PRG", EndProgram(10));
  Input("ARC/LETTER.BAS", tests::WordPerfectDocument());
  Input("ARC/MENU.BAS", padded);
  Input("ARC/NOTES.BAS", tests::Utf16Text(std::string(100, 'x')));
  Input("ARC/PHOTO.BAS", tests::JpegPhoto());
  Input("ARC/PHOTO.JPG", tests::JpegPhoto());
  Input("ARC/README.TXT", kText);
  const std::vector<std::string> refused = {
      "ARC|FONT.BAS: no Binary GWBasic file",
      "ARC|FONT.BAS: It starts with the first byte of a program, but holds no program's lines",
      "ARC|LETTER.BAS: no Binary GWBasic file",
      "ARC|LETTER.BAS: A WordPerfect document, not a program",
      "ARC|NOTES.BAS: no Binary GWBasic file",
      "ARC|NOTES.BAS: A text in UTF-16 (it starts with its byte order mark), not a program: save "
      "it as ASCII or UTF-8 to tokenize it",
      "ARC|PHOTO.BAS: no Binary GWBasic file",
      "ARC|PHOTO.BAS: A JPEG image, not a program",
  };
  std::vector<std::string> walked = refused;
  walked.push_back("0 programs converted, 2 text files passed over, 4 files not converted");
  const RunResult walk = Run({"-r", "ARC"});
  EXPECT_EQ(walk.out, tests::Joined(Lines(walked)));
  EXPECT_EQ(walk.status, 1);

  std::vector<std::string> into = refused;
  into.insert(into.begin(), "ARC|BELL.BAS copied into OUT|BELL.ASC");
  into.insert(into.begin() + 5, "ARC|MENU.BAS copied into OUT|MENU.ASC");
  into.push_back("0 programs converted, 2 text listings copied, 4 files not converted");
  const RunResult copy = Run({"-r", "-d", "OUT", "ARC"});
  EXPECT_EQ(copy.out, tests::Joined(Lines(into)));
  EXPECT_EQ(copy.status, 1);
  EXPECT_EQ(FileAt("OUT/BELL.ASC"), bell);
  EXPECT_EQ(FileAt("OUT/MENU.ASC"), "10 RUN\"MENU\r\n");
  EXPECT_EQ(FileAt("OUT/README.ASC"), std::nullopt);

  std::vector<std::string> all = refused;
  all.insert(all.begin() + 2, "ARC|GAME.PRG converted into ARC|GAME.ASC");
  all.push_back("1 program converted, 4 files passed over, 4 files not converted");
  const RunResult everything = Run({"-r", "--all-files", "ARC"});
  EXPECT_EQ(everything.out, tests::Joined(Lines(all)));
  EXPECT_EQ(everything.status, 1);
  EXPECT_EQ(FileAt("ARC/GAME.ASC"), EndListing(10));
  EXPECT_EQ(FileAt("ARC/PHOTO.ASC"), std::nullopt);
}

// Two programs of one folder with one listing name, a folder sorted between them: the second is
// refused, beside its folder and in the output folder, and in a walk named with another name.
TEST_F(TreeRun, OneListingPerProgramAcrossTheWalk) {
  std::filesystem::create_directories(dir() / "T/A.C");
  Input("T/A.B.BAS", EndProgram(10));
  Input("T/A.C/Y.BAS", EndProgram(20));
  Input("T/A.D.BAS", EndProgram(30));
  const std::string refused = "T|A.D.BAS: Output file is the listing of another program";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-r", "T"}, {"-r", "T", "-d", "OUT"}, {"-r", "T", "T/A.C"}}) {
    SCOPED_TRACE(words.back());
    const std::string out_folder = words.back() == "OUT" ? "OUT/" : "T/";
    const std::string joined_folder = words.back() == "OUT" ? "OUT|" : "T|";
    const RunResult run = Run(words);
    EXPECT_EQ(
        run.out,
        tests::Joined(Lines({"T|A.B.BAS converted into " + joined_folder + "A.ASC",
                             "T|A.C|Y.BAS converted into " + joined_folder + "A.C|Y.ASC", refused,
                             out_folder == "OUT/"
                                 ? "2 programs converted, 0 text listings copied, 1 file not "
                                   "converted"
                                 : "2 programs converted, 0 text files passed over, 1 file not "
                                   "converted"})));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(FileAt(out_folder + "A.ASC"), EndListing(10));
  }
}

// A tree of several small folders, whose inputs are in flight together with -j: the console, the
// status, the JSON report and every file are those of -j 1. With --all-files a folder walked
// after the inputs whose listings go into it (below the tree, or named after it) holds every one
// of them, and a listing that an earlier program's listing replaced is read as that listing, not
// as the program it was.
TEST_F(TreeRun, SmallFoldersAtManyJobsAsWithOne) {
  const auto make = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      std::filesystem::remove_all(entry.path());
    }
    for (unsigned folder = 0; folder < 6; ++folder) {
      const std::string at = "T/F" + std::to_string(folder) + "/";
      std::filesystem::create_directories(dir() / at);
      for (unsigned i = 0; i < 40; ++i) {
        Input(at + "P" + std::to_string(i) + ".BAS", EndProgram(10 + folder * 100 + i));
      }
      Input(at + "TEXT.BAS", kText);
      Input(at + "PROT.BAS", kProtected);
    }
    // Programs where the last listings of the tree go, in a folder walked after the tree.
    for (const std::string old : {"T/Z/F5/P39.ASC", "OUT/F5/P39.ASC"}) {
      std::filesystem::create_directories((dir() / old).parent_path());
      Input(old, EndProgram(1));
    }
  };
  for (const std::vector<std::string>& words : {
           std::vector<std::string>{"-r", "-d", "OUT", "--json=R.JSONL", "T"},
           {"-r", "T", "--json=R.JSONL"},
           {"-r", "--all-files", "-d", "T/Z", "T"},
           {"-r", "--all-files", "-d", "OUT", "T", "OUT"},
       }) {
    SCOPED_TRACE(words.back() + " " + words[1] + " " + words[2]);
    make();
    std::vector<std::string> one_job = {"-j", "1"};
    one_job.insert(one_job.end(), words.begin(), words.end());
    const RunResult one = Run(one_job);
    const Tree made = Contents();
    ASSERT_NE(one.out.find("programs converted"), std::string::npos) << one.out;
    for (const std::string jobs : {"4", "16"}) {
      SCOPED_TRACE("-j " + jobs);
      make();
      std::vector<std::string> many_jobs = {"-j", jobs};
      many_jobs.insert(many_jobs.end(), words.begin(), words.end());
      const RunResult many = Run(many_jobs);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.status, one.status);
      EXPECT_TRUE(Contents() == made);
    }
  }
}

#ifndef _WIN32
// New folders get 0777 less the umask, as mkdir makes them.
TEST_F(TreeRun, FoldersMadeWithTheUmask) {
  MakeTree();
  const mode_t mask = umask(027);
  const RunResult run = Run({"-r", "-d", "OUT/NEW", "CD/A"});
  umask(mask);
  EXPECT_EQ(run.status, 0) << run.out;
  for (const std::string folder : {"OUT", "OUT/NEW"}) {
    struct stat status;
    ASSERT_EQ(stat((dir() / folder).c_str(), &status), 0) << folder;
    EXPECT_EQ(status.st_mode & 07777, 0750u) << folder;
  }
  EXPECT_EQ(FileAt("OUT/NEW/X.ASC"), EndListing(20));
}
#else
TOKTXT_POSIX_ONLY_TEST(TreeRun, FoldersMadeWithTheUmask, "the umask")
#endif

#ifndef _WIN32
// Programs on read-only media: no listing can go beside them, one folder given with -d takes
// them all. Root writes whatever the permission bits say, so root runs the tool as "nobody".
TEST_F(TreeRun, ReadOnlyProgramFolder) {
  // Under root, a folder's permission bits count only for another user.
  if (geteuid() == 0 && !RunAs(65534, 65534)) {
    GTEST_SKIP() << "user 65534 cannot run a copy of the tool beside the test folder, or enter "
                    "that folder (a temporary folder closed to other users, or mounted noexec)";
  }
  std::filesystem::create_directories(dir() / "RO/SUB");
  Input("RO/A.BAS", EndProgram(10));
  Input("RO/SUB/B.BAS", EndProgram(20));
  for (const std::string folder : {"RO/SUB", "RO"}) {
    std::filesystem::permissions(
        dir() / folder,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
            std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  }
  const RunResult beside = Run({"-r", "RO"});
  EXPECT_EQ(beside.out,
            Lines({"RO/A.BAS: " + Failure("Path/File access error", Step::kOpenOutput),
                   "RO/SUB/B.BAS: " + Failure("Path/File access error", Step::kOpenOutput),
                   "0 programs converted, 0 text files passed over, 2 files not converted"}));
  EXPECT_EQ(beside.status, 1);
  const RunResult into = Run({"-r", "RO", "-d", "OUT"});
  EXPECT_EQ(into.out,
            Lines({"RO/A.BAS converted into OUT/A.ASC", "RO/SUB/B.BAS converted into OUT/SUB/B.ASC",
                   "2 programs converted, 0 text listings copied, 0 files not converted"}));
  EXPECT_EQ(into.status, 0);
  EXPECT_EQ(FileAt("OUT/A.ASC"), EndListing(10));
  EXPECT_EQ(FileAt("OUT/SUB/B.ASC"), EndListing(20));
  EXPECT_EQ(Files(), (std::vector<std::string>{"OUT", "RO"}));
  for (const std::string folder : {"RO", "RO/SUB"}) {
    std::filesystem::permissions(dir() / folder, std::filesystem::perms::owner_all);
  }
}
#else
TOKTXT_POSIX_ONLY_TEST(TreeRun, ReadOnlyProgramFolder,
                       "a folder closed to writing by its permission bits")
#endif

#ifndef _WIN32
// The folder walked, bind-mounted below itself in a private mount namespace: met again there, it
// is a loop, passed over; the walk ends, and every program is converted once.
TEST_F(TreeRun, FolderMountedBelowItselfIsPassedOver) {
  std::filesystem::create_directories(dir() / "T/SUB/LOOP");
  Input("T/A.BAS", EndProgram(10));
  Input("T/SUB/B.BAS", EndProgram(20));
  const std::string script = "cd '" + dir().string() + "' && mount --bind T T/SUB/LOOP && '" +
                             tests::ToolPath() + "' -r -d OUT T > out; echo \\$? > status";
  const std::string command =
      "unshare --mount --propagation private sh -c \"" + script + "\" 2>/dev/null";
  if (std::system(command.c_str()) != 0 || !FileAt("status")) {
    GTEST_SKIP() << "no private mount namespace here (needs unshare and mount rights)";
  }
  EXPECT_EQ(FileAt("status"), "0\n");
  EXPECT_EQ(FileAt("out"),
            Lines({"T/A.BAS converted into OUT/A.ASC", "T/SUB/B.BAS converted into OUT/SUB/B.ASC",
                   "2 programs converted, 0 text listings copied, 0 files not converted"}));
  EXPECT_EQ(FileAt("OUT/SUB/B.ASC"), EndListing(20));
  EXPECT_FALSE(std::filesystem::exists(dir() / "OUT/SUB/LOOP"));
}
#else
TOKTXT_POSIX_ONLY_TEST(TreeRun, FolderMountedBelowItselfIsPassedOver, "a bind mount")
#endif

}  // namespace
}  // namespace toktxt
