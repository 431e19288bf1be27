/*
 * Feeds argument lists to ReadCommandLine and compares the returned TCommandLine, then checks the
 * table BoardListText lays out. No file is opened and no run starts, so targets, folders and list
 * files are mere strings here. The tests go from accepted command lines (forms, defaults, several
 * targets, filters) through the order in which help, version and the board list win, to refusals.
 * Refusals are checked by their text, part of which comes from CLI11 itself, so rewording a
 * message on either side shows up as a failure here.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the program's name in front, since parsing skips argv[0]. The pointers in `args` need to
// live only until the call returns: the result holds its own std::string copies. The array has no
// null at its end; argc alone bounds it.
TCommandLine Read(const std::vector<const char*>& args) {
  std::vector<const char*> argv = {"brindle-crawl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ReadCommandLine(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(CommandLine, ReadsEveryOptionInItsShortAndLongForm) {
  // The target stands last here and first in the long form, so the shared checks below also show
  // that its place among the options makes no difference.
  const TCommandLine short_form =
      Read({"-o", "/d", "-r", "-j", "3", "-w", "--delete", "-q", "nat/1"});
  const TCommandLine long_form =
      Read({"nat/1", "--into=/d", "--subfolders", "--jobs", "3", "--watch", "--delete", "--quiet"});
  for (const TCommandLine& line : {short_form, long_form}) {
    EXPECT_EQ(line.Action, TCommandLine::kRun) << line.Problem;
    EXPECT_EQ(line.Target, "nat/1");
    EXPECT_FALSE(line.Clean);
    EXPECT_TRUE(line.IntoGiven);
    EXPECT_EQ(line.Into, "/d");
    EXPECT_TRUE(line.Subfolders);
    EXPECT_EQ(line.TransfersAtOnce, 3);
    EXPECT_TRUE(line.Watch);
    EXPECT_TRUE(line.DeleteForGood);
    EXPECT_TRUE(line.Quiet);
  }
  // Flags bundled, a value stuck to its option.
  const TCommandLine bundled = Read({"-rqj8", "nat"});
  // In "-rqj8", r and q are flags and take nothing, so j gets what is left, "8", as its value. An
  // option with a value can therefore only come last in a bundle.
  EXPECT_EQ(bundled.Action, TCommandLine::kRun) << bundled.Problem;
  EXPECT_TRUE(bundled.Subfolders && bundled.Quiet);
  EXPECT_EQ(bundled.TransfersAtOnce, 8);
}

TEST(CommandLine, WithoutOptionsARunTakesTheDefaultsOfTheWindow) {
  const TCommandLine line = Read({"nat"});
  EXPECT_EQ(line.Action, TCommandLine::kRun);
  EXPECT_FALSE(line.IntoGiven);
  EXPECT_FALSE(line.Subfolders || line.Watch || line.DeleteForGood || line.Quiet);
  EXPECT_EQ(line.TransfersAtOnce, kDefaultTransfersAtOnce);

  // A clean-up has the same Action as a crawl, kRun; the Clean flag is what tells them apart. With
  // --clean present, the check for a missing TARGET is not reached, so Target stays empty without
  // a refusal.
  const TCommandLine clean = Read({"--clean", "/pictures", "-r", "--delete"});
  EXPECT_EQ(clean.Action, TCommandLine::kRun) << clean.Problem;
  EXPECT_TRUE(clean.Clean);
  EXPECT_EQ(clean.CleanFolder, "/pictures");
  EXPECT_TRUE(clean.Target.empty());
  EXPECT_TRUE(clean.Subfolders && clean.DeleteForGood);

  // An empty folder given is still a folder given: the run refuses it, rather than working in
  // the current folder because a script's variable was unset.
  const TCommandLine empty_into = Read({"-o", "", "nat"});
  // IntoGiven comes from how often the option was seen, not from whether Into holds text, which is
  // what keeps `-o ""` distinct from no -o at all.
  EXPECT_TRUE(empty_into.IntoGiven);
  EXPECT_EQ(empty_into.Into, "");
}

TEST(CommandLine, AFolderThatLooksLikeAWindowsStyleOptionIsATarget) {
  // Each would be an option if "/name" were read as Windows programs read it.
  for (const char* folder : {"/h", "/help", "/clean", "/o", "/version", "/boards"}) {
    // This guards the allow_windows_style_options(false) call, which matters on Windows, where
    // CLI11 has that style on by default. With it on, "/h" would set the help flag instead of
    // landing in Target.
    const TCommandLine line = Read({folder});
    EXPECT_EQ(line.Action, TCommandLine::kRun) << folder << ": " << line.Problem;
    EXPECT_EQ(line.Target, folder);
    EXPECT_FALSE(line.Clean) << folder;
  }
  const TCommandLine into = Read({"-o", "/home/x", "nat/1"});
  EXPECT_EQ(into.Action, TCommandLine::kRun) << into.Problem;
  EXPECT_EQ(into.Into, "/home/x");
  EXPECT_EQ(into.Target, "nat/1");
}

TEST(CommandLine, KeepNamesTheRuleForTheCopyKeptAndDryRunGoesWithClean) {
  const std::pair<const char*, TKeepRule> rules[] = {
      {"oldest", TKeepRule::kOldest},
      {"newest", TKeepRule::kNewest},
      {"first", TKeepRule::kFirstFound},
  };
  for (const auto& [name, rule] : rules) {
    const TCommandLine line = Read({"--clean", "/d", "--keep", name, "--dry-run"});
    EXPECT_EQ(line.Action, TCommandLine::kRun) << line.Problem;
    EXPECT_EQ(line.Keep, rule) << name;
    EXPECT_TRUE(line.DryRun);
    const std::string joined = std::string("--keep=") + name;
    // Unlike --dry-run, --keep needs no --clean: a crawl accepts it as well.
    EXPECT_EQ(Read({joined.c_str(), "nat"}).Keep, rule) << name;
  }
  const TCommandLine plain = Read({"--clean", "/d"});
  // The default comes from the initializer in TCommandLine, as ReadKeepRule writes to Keep only
  // when --keep was given.
  EXPECT_EQ(plain.Keep, TKeepRule::kOldest);
  EXPECT_FALSE(plain.DryRun);
}

TEST(CommandLine, TakesSeveralTargetsAListFileAndAFolderForEachThread) {
  // -o takes one value and --per-thread none, so "art/31" and "nat/2" right after them are still
  // targets. Targets keeps the order given, and Target is a copy of its first entry.
  const TCommandLine several = Read({"nat/1", "-o", "/d", "art/31", "--per-thread", "nat/2"});
  EXPECT_EQ(several.Action, TCommandLine::kRun) << several.Problem;
  EXPECT_EQ(several.Targets, (std::vector<std::string>{"nat/1", "art/31", "nat/2"}));
  EXPECT_EQ(several.Target, "nat/1");
  EXPECT_TRUE(several.FolderPerThread);
  EXPECT_FALSE(several.ListFileGiven);

  // A list file alone is enough, standard input too; targets may come beside it.
  for (const char* file : {"threads.txt", "-"}) {
    const TCommandLine listed = Read({"-i", file});
    EXPECT_EQ(listed.Action, TCommandLine::kRun) << listed.Problem;
    EXPECT_TRUE(listed.ListFileGiven);
    EXPECT_EQ(listed.ListFile, file);
    // Targets may be empty here because ListFileGiven alone satisfies the check for something to
    // crawl; the entries of the list are added later, by another reader.
    EXPECT_TRUE(listed.Targets.empty());
    EXPECT_FALSE(listed.FolderPerThread);
  }
  const TCommandLine both = Read({"--input=more.txt", "nat/1"});
  EXPECT_EQ(both.ListFile, "more.txt");
  EXPECT_EQ(both.Targets, std::vector<std::string>{"nat/1"});
  // An empty TARGET names nothing, and is dropped.
  const TCommandLine empty = Read({"", "nat/1", ""});
  EXPECT_EQ(empty.Targets, std::vector<std::string>{"nat/1"});
}

TEST(CommandLine, TheFiltersTakeTypesAndSizesAndWithoutThemEverything) {
  EXPECT_TRUE(Read({"nat"}).Filters.TakeEverything());
  // Type names are read in either case, and "50 MB" is a single argument with a blank inside. K
  // and MB count in thousands: 20K is 20000 and 50 MB is 50000000, while GiB below counts in
  // powers of 1024.
  const TCommandLine line =
      Read({"--types", "jpg,PNG,webm", "--min-size", "20K", "nat/1", "--max-size=50 MB"});
  EXPECT_EQ(line.Action, TCommandLine::kRun) << line.Problem;
  EXPECT_EQ(line.Filters.Types, FileTypeBit(TFileType::kJpeg) | FileTypeBit(TFileType::kPng) |
                                    FileTypeBit(TFileType::kWebm));
  EXPECT_EQ(line.Filters.MinSize, 20000);
  EXPECT_EQ(line.Filters.MaxSize, 50000000);
  // One bound alone, and bounds that meet.
  EXPECT_EQ(Read({"--max-size", "1GiB", "nat"}).Filters.MaxSize, int64_t{1} << 30);
  // 1M and 1000K are both 1000000 bytes. Only a minimum strictly above the maximum is refused, so
  // equal bounds still make a run.
  const TCommandLine equal = Read({"--min-size", "1M", "--max-size", "1000K", "nat"});
  EXPECT_EQ(equal.Action, TCommandLine::kRun) << equal.Problem;
  EXPECT_EQ(equal.Filters.MinSize, 1000000);
  EXPECT_EQ(equal.Filters.Types, kAllFileTypes);
}

TEST(CommandLine, HelpVersionAndTheBoardListWinOverARun) {
  // The flags are tested in a fixed order, help, version, boards, whatever their order in the
  // arguments. All three come before the check for a missing TARGET, which is why "--boards"
  // passes with nothing to crawl.
  const std::pair<std::vector<const char*>, TCommandLine::TAction> cases[] = {
      {{"-h"}, TCommandLine::kHelp},
      {{"--help", "nat"}, TCommandLine::kHelp},
      {{"--version"}, TCommandLine::kVersion},
      {{"--version", "--boards"}, TCommandLine::kVersion},
      {{"--boards"}, TCommandLine::kListBoards},
      {{"-q", "--boards"}, TCommandLine::kListBoards},
  };
  for (const auto& [args, action] : cases) {
    const TCommandLine line = Read(args);
    EXPECT_EQ(line.Action, action) << args.front() << ": " << line.Problem;
  }
}

TEST(CommandLine, ArgumentsThatMakeNoSenseAreRefusedWithOneLineThatSaysWhy) {
  struct Case {
    std::vector<const char*> args;
    const char* problem;  // the start of the line
  };
  // The texts have three sources: ReadCommandLine's own checks, the validators, whose message
  // CLI11 prefixes with the option's long name, and CLI11's own errors such as "1 required". An
  // empty TARGET parses well and is dropped afterwards, so {""} ends in the same refusal as no
  // arguments.
  const Case cases[] = {
      {{}, "no TARGET given: a thread's address, BOARD/THREAD_ID or BOARD; or --clean DIR"},
      {{""}, "no TARGET given"},
      {{"-q"}, "no TARGET given"},
      {{"--bogus", "nat"}, "The following argument was not expected: --bogus"},
      {{"-x", "nat"}, "The following argument was not expected: -x"},
      {{"nat", "-i"}, "--input: 1 required"},
      {{"-j", "9", "nat"}, "--jobs: a number from 1 to 8 is needed, not '9'"},
      {{"-j", "0", "nat"}, "--jobs: a number from 1 to 8 is needed, not '0'"},
      {{"-j", "x", "nat"}, "--jobs: a number from 1 to 8 is needed, not 'x'"},
      {{"--jobs=2.5", "nat"}, "--jobs: a number from 1 to 8 is needed, not '2.5'"},
      {{"-j", "0x3", "nat"}, "--jobs: a number from 1 to 8 is needed, not '0x3'"},
      {{"-j", "-1", "nat"}, "--jobs: a number from 1 to 8 is needed, not '-1'"},
      {{"nat", "-j"}, "--jobs: 1 required"},
      {{"nat", "-o"}, "--into: 1 required"},
      {{"--clean"}, "--clean: 1 required"},
      {{"--keep", "largest", "nat"}, "--keep: oldest, newest or first is needed, not 'largest'"},
      {{"--keep=Oldest", "nat"}, "--keep: oldest, newest or first is needed, not 'Oldest'"},
      {{"--keep", "", "nat"}, "--keep: oldest, newest or first is needed, not ''"},
      {{"nat", "--keep"}, "--keep: 1 required"},
      {{"nat", "--dry-run"}, "--dry-run requires --clean"},
      {{"--types", "jpg,bmp", "nat"},
       "--types: jpg, png, gif, webp, webm or mp4 is needed, not 'bmp'"},
      {{"--types", "", "nat"}, "--types: a list of types such as jpg,png,webm is needed"},
      {{"--min-size", "1.5M", "nat"},
       "--min-size: a size such as 500K, 20M or 1G is needed, not '1.5M'"},
      {{"--max-size", "-1", "nat"},
       "--max-size: a size such as 500K, 20M or 1G is needed, not '-1'"},
      {{"--max-size=lots", "nat"},
       "--max-size: a size such as 500K, 20M or 1G is needed, not 'lots'"},
      {{"--min-size", "2M", "--max-size", "1M", "nat"},
       "--min-size 2M is above --max-size 1M: no file would be kept"},
      {{"nat", "--types"}, "--types: 1 required"},
  };
  for (const Case& c : cases) {
    const std::string label = c.args.empty() ? "(nothing)" : c.args.front();
    const TCommandLine line = Read(c.args);
    // ASSERT rather than EXPECT: a line that was not refused has an empty Problem, and the checks
    // after it would say nothing useful.
    ASSERT_EQ(line.Action, TCommandLine::kRefused) << label;
    // rfind with position 0 can match only at the start, so this is a prefix test; the hint that
    // Refused appends is left to the next check.
    EXPECT_EQ(line.Problem.rfind(c.problem, 0), 0u) << label << ": " << line.Problem;
    EXPECT_NE(line.Problem.find("(brindle-crawl --help lists the options)"), std::string::npos);
    EXPECT_EQ(line.Problem.find('\n'), std::string::npos) << line.Problem;
  }
}

TEST(CommandLine, EveryBadJobsValueGetsTheSameLineHoweverItIsGiven) {
  // A leading zero included: read as a number, "08" is no octal digit and "07" is octal.
  const char* const bad[] = {"0", "9",  "08", "07", "01",  "00", "-1", "x",       "1.5",
                             "",  " 3", "3 ", "+3", "0x3", "10", "3x", "\xD9\xA3"};
  for (const char* value : bad) {
    const std::string expected = std::string("--jobs: a number from 1 to 8 is needed, not '") +
                                 value + "' (brindle-crawl --help lists the options)";
    // `joined` and `stuck` are named strings because the argument lists below hold bare pointers
    // into them.
    const std::string joined = std::string("--jobs=") + value;
    const std::string stuck = std::string("-j") + value;
    // Only the middle form has two arguments, which is how the skip below recognises it.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"-j", value, "nat"},
          std::vector<const char*>{joined.c_str(), "nat"},
          std::vector<const char*>{"nat", "--jobs", value}}) {
      // "--jobs=" alone takes the next argument for its value.
      if (*value == '\0' && args.size() == 2) continue;
      const TCommandLine line = Read(args);
      EXPECT_EQ(line.Action, TCommandLine::kRefused) << "[" << value << "]";
      EXPECT_EQ(line.Problem, expected) << "[" << value << "]";
    }
    // Stuck to its option, a value that starts with a letter or a blank is another matter.
    if (*value >= '0' && *value <= '9') {
      // For "08" this passes "-j08": CLI11 hands over "08" whole, and the check refuses it for
      // having two characters, before any digit is looked at.
      const TCommandLine line = Read({stuck.c_str(), "nat"});
      EXPECT_EQ(line.Problem, expected) << stuck;
    }
  }
  // The 8 is written out here and in the expected messages, so a change of kMaxTransfersAtOnce has
  // to be carried into these tests.
  for (int jobs = 1; jobs <= 8; ++jobs) {
    const std::string value = std::to_string(jobs);
    const TCommandLine line = Read({"-j", value.c_str(), "nat"});
    EXPECT_EQ(line.Action, TCommandLine::kRun) << line.Problem;
    EXPECT_EQ(line.TransfersAtOnce, jobs);
  }
}

// CLI11 makes an exclusion hold both ways, so it does not matter that one case puts --min-size
// before --clean. Which of the two the message names first is left open: the checks look for both
// names anywhere in the line.
TEST(CommandLine, CleanExcludesWhatOnlyACrawlTakesAndSaysWhichTwoClash) {
  const std::pair<std::vector<const char*>, const char*> clashes[] = {
      {{"--clean", "/d", "nat"}, "TARGET"},
      {{"--clean", "/d", "-o", "/e"}, "--into"},
      {{"--clean", "/d", "-w"}, "--watch"},
      {{"--clean", "/d", "-i", "list"}, "--input"},
      {{"--clean", "/d", "--per-thread"}, "--per-thread"},
      {{"--clean", "/d", "--types", "jpg"}, "--types"},
      {{"--min-size", "1K", "--clean", "/d"}, "--min-size"},
      {{"--clean", "/d", "--max-size", "1K"}, "--max-size"},
  };
  for (const auto& [args, name] : clashes) {
    const TCommandLine line = Read(args);
    ASSERT_EQ(line.Action, TCommandLine::kRefused) << name;
    EXPECT_NE(line.Problem.find("excludes"), std::string::npos) << line.Problem;
    EXPECT_NE(line.Problem.find(name), std::string::npos) << line.Problem;
    EXPECT_NE(line.Problem.find("--clean"), std::string::npos) << line.Problem;
  }
}

// The longest key, "auto", has 4 characters, and names start two columns after it, at column 6:
// "nat" gets 3 blanks, "auto" 2 and "a" 5. "odd title" does not begin with "/a/ - ", so it is
// printed whole.
TEST(BoardListText, PutsTheNamesInOneColumnAfterTheKeys) {
  EXPECT_EQ(
      BoardListText({"nat", "auto", "a"}, {"/nat/ - Nature", "/auto/ - Automobiles", "odd title"}),
      "nat   Nature\n"
      "auto  Automobiles\n"
      "a     odd title\n");
  EXPECT_EQ(BoardListText({}, {}), "");
}
