// One thread crawl without a window, for measuring what a page costs in memory:
//   page-bench BOARD THREAD_ID FOLDER     (http_proxy must point at the board server)
// Prints every log line on standard error.
#include <curl/curl.h>

#include <cstdio>
#include <string>

#include "crawler/thread_crawl.h"
#include "dedupe/duplicate_index.h"
#include "dedupe/image_entry.h"
#include "platform/open_file_limit.h"
#include "platform/process.h"
#include "report/destination.h"
#include "report/hooks.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: page-bench BOARD THREAD_ID FOLDER\n");
    return 2;
  }
  fs::RaiseOpenFileLimit();
  fs::KeepFreedMemoryForReuse();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  InitDuplicateDetection();
  BeginRun(TRunKind::kThreadCrawl);
  ResetIndexes();
  Hooks.OnLogMessage = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  CrawlThread(argv[2], argv[1], TDestination(argv[3]), 0, 1);
  return 0;
}
