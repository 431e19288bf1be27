// The program's icon as the system keeps it with the program file.
#pragma once

#include <wx/iconbndl.h>

/// The icons of the program's own icon resource ("APPICON", linked into the Windows program at
/// every size Windows draws, 20 and 40 pixels among them), so the title bar, Alt+Tab and the
/// taskbar show the sizes Explorer shows. Empty where there is none: on Linux, whose desktop reads
/// the icon from the window, and in a test program, which carries no resources.
wxIconBundle LinkedProgramIcons();
