#pragma once

#include <string>
#include <string_view>

// The label with only ASCII letters and digits, CJK characters (ideographs,
// kana, Hangul syllables), '-' and '_' kept, everything else dropped. Labels
// reach FORMAT and PartAssist through the command interpreter: what is kept
// can neither split the argument nor be read by the interpreter.
std::string CommandLineLabel(std::string_view label);
