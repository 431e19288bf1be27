// The console's events on Windows: each reaches the handler on a thread of its own, as Windows
// delivers them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/stop_request.h"

namespace {

std::atomic<int> Calls{0};
std::atomic<int> LastRequest{0};

void Count(int request) {
  LastRequest = request;
  ++Calls;
}

}  // namespace

TEST(StopRequestOnWindows, ARequestFromAnotherThreadEndsAPauseAtOnce) {
  stop::OnStopRequests(&Count, {stop::kInterrupt});
  const auto start = std::chrono::steady_clock::now();
  std::thread console([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop::RaiseStopRequest(stop::kInterrupt);
  });
  stop::PauseUntilStopRequest(30000);
  const auto waited = std::chrono::steady_clock::now() - start;
  console.join();
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_EQ(LastRequest, stop::kInterrupt);
  // The request stays noted: a later pause of the run that winds down does not wait either.
  const auto again = std::chrono::steady_clock::now();
  stop::PauseUntilStopRequest(30000);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(10));
}

TEST(StopRequestOnWindows, AClosedConsoleGivesTheRunItsGraceThenAsksTheHandlerAgain) {
  Calls = 0;
  stop::OnStopRequests(&Count, {stop::kHangUp});
  const auto start = std::chrono::steady_clock::now();
  stop::RaiseStopRequest(stop::kHangUp);
  // Windows ends the process once the handler returns: a run that did not end within the grace
  // is asked a second time, which ends it with its temporaries removed.
  EXPECT_EQ(Calls, 2);
  EXPECT_EQ(LastRequest, stop::kHangUp);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}
