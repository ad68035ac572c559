#pragma once
// Where the running program lies: the path it was started by, so that a
// symlink in a game's directory serves that game (one binary for several),
// found without /proc, which a chroot may lack.
#include <string>

// The file a shell would run for `name`: a name holding a slash is a path as
// it stands; any other is looked up in `searchPath`, a PATH value (an empty
// entry is the current directory). "" when no executable file is found.
std::string FoundOnPath(const std::string& name, const std::string& searchPath);
// `path` made absolute, its directory's symlinks resolved, its own name kept.
std::string AbsoluteKeepingName(const std::string& path);
// The running program's path from argv[0]. When /proc shows that argv[0]
// names another file (a starter that passes a bare name, as xinetd does), or
// none, the path /proc gives.
std::string StartedProgramPath(const std::string& startedAs);
