# 32-bit PCs (i686 and up).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTRO_TRIPLE i686-linux-gnu)
set(KESTRO_EMULATOR qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
