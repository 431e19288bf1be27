// What a screen reader is told of the window's controls, through the toolkit's accessibility
// interface (ATK, read by assistive technologies over AT-SPI).
#pragma once

#include <string>

class wxStaticText;
class wxWindow;

/// Gives a control the name a screen reader announces, and makes `label`, when given, the label
/// of that control and of no other.
void NameForScreenReaders(wxWindow* control, const std::string& name,
                          wxStaticText* label = nullptr);

/// Makes a status bar read as one, with `text` as what it says now.
void DescribeStatusBar(wxWindow* bar, const std::string& text);

/// Has screen readers say `text` once, as news rather than as the content of a control (an
/// AT-SPI announcement from `source`). Does nothing where the accessibility toolkit is too old
/// to announce.
void AnnounceToScreenReaders(wxWindow* source, const std::string& text);
