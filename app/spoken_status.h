// What a screen reader hears of the status bar: its text, but not every change of it.
#pragma once

#include <string>

class wxWindow;

/// A screen reader hears the status bar change at most this often.
constexpr int kSpokenStatusIntervalMs = 1000;

/// The status bar's fields as one sentence for a screen reader: the fields that hold text, in
/// order, joined by ", ", with the count of a single image said in the singular.
std::string SpokenStatus(const std::string& description, const std::string& count,
                         const std::string& percent);

/// Makes `bar` read as a status bar that says `text`. Its name changes at once when the last
/// change is kSpokenStatusIntervalMs old, else when that time is up, to the last text given then:
/// a transfer's percentage changes many times a second, far faster than anyone can listen.
void SpeakStatus(wxWindow* bar, const std::string& text);
