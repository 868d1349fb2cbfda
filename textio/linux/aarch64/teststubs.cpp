// The AArch64 stub the fault handler's tests take from the processor
// (processor.h): a store to address 0 with the frame pointer set to a
// frame the test forged, where the handler's report starts its walk.
asm(R"(
    .text
    .globl FaultWithFramePointer
    .type FaultWithFramePointer, %function
FaultWithFramePointer:
    mov x29, x0
    mov x1, #0
    strb wzr, [x1]
    brk #0
    .size FaultWithFramePointer, .-FaultWithFramePointer
)");
