// The RISC-V 64 stub the fault handler's tests take from the processor
// (processor.h): a store to address 0 with the frame pointer set to a
// frame the test forged, where the handler's report starts its walk.
asm(R"(
    .text
    .globl FaultWithFramePointer
    .type FaultWithFramePointer, @function
FaultWithFramePointer:
    mv s0, a0
    sb zero, 0(zero)
    ebreak
    .size FaultWithFramePointer, .-FaultWithFramePointer
)");
