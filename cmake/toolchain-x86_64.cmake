# 64-bit PCs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRO_TRIPLE x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
