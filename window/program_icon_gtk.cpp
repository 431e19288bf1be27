#include "window/program_icon.h"

wxIconBundle LinkedProgramIcons() {
  return wxIconBundle();  // a Linux program file carries no icon: the window hands it over
}
