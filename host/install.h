#pragma once
// Adds the module to the host's list of add-on modules; ends the program.
[[noreturn]] void InstallModule();
