#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "run/filter_settings.h"

// Every line fits a terminal of 80 columns.
const char kUsageText[] =
    "Usage: brindle-crawl [OPTIONS] TARGET...     download threads or a board\n"
    "       brindle-crawl [OPTIONS] -i FILE       download the threads FILE lists\n"
    "       brindle-crawl [OPTIONS] --clean DIR   only clean DIR of duplicates\n"
    "\n"
    "  TARGET              a thread's address as copied from a browser,\n"
    "                      BOARD/THREAD_ID, or BOARD alone (every thread it lists)\n"
    "  -i, --input FILE    read threads from FILE, one a line, # starts a comment;\n"
    "                      - reads standard input\n"
    "  -o, --into DIR      destination folder (default: the current folder)\n"
    "      --per-thread    put each thread's images into DIR/BOARD/THREAD_ID\n"
    "  -r, --subfolders    look for duplicates in subfolders too\n"
    "  -j, --jobs N        transfers at once (1-8)\n"
    "  -w, --watch         keep watching the threads until they are gone\n"
    "      --delete        delete duplicates for good instead of into the trash\n"
    "      --keep RULE     which of two equal files stays: oldest (default),\n"
    "                      newest or first (found)\n"
    "      --dry-run       with --clean: list what would go, remove nothing\n"
    "      --types LIST    take only these types (all by default):\n"
    "                      jpg,png,gif,webp,webm,mp4\n"
    "      --min-size SIZE keep only files of at least SIZE: 500K, 20M, 1G, 64KiB\n"
    "      --max-size SIZE keep only files of at most SIZE\n"
    "  -q, --quiet         print only failures and the summary\n"
    "      --boards        list the board keys and titles\n"
    "      --version       print the version\n"
    "  -h, --help          print this summary\n"
    "\n"
    "The log goes to standard error; standard output gets the path of each image\n"
    "kept, one a line.\n"
    "Exit status: 0 done, 1 some images or pages failed, 2 bad arguments or folder,\n"
    "128+N ended by signal N (130 for Ctrl-C). See brindle-crawl(1).\n";

namespace {

// -j's value: one digit from 1 to the most allowed, so that "x", "2.5", "0x3", " 3", "+3" and
// "08" are all refused alike (read as a number, a leading 0 would make "07" octal and "08" an
// error of its own).
static_assert(kMaxTransfersAtOnce <= 9, "-j takes one digit");
std::string CheckTransfersAtOnce(const std::string& value) {
  if (value.size() == 1 && value[0] >= '1' && value[0] <= '0' + kMaxTransfersAtOnce)
    return std::string();
  return "a number from 1 to " + std::to_string(kMaxTransfersAtOnce) + " is needed, not '" + value +
         "'";
}

// --keep's value, read into `rule`; the problem with it, or nothing.
std::string ReadKeepRule(const std::string& value, TKeepRule* rule) {
  if (value == "oldest") {
    *rule = TKeepRule::kOldest;
  } else if (value == "newest") {
    *rule = TKeepRule::kNewest;
  } else if (value == "first") {
    *rule = TKeepRule::kFirstFound;
  } else {
    return "oldest, newest or first is needed, not '" + value + "'";
  }
  return std::string();
}

// A check of an option's value by one of the readers of run/filter_settings.h: its problem, or
// nothing.
CLI::Validator FilterCheck(const char* name, bool (*reader)(const std::string&, std::string*)) {
  return CLI::Validator(
      [reader](std::string& value) {
        std::string problem;
        reader(value, &problem);
        return problem;
      },
      name);
}

bool CheckTypes(const std::string& value, std::string* problem) {
  uint32_t ignored;
  return ReadFileTypes(value, &ignored, problem);
}

bool CheckSize(const std::string& value, std::string* problem) {
  int64_t ignored;
  return ReadFilterSize(value, &ignored, problem);
}

TCommandLine Refused(const std::string& problem) {
  TCommandLine line;
  line.Action = TCommandLine::kRefused;
  line.Problem = problem + " (brindle-crawl --help lists the options)";
  return line;
}

}  // namespace

TCommandLine ReadCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  bool help = false, version = false, boards = false;
  CLI::App app("", "brindle-crawl");
  // CLI11 on Windows would take "/h" or "/clean" for an option: a folder such as /home/x, which
  // the path rules read as a folder of the current drive, is a target there as it is on Linux.
  app.allow_windows_style_options(false);
  // The help text is ours, the same as the manual page's summary.
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_flag("--boards", boards);
  CLI::Option* target = app.add_option("TARGET", line.Targets);
  CLI::Option* list_file = app.add_option("-i,--input", line.ListFile);
  CLI::Option* clean = app.add_option("--clean", line.CleanFolder);
  CLI::Option* into = app.add_option("-o,--into", line.Into);
  CLI::Option* per_thread = app.add_flag("--per-thread", line.FolderPerThread);
  app.add_flag("-r,--subfolders", line.Subfolders);
  // Taken as text and read here: the check has seen every value by then.
  std::string jobs;
  CLI::Option* jobs_option =
      app.add_option("-j,--jobs", jobs)
          ->check(
              CLI::Validator([](std::string& value) { return CheckTransfersAtOnce(value); }, "N"));
  CLI::Option* watch = app.add_flag("-w,--watch", line.Watch);
  app.add_flag("--delete", line.DeleteForGood);
  std::string keep;
  CLI::Option* keep_option = app.add_option("--keep", keep)
                                 ->check(CLI::Validator(
                                     [](std::string& value) {
                                       TKeepRule ignored;
                                       return ReadKeepRule(value, &ignored);
                                     },
                                     "RULE"));
  CLI::Option* dry_run = app.add_flag("--dry-run", line.DryRun);
  app.add_flag("-q,--quiet", line.Quiet);
  // Taken as text, checked and read by the rules the settings file reads them by.
  std::string types, min_size, max_size;
  CLI::Option* types_option =
      app.add_option("--types", types)->check(FilterCheck("LIST", CheckTypes));
  CLI::Option* min_option =
      app.add_option("--min-size", min_size)->check(FilterCheck("SIZE", CheckSize));
  CLI::Option* max_option =
      app.add_option("--max-size", max_size)->check(FilterCheck("SIZE", CheckSize));
  clean->excludes(target)->excludes(list_file)->excludes(into)->excludes(watch)->excludes(
      per_thread);
  clean->excludes(types_option)->excludes(min_option)->excludes(max_option);
  dry_run->needs(clean);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return Refused(error.what());
  }
  line.IntoGiven = into->count() > 0;
  line.ListFileGiven = list_file->count() > 0;
  // An empty TARGET is no target: a script's unset variable names nothing to crawl.
  line.Targets.erase(std::remove(line.Targets.begin(), line.Targets.end(), std::string()),
                     line.Targets.end());
  if (!line.Targets.empty()) line.Target = line.Targets.front();
  if (jobs_option->count() > 0) line.TransfersAtOnce = jobs[0] - '0';
  if (keep_option->count() > 0) ReadKeepRule(keep, &line.Keep);
  std::string unused;
  if (types_option->count() > 0) ReadFileTypes(types, &line.Filters.Types, &unused);
  if (min_option->count() > 0) ReadFilterSize(min_size, &line.Filters.MinSize, &unused);
  if (max_option->count() > 0) ReadFilterSize(max_size, &line.Filters.MaxSize, &unused);
  if (line.Filters.MinSize > 0 && line.Filters.MaxSize > 0 &&
      line.Filters.MinSize > line.Filters.MaxSize)
    return Refused("--min-size " + min_size + " is above --max-size " + max_size +
                   ": no file would be kept");
  if (help) {
    line.Action = TCommandLine::kHelp;
  } else if (version) {
    line.Action = TCommandLine::kVersion;
  } else if (boards) {
    line.Action = TCommandLine::kListBoards;
  } else if (clean->count() > 0) {
    line.Clean = true;
  } else if (line.Targets.empty() && !line.ListFileGiven) {
    return Refused("no TARGET given: a thread's address, BOARD/THREAD_ID or BOARD; or --clean DIR");
  }
  return line;
}

std::string BoardListText(const std::vector<std::string>& keys,
                          const std::vector<std::string>& titles) {
  size_t width = 0;
  for (const std::string& key : keys) width = std::max(width, key.size());
  std::string text;
  for (size_t i = 0; i < keys.size() && i < titles.size(); ++i) {
    const std::string before_name = "/" + keys[i] + "/ - ";
    const std::string name = titles[i].compare(0, before_name.size(), before_name) == 0
                                 ? titles[i].substr(before_name.size())
                                 : titles[i];
    text += keys[i] + std::string(width + 2 - keys[i].size(), ' ') + name + "\n";
  }
  return text;
}
