# IBM Z, big-endian: never shipped, built so the tests prove every record is
# read and written in the host's little-endian byte order on any machine.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KESTRO_TRIPLE s390x-linux-gnu)
set(KESTRO_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
