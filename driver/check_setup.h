#pragma once
// Questions a sysop asks from the shell: the version, and a look at the setup
// before the first caller. The answers go to standard output only: no file is
// written or created, no lock taken, no line opened, the screen not cleared.
#include <string>

#include "services/version.h"

enum class SysopQuery { None, Version, Check };

// Asked only by a command tail of the one word (--version or --check, in any
// case), so every tail that meant something before means it still.
SysopQuery SysopQueryOf(const std::string& commandTail);
// Answers and ends the program: status 0, or 1 when the check finds something
// wrong.
[[noreturn]] void AnswerSysopQuery(SysopQuery query);
