#pragma once
#include <cstdint>

// The text channel record: an OS handle, a 256-byte buffer with its cursors
// and four routine slots. Whether the buffer is read or written shows in Mode.
struct TextRec;
using TextFunc = void (*)(TextRec& t);

struct TextRec {
    int64_t Handle;
    int32_t Mode;
    uint64_t BufferSize;
    uint64_t BufferPos;
    uint64_t BufferEnd;
    uint8_t* BufferData;
    TextFunc OpenSlot;
    TextFunc TransferSlot;
    TextFunc FlushSlot;
    TextFunc CloseSlot;
    uint8_t UserData[32];
    char Name[256];
    char LineBreak[4];  // length byte, then up to 3 bytes
    uint8_t Buffer[256];
};

inline constexpr int32_t ModeClosed = 0xD7B0;
inline constexpr int32_t ModeInput = 0xD7B1;
inline constexpr int32_t ModeOutput = 0xD7B2;

inline constexpr int64_t UnusedHandle = -1;
inline constexpr uint64_t TextBufferSize = 256;

inline constexpr bool CtrlZMarksEOF = true;
inline constexpr int DefaultTextLineBreakStyle = 1;  // 0 LF, 1 CR LF, 2 CR
inline constexpr int FileMode = 2;                   // others may read, not write or delete

// The three standard handles, captured at start-up; UnusedHandle for one the
// process was started without.
extern int64_t StdInputHandle;
extern int64_t StdOutputHandle;
extern int64_t StdErrorHandle;
