#pragma once
// Takes the module out of the host's list, and on request erases its files.
[[noreturn]] void UninstallModule();
