/*
 * Names the numbers that the debug data uses for tags, attributes, forms, unit types, range list
 * entries and line programs. Each group is a number space of its own, so equal values in different
 * groups are unrelated: 0x11 is a tag, an attribute and a form here. Codes stored as LEB128 get
 * 64-bit constants, those stored in one byte get uint8_t.
 */
#pragma once
#include <cstdint>

// Numeric codes of the DWARF debugging format used by this reader.
namespace dw {

// Entry tags.
inline constexpr uint64_t TagClass = 0x02;
inline constexpr uint64_t TagEnumeration = 0x04;
inline constexpr uint64_t TagStructure = 0x13;
inline constexpr uint64_t TagCompileUnit = 0x11;
inline constexpr uint64_t TagUnion = 0x17;
inline constexpr uint64_t TagInlined = 0x1d;
inline constexpr uint64_t TagSubprogram = 0x2e;
inline constexpr uint64_t TagPartialUnit = 0x3c;
inline constexpr uint64_t TagImportedUnit = 0x3d;

// Attributes.
inline constexpr uint64_t AtSibling = 0x01;
inline constexpr uint64_t AtName = 0x03;
inline constexpr uint64_t AtStmtList = 0x10;
inline constexpr uint64_t AtLowPc = 0x11;
// Either an address or, from version 4 on, a constant, which is then a length to add to AtLowPc;
// the form tells which.
inline constexpr uint64_t AtHighPc = 0x12;
inline constexpr uint64_t AtImport = 0x18;
inline constexpr uint64_t AtAbstractOrigin = 0x31;
// On an out-of-line definition: the entry of its declaration.
inline constexpr uint64_t AtDefinitionOf = 0x47;
// Points into .debug_ranges before version 5; from version 5 on into .debug_rnglists, as an offset
// or an index.
inline constexpr uint64_t AtRanges = 0x55;
inline constexpr uint64_t AtStrOffsetsBase = 0x72;
inline constexpr uint64_t AtAddrBase = 0x73;
inline constexpr uint64_t AtRnglistsBase = 0x74;

// Attribute forms.
inline constexpr uint64_t FormAddr = 0x01;
inline constexpr uint64_t FormBlock2 = 0x03;
inline constexpr uint64_t FormBlock4 = 0x04;
inline constexpr uint64_t FormData2 = 0x05;
inline constexpr uint64_t FormData4 = 0x06;
inline constexpr uint64_t FormData8 = 0x07;
inline constexpr uint64_t FormString = 0x08;
inline constexpr uint64_t FormBlock = 0x09;
inline constexpr uint64_t FormBlock1 = 0x0a;
inline constexpr uint64_t FormData1 = 0x0b;
inline constexpr uint64_t FormFlag = 0x0c;
inline constexpr uint64_t FormSdata = 0x0d;
inline constexpr uint64_t FormStrp = 0x0e;
inline constexpr uint64_t FormUdata = 0x0f;
// Counts from the start of the section, not of the unit; as wide as an address in version 2, as an
// offset later.
inline constexpr uint64_t FormRefAddr = 0x10;
inline constexpr uint64_t FormRef1 = 0x11;
inline constexpr uint64_t FormRef2 = 0x12;
inline constexpr uint64_t FormRef4 = 0x13;
inline constexpr uint64_t FormRef8 = 0x14;
inline constexpr uint64_t FormRefUdata = 0x15;
// The real form stands as a LEB128 number before the value in the entry, so the declaration alone
// cannot give the size.
inline constexpr uint64_t FormIndirect = 0x16;
inline constexpr uint64_t FormSecOffset = 0x17;
inline constexpr uint64_t FormExprloc = 0x18;
// Takes no bytes in the entry: the attribute being listed is the value.
inline constexpr uint64_t FormFlagPresent = 0x19;
// An index, not an offset: it is resolved through the table at the unit's AtStrOffsetsBase.
inline constexpr uint64_t FormStrx = 0x1a;
inline constexpr uint64_t FormAddrx = 0x1b;
inline constexpr uint64_t FormRefSup4 = 0x1c;
inline constexpr uint64_t FormStrpSup = 0x1d;
inline constexpr uint64_t FormData16 = 0x1e;
inline constexpr uint64_t FormLineStrp = 0x1f;
inline constexpr uint64_t FormRefSig8 = 0x20;
inline constexpr uint64_t FormImplicitConst = 0x21;
inline constexpr uint64_t FormLoclistx = 0x22;
inline constexpr uint64_t FormRnglistx = 0x23;
inline constexpr uint64_t FormRefSup8 = 0x24;
inline constexpr uint64_t FormStrx1 = 0x25;
inline constexpr uint64_t FormStrx2 = 0x26;
inline constexpr uint64_t FormStrx3 = 0x27;
inline constexpr uint64_t FormStrx4 = 0x28;
inline constexpr uint64_t FormAddrx1 = 0x29;
inline constexpr uint64_t FormAddrx2 = 0x2a;
inline constexpr uint64_t FormAddrx3 = 0x2b;
inline constexpr uint64_t FormAddrx4 = 0x2c;
// Vendor forms of the pre-standard split-unit and supplementary-file layouts.
inline constexpr uint64_t FormGnuAddrIndex = 0x1f01;
inline constexpr uint64_t FormGnuStrIndex = 0x1f02;
inline constexpr uint64_t FormGnuRefAlt = 0x1f20;
inline constexpr uint64_t FormGnuStrpAlt = 0x1f21;

// Unit types of version 5 unit headers.
inline constexpr uint8_t UtCompile = 1;
inline constexpr uint8_t UtType = 2;
inline constexpr uint8_t UtPartial = 3;
inline constexpr uint8_t UtSkeleton = 4;
inline constexpr uint8_t UtSplitCompile = 5;
inline constexpr uint8_t UtSplitType = 6;

// Range list entry kinds (.debug_rnglists).
inline constexpr uint8_t RleEnd = 0;
inline constexpr uint8_t RleBaseAddressx = 1;
inline constexpr uint8_t RleStartxEndx = 2;
inline constexpr uint8_t RleStartxLength = 3;
// Both numbers are offsets from the current base address, which starts as the unit's low address
// and is replaced by base address entries.
inline constexpr uint8_t RleOffsetPair = 4;
inline constexpr uint8_t RleBaseAddress = 5;
inline constexpr uint8_t RleStartEnd = 6;
inline constexpr uint8_t RleStartLength = 7;

// Line program opcodes.
inline constexpr uint8_t LnsCopy = 1;
inline constexpr uint8_t LnsAdvancePc = 2;
inline constexpr uint8_t LnsAdvanceLine = 3;
inline constexpr uint8_t LnsSetFile = 4;
inline constexpr uint8_t LnsNegateStmt = 6;
inline constexpr uint8_t LnsSetBasicBlock = 7;
inline constexpr uint8_t LnsConstAddPc = 8;
// Its operand is a plain two-byte number, not LEB128, and is not scaled by the minimum instruction
// length.
inline constexpr uint8_t LnsFixedAdvancePc = 9;
inline constexpr uint8_t LnsSetPrologueEnd = 10;
inline constexpr uint8_t LnsSetEpilogueBegin = 11;
// Extended opcodes follow a zero byte and a length, so the 1 here does not clash with LnsCopy.
inline constexpr uint8_t LneEndSequence = 1;
inline constexpr uint8_t LneSetAddress = 2;

// Content types of version 5 directory and file entry formats.
inline constexpr uint64_t LnctPath = 1;
inline constexpr uint64_t LnctDirectoryIndex = 2;

}  // namespace dw
