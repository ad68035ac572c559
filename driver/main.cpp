/*
 * Runs the program on Linux, setting the platform before RunProgram needs it.
 */
#include "driver/entry.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) {
    LinuxPlatform platform(argc > 0 ? argv[0] : "");
    SetPlatform(&platform);
    return RunProgram(CommandTail(argc, argv));
}
