// Bytes from files and command lines on their way into a console message: what a terminal
// would act on is escaped, readable text (UTF-8 included) stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "model/PrintableText.h"

namespace {

TEST(PrintableText, EscapesWhatATerminalWouldActOnAndKeepsReadableText) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text: 1.5e3 (x)", "plain text: 1.5e3 (x)"},
      {"\x1b[2J\x07\t\r\n", "\\x1B[2J\\x07\\x09\\x0D\\x0A"},
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x99\x82",
       "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x99\x82"},  // UTF-8 kept
      {"\xff\xfe", "\\xFF\\xFE"},                     // no UTF-8
      {"\xc3", "\\xC3"},                              // a sequence cut short
      {"\xc0\xaf", "\\xC0\\xAF"},                     // an overlong form of '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},            // a surrogate
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},  // C1 control (CSI)
      {"\x7f", "\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agim::Printable_Text(c.in), c.out);
    EXPECT_EQ(agim::Printable_Text(agim::Printable_Text(c.in)), c.out);  // escaping twice changes nothing
  }
  EXPECT_EQ(agim::Printable_Text("abcdef", 3), "abc...");
}

}  // namespace
