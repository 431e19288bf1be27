#include <windows.h>

#include "window/program_icon.h"

wxIconBundle LinkedProgramIcons() {
  // Asked first: wxWidgets would show an error box for a resource that is not there.
  if (!FindResourceW(nullptr, L"APPICON", MAKEINTRESOURCEW(14)))  // RT_GROUP_ICON
    return wxIconBundle();
  return wxIconBundle(wxS("APPICON"), nullptr);
}
