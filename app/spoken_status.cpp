#include "app/spoken_status.h"

#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <chrono>

#include "window/accessibility.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kInterval(kSpokenStatusIntervalMs);

// The bar may be rebuilt (the window tests do): a weak reference lets a late timer find it gone.
wxWeakRef<wxWindow> SpokenBar;
std::string Spoken, Waiting;
Clock::time_point LastSpoken;
wxTimer* Later = nullptr;

void SpeakNow(const std::string& text) {
  if (SpokenBar) DescribeStatusBar(SpokenBar, text);
  Spoken = text;
  LastSpoken = Clock::now();
}

}  // namespace

std::string SpokenStatus(const std::string& description, const std::string& count,
                         const std::string& percent) {
  std::string spoken;
  for (std::string part : {description, count, percent}) {
    if (part.empty()) continue;
    // The visible field keeps its one wording for every count; the spoken one is grammatical.
    if (part == "1 images downloaded") part = "1 image downloaded";
    spoken += (spoken.empty() ? "" : ", ") + part;
  }
  return spoken;
}

void SpeakStatus(wxWindow* bar, const std::string& text) {
  Waiting = text;
  if (bar != SpokenBar) {  // a new bar is named at once, and read as a status bar from then on
    SpokenBar = bar;
    SpeakNow(text);
    return;
  }
  if (Later && Later->IsRunning()) return;  // said when the interval is up
  if (text == Spoken) return;
  const auto since = Clock::now() - LastSpoken;
  if (since >= kInterval) {
    SpeakNow(text);
    return;
  }
  if (!Later) {
    Later = new wxTimer();
    Later->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      if (Waiting != Spoken) SpeakNow(Waiting);
    });
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kInterval - since);
  Later->StartOnce(static_cast<int>(wait.count()) + 1);
}
