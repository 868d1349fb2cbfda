/*
 * Names the numbers found in DWARF sections, so that code such as the attribute switch in
 * entries.cpp can tell tags, attributes and forms apart. The values belong to the file format, so
 * changing one makes the reader misread its input. Each group is a number space of its own: 0x11
 * is a tag, an attribute and a form here, so a constant may be compared only with a value of its
 * own kind. Codes stored as variable-length numbers are uint64_t, those stored in one byte
 * uint8_t.
 */
#pragma once
#include <cstdint>

// Numeric codes of the DWARF debugging format used by this reader.
namespace dw {

// Entry tags.
inline constexpr uint64_t kTagClass = 0x02;
inline constexpr uint64_t kTagEnumeration = 0x04;
inline constexpr uint64_t kTagStructure = 0x13;
inline constexpr uint64_t kTagCompileUnit = 0x11;
inline constexpr uint64_t kTagUnion = 0x17;
inline constexpr uint64_t kTagInlined = 0x1d;
inline constexpr uint64_t kTagSubprogram = 0x2e;
inline constexpr uint64_t kTagPartialUnit = 0x3c;

// Attributes.
inline constexpr uint64_t kAtSibling = 0x01;
inline constexpr uint64_t kAtName = 0x03;
inline constexpr uint64_t kAtStmtList = 0x10;
inline constexpr uint64_t kAtLowPc = 0x11;
// EntryContains takes an address form as the end of the code and a constant form as its size: with
// a low pc of 0x1000 and a constant 0x20, targets 0x1000 to 0x101f are inside.
inline constexpr uint64_t kAtHighPc = 0x12;
inline constexpr uint64_t kAtAbstractOrigin = 0x31;
// On an out-of-line definition: the entry of its declaration.
inline constexpr uint64_t kAtDefinitionOf = 0x47;
// EntryContains tries this first; an entry that has it is not tested against its low and high pc.
inline constexpr uint64_t kAtRanges = 0x55;
// This and the next two sit on the unit entry and give the table starts that the index forms count
// from, so they must be known before such a form is resolved.
inline constexpr uint64_t kAtStrOffsetsBase = 0x72;
inline constexpr uint64_t kAtAddrBase = 0x73;
inline constexpr uint64_t kAtRnglistsBase = 0x74;

// Attribute forms.
inline constexpr uint64_t kFormAddr = 0x01;
inline constexpr uint64_t kFormBlock2 = 0x03;
inline constexpr uint64_t kFormBlock4 = 0x04;
inline constexpr uint64_t kFormData2 = 0x05;
inline constexpr uint64_t kFormData4 = 0x06;
inline constexpr uint64_t kFormData8 = 0x07;
inline constexpr uint64_t kFormString = 0x08;
inline constexpr uint64_t kFormBlock = 0x09;
inline constexpr uint64_t kFormBlock1 = 0x0a;
inline constexpr uint64_t kFormData1 = 0x0b;
inline constexpr uint64_t kFormFlag = 0x0c;
inline constexpr uint64_t kFormSdata = 0x0d;
inline constexpr uint64_t kFormStrp = 0x0e;
inline constexpr uint64_t kFormUdata = 0x0f;
// Counts from the start of .debug_info, so it can reach another unit; kFormRef1 to kFormRefUdata
// count from the start of their own unit.
inline constexpr uint64_t kFormRefAddr = 0x10;
inline constexpr uint64_t kFormRef1 = 0x11;
inline constexpr uint64_t kFormRef2 = 0x12;
inline constexpr uint64_t kFormRef4 = 0x13;
inline constexpr uint64_t kFormRef8 = 0x14;
inline constexpr uint64_t kFormRefUdata = 0x15;
// The real form stands in the entry's data just before the value, so the abbreviation alone does
// not tell the value's size.
inline constexpr uint64_t kFormIndirect = 0x16;
inline constexpr uint64_t kFormSecOffset = 0x17;
inline constexpr uint64_t kFormExprloc = 0x18;
inline constexpr uint64_t kFormFlagPresent = 0x19;
inline constexpr uint64_t kFormStrx = 0x1a;
inline constexpr uint64_t kFormAddrx = 0x1b;
inline constexpr uint64_t kFormRefSup4 = 0x1c;
inline constexpr uint64_t kFormStrpSup = 0x1d;
inline constexpr uint64_t kFormData16 = 0x1e;
inline constexpr uint64_t kFormLineStrp = 0x1f;
inline constexpr uint64_t kFormRefSig8 = 0x20;
// The value is kept in the abbreviation and takes no bytes in the entry, as kFormFlagPresent takes
// none.
inline constexpr uint64_t kFormImplicitConst = 0x21;
inline constexpr uint64_t kFormLoclistx = 0x22;
inline constexpr uint64_t kFormRnglistx = 0x23;
inline constexpr uint64_t kFormRefSup8 = 0x24;
inline constexpr uint64_t kFormStrx1 = 0x25;
inline constexpr uint64_t kFormStrx2 = 0x26;
inline constexpr uint64_t kFormStrx3 = 0x27;
inline constexpr uint64_t kFormStrx4 = 0x28;
inline constexpr uint64_t kFormAddrx1 = 0x29;
inline constexpr uint64_t kFormAddrx2 = 0x2a;
inline constexpr uint64_t kFormAddrx3 = 0x2b;
inline constexpr uint64_t kFormAddrx4 = 0x2c;
// Vendor forms of the pre-standard split-unit and supplementary-file layouts.
inline constexpr uint64_t kFormGnuAddrIndex = 0x1f01;
inline constexpr uint64_t kFormGnuStrIndex = 0x1f02;
inline constexpr uint64_t kFormGnuRefAlt = 0x1f20;
inline constexpr uint64_t kFormGnuStrpAlt = 0x1f21;

// Unit types of version 5 unit headers.
inline constexpr uint8_t kUtCompile = 1;
inline constexpr uint8_t kUtType = 2;
inline constexpr uint8_t kUtPartial = 3;
inline constexpr uint8_t kUtSkeleton = 4;
inline constexpr uint8_t kUtSplitCompile = 5;
inline constexpr uint8_t kUtSplitType = 6;

// Range list entry kinds (.debug_rnglists).
inline constexpr uint8_t kRleEnd = 0;
inline constexpr uint8_t kRleBaseAddressx = 1;
inline constexpr uint8_t kRleStartxEndx = 2;
inline constexpr uint8_t kRleStartxLength = 3;
// Both numbers are offsets from the current base address, so the entry depends on the base entries
// before it.
inline constexpr uint8_t kRleOffsetPair = 4;
inline constexpr uint8_t kRleBaseAddress = 5;
inline constexpr uint8_t kRleStartEnd = 6;
inline constexpr uint8_t kRleStartLength = 7;

// Line program opcodes.
inline constexpr uint8_t kLnsCopy = 1;
inline constexpr uint8_t kLnsAdvancePc = 2;
inline constexpr uint8_t kLnsAdvanceLine = 3;
inline constexpr uint8_t kLnsSetFile = 4;
inline constexpr uint8_t kLnsNegateStmt = 6;
inline constexpr uint8_t kLnsSetBasicBlock = 7;
inline constexpr uint8_t kLnsConstAddPc = 8;
inline constexpr uint8_t kLnsFixedAdvancePc = 9;
inline constexpr uint8_t kLnsSetPrologueEnd = 10;
inline constexpr uint8_t kLnsSetEpilogueBegin = 11;
// Extended opcodes are numbered apart from the standard ones, so this 1 does not clash with
// kLnsCopy; a zero byte and a length come before them.
inline constexpr uint8_t kLneEndSequence = 1;
inline constexpr uint8_t kLneSetAddress = 2;

// Content types of version 5 directory and file entry formats.
inline constexpr uint64_t kLnctPath = 1;
inline constexpr uint64_t kLnctDirectoryIndex = 2;

}  // namespace dw
