// The standard streams of a console program: whether one is a terminal (a console window on
// Windows) that a line can be redrawn on, how wide it is, and the program's arguments as UTF-8.
#pragma once

#include <string>
#include <vector>

namespace terminal {

enum class Stream { kOutput, kError };

/// Makes the standard streams ready for UTF-8 lines: on Windows the console shows UTF-8 (its
/// output code page, put back when the program ends) and takes the terminal sequences that redraw
/// a line; standard error is unbuffered everywhere, so a line is never held back or torn. Every
/// console program calls it first thing.
void PrepareStandardStreams();

/// True when the stream is a terminal that can redraw a line in place: on Linux a terminal whose
/// TERM is not "dumb", on Windows a console (a pipe or a file is neither).
bool IsTerminal(Stream stream);

/// Columns of the terminal on the stream; 0 when it is no terminal or does not say.
int TerminalColumns(Stream stream);

/// The program's arguments, the program's name first, in UTF-8: on Linux `argv` as given; on
/// Windows read again from the command line in UTF-16 (`argv` holds them in the ANSI code page,
/// which cannot hold every name a script may pass).
std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv);

}  // namespace terminal
