// The sample program shipped in samples/DEMO.BAS, assembled here from readable parts.
#ifndef TOKTXT_TESTS_SAMPLE_PROGRAM_H_
#define TOKTXT_TESTS_SAMPLE_PROGRAM_H_

#include "program_builder.h"

namespace toktxt::tests {

// Chains numbered lines into one tokenized program whose constants take several stored forms:
// digit, one-byte, line reference, single, double, hexadecimal and octal. The line-end tests
// convert it whole, protected, damaged and cut short, so its lines feed each of those cases.
inline Bytes DemoProgram() {
  const Bytes blank = Text(" ");
  // The game loops through stored line references, so both LineReference(50) must match the INPUT
  // line's number if lines are renumbered. INT(RND*100)+1 gives 1 to 100, as RND stays below 1. T
  // counts guesses: after 4, S is 100/4*0.75 = 18.75 and INT prints 18. The 0x3A before ELSE
  // belongs to its stored form and lists as ":ELSE" unless the gwbasic option drops it; 0x3A 0x8F
  // 0xD9 together list as one apostrophe.
  return Program()
      .Line(10, Keyword("REM") + Text(" Guess the number - a TOKTXT sample"))
      .Line(20, Keyword("RANDOMIZE") + blank + Keyword("TIMER") + Raw({0x3A}) + Keyword("CLS"))
      .Line(30, Text("N") + Keyword("=") + Keyword("INT") + Text("(") + Keyword("RND") +
                    Keyword("*") + ByteConstant(100) + Text(")") + Keyword("+") + Digit(1) +
                    Raw({0x3A}) + Text("T") + Keyword("=") + Digit(0))
      .Line(40, Keyword("PRINT") + Text(" \"I think of a number from 1 to 100.\""))
      .Line(50, Keyword("INPUT") + Text(" \"Your guess\";G:T") + Keyword("=") + Text("T") +
                    Keyword("+") + Digit(1))
      .Line(60, Keyword("IF") + Text(" G") + Keyword("<") + Text("N ") + Keyword("THEN") +
                    Text(" ") + Keyword("PRINT") + Text(" \"Higher!\"") + Raw({0x3A}) +
                    Keyword("GOTO") + Text(" ") + LineReference(50))
      .Line(70, Keyword("IF") + Text(" G") + Keyword(">") + Text("N ") + Keyword("THEN") +
                    Text(" ") + Keyword("PRINT") + Text(" \"Lower!\"") + Raw({0x3A}) +
                    Keyword("GOTO") + Text(" ") + LineReference(50) + Raw({0x3A}) +
                    Keyword("ELSE") + Text(" ") + Keyword("PRINT") +
                    Text(" \"Right, in\";T;\"tries.\""))
      .Line(80, Text("S") + Keyword("=") + Single(100.0f) + Keyword("/") + Text("T") +
                    Keyword("*") + Double(0.75) + Raw({0x3A, 0x8F, 0xD9}) + Text(" score"))
      .Line(90, Keyword("PRINT") + Text(" \"Score:\";") + Keyword("INT") + Text("(S);") +
                    Keyword("HEX$") + Text("(") + Hex(0x2A) + Text(");") + Keyword("OCT$") +
                    Text("(") + Octal(8) + Text(")"))
      .Line(100, Keyword("DATA") + Text(" 1,\"two:2\",3.5"))
      .Line(110, Keyword("END"))
      .Build();
}

}  // namespace toktxt::tests

#endif  // TOKTXT_TESTS_SAMPLE_PROGRAM_H_
