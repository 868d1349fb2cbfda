# Linux on AArch64, as the build sees it (cmake/processors.cmake). A kernel
# may have pages of 4, 16 or 64 KiB: the tests run under each.
set(TOVRAX_PROCESSOR_TRIPLE aarch64-linux-gnu)
set(TOVRAX_PROCESSOR_DEBIAN arm64)
set(TOVRAX_PROCESSOR_QEMU qemu-aarch64)
set(TOVRAX_PROCESSOR_FRAME_FLAGS -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer)
set(TOVRAX_PROCESSOR_STATIC_PIE -static-pie)
set(TOVRAX_PROCESSOR_PAGES default 16384 65536)
