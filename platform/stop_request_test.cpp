#include "platform/stop_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

std::vector<int> Heard;

void Record(int request) {
  Heard.push_back(request);
}

}  // namespace

TEST(StopRequest, TheHandlerHearsEachRequestAskedForByItsNumberAndNoOther) {
  Heard.clear();
  stop::OnStopRequests(&Record, {stop::kInterrupt, stop::kTerminate});
  stop::RaiseStopRequest(stop::kInterrupt);
  stop::RaiseStopRequest(stop::kTerminate);
  stop::RaiseStopRequest(stop::kInterrupt);
  EXPECT_EQ(Heard, (std::vector<int>{2, 15, 2}));
  // A second call takes the place of the first: its requests, its handler.
  stop::OnStopRequests(&Record, {stop::kTerminate});
  Heard.clear();
  stop::RaiseStopRequest(stop::kTerminate);
  EXPECT_EQ(Heard, (std::vector<int>{15}));
}

TEST(StopRequest, APauseWithoutARequestLastsItsWholeTime) {
  const auto start = std::chrono::steady_clock::now();
  stop::PauseUntilStopRequest(60);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  // Nothing to wait for: back at once.
  stop::PauseUntilStopRequest(0);
  stop::PauseUntilStopRequest(-5);
}
