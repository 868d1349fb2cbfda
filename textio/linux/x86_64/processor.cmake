# Linux on x86-64, as the build sees it (cmake/processors.cmake).
set(TOVRAX_PROCESSOR_TRIPLE x86_64-linux-gnu)
set(TOVRAX_PROCESSOR_DEBIAN amd64)
set(TOVRAX_PROCESSOR_QEMU qemu-x86_64)
set(TOVRAX_PROCESSOR_FRAME_FLAGS -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer)
set(TOVRAX_PROCESSOR_STATIC_PIE -static-pie)
set(TOVRAX_PROCESSOR_PAGES default)
