// What the benchmarks through the real window share: letting it settle before and after a run,
// and the CPU time the process has used.
#pragma once

#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>

#include <chrono>

/// Lets the window handle and paint what is waiting, for `ms` milliseconds.
inline void Settle(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    wxTheApp->Yield(true);
    usleep(10000);
  }
}

/// The CPU seconds (user and system) this process has used so far.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
