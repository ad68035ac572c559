# 64-bit ARM: a Raspberry Pi 3, 4 or 5 on a 64-bit system, ARM servers.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KESTRO_TRIPLE aarch64-linux-gnu)
set(KESTRO_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
