#pragma once
// The real platform of the machine the program is built for, under one name.
#ifdef _WIN32
#include "platform/windows_platform.h"
using NativePlatform = WindowsPlatform;
#else
#include "platform/linux_platform.h"
using NativePlatform = LinuxPlatform;
#endif
