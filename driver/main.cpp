/*
 * Puts the native platform in place, then returns RunProgram's status.
 */
#include "driver/entry.h"
#include "platform/native_platform.h"

int main(int argc, char** argv) {
    NativePlatform platform(argc > 0 ? argv[0] : "");
    SetPlatform(&platform);
    return RunProgram(CommandTail(argc, argv));
}
