// The filters of a run (report/image_filters.h) as text: the list of types and the sizes as
// brindle-crawl takes them and the settings file keeps them (in lines of their own after the four
// of the design, which an older copy of the program passes over), and the one line that sums them
// up, as the window shows it beside its "Filters..." button.
#pragma once

#include <cstdint>
#include <string>

#include "report/image_filters.h"

/// Reads a list of types, such as "jpg,png,webm": the names jpg (or jpeg), png, gif, webp, webm
/// and mp4, in any case, separated by commas or blanks. False, with `*problem` saying why, for a
/// name it does not know or a list that names none.
bool ReadFileTypes(const std::string& text, uint32_t* types, std::string* problem);

/// The types as ReadFileTypes reads them, in the order of the list above: "jpg,png,webm".
std::string FileTypesText(uint32_t types);

/// Reads a size: a whole number of bytes, or of a unit that follows it (blanks around allowed),
/// in any case: K or KB (1000 bytes), M or MB, G or GB; KiB (1024 bytes), MiB, GiB; B, byte or
/// bytes. "20K", "50 MB", "1GiB". 0 stands for no bound. False, with `*problem` saying why, for
/// anything else, and for a size past what 64 bits hold.
bool ReadFilterSize(const std::string& text, int64_t* bytes, std::string* problem);

/// The filters in one line: the types ("JPEG, PNG", or "All types"), then the sizes ("20 KB to
/// 50 MB", "at least 20 KB", "at most 50 MB", or "any size"): "JPEG, PNG; 20 KB to 50 MB".
std::string FilterSummary(const TImageFilters& filters);

/// Applies one line of the settings file to `filters` when its key (lower-cased and trimmed) is
/// one of theirs: "types" (a list for ReadFileTypes), "minsize" or "maxsize" (a size for
/// ReadFilterSize). A value that cannot be read puts that part back to taking everything. False
/// for any other key.
bool ApplyFilterSetting(const std::string& key, const std::string& value, TImageFilters* filters);

/// The lines of the settings file for what `filters` leave out, each ending with CR LF:
/// "Types = jpg,png", "MinSize = 20 KB", "MaxSize = 50 MB". None for a part that takes
/// everything, so that filters that take everything add no line at all.
std::string FilterSettingsLines(const TImageFilters& filters);

/// What the window's "Filters" dialog holds: the types ticked, and the two sizes as typed (empty
/// for no bound).
struct TFilterForm {
  uint32_t Types = kAllFileTypes;
  std::string MinSize;
  std::string MaxSize;
};

/// The form as the dialog first shows `filters`: their types, their sizes as FilterSizeText
/// writes them, empty for no bound.
TFilterForm FilterFormOf(const TImageFilters& filters);

/// Reads the form into `*filters` as brindle-crawl reads its options: a size field empty (or
/// blank) is no bound. False, leaving `*filters` alone, with `*problem` the one line the dialog
/// shows: no type ticked, a size it cannot read (named by its field), or a smallest size above
/// the largest.
bool ReadFilterForm(const TFilterForm& form, TImageFilters* filters, std::string* problem);
