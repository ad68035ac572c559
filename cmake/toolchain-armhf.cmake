# 32-bit ARM with hardware floating point: Raspberry Pi OS 32-bit (ARMv7).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KESTRO_TRIPLE arm-linux-gnueabihf)
set(KESTRO_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
