#include "platform/terminal.h"

#include <gtest/gtest.h>

TEST(Terminal, AStreamThatIsAFileIsNoTerminalAndHasNoWidth) {
  // ctest hands every test program pipes for its output.
  EXPECT_FALSE(terminal::IsTerminal(terminal::Stream::kOutput));
  EXPECT_EQ(terminal::TerminalColumns(terminal::Stream::kOutput), 0);
}
