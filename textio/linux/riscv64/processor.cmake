# Linux on RISC-V 64 (RV64GC, LP64D), as the build sees it
# (cmake/processors.cmake). The compiler keeps a frame pointer in every
# routine with -fno-omit-frame-pointer alone (it takes no leaf flag; a
# routine that calls nothing then keeps no return address, faultframe.cpp).
# The compiler's -static-pie alone still names a dynamic loader: the link
# is told there is none. The kernel's pages are 4 KiB; the layer makes room
# for pages of up to 64 KiB. qemu-riscv64 -p 65536 and -p 16384 still tell
# the program 4 KiB (AT_PAGESZ) while they map in pieces of the larger size,
# and under -p 16384 a 4 KiB page made inaccessible (mprotect succeeds)
# stays writable: no kernel does that, so the tests run under qemu's own
# pages alone.
set(TOVRAX_PROCESSOR_TRIPLE riscv64-linux-gnu)
set(TOVRAX_PROCESSOR_DEBIAN riscv64)
set(TOVRAX_PROCESSOR_QEMU qemu-riscv64)
set(TOVRAX_PROCESSOR_FRAME_FLAGS -fno-omit-frame-pointer)
set(TOVRAX_PROCESSOR_STATIC_PIE -static-pie -Wl,--no-dynamic-linker)
set(TOVRAX_PROCESSOR_PAGES default)
