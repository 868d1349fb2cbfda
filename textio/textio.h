#pragma once
#include <cstdint>

#include "textio/boundedstring.h"
#include "textio/textrec.h"

// Channel operations. None of them reports a failure itself: a failure is
// stored in InOutRes, and while InOutRes is nonzero most of them do nothing.

void Assign(TextRec& t, const char* name);
void Reset(TextRec& t);
void Rewrite(TextRec& t);
void OpenText(TextRec& t, int32_t mode);
void Close(TextRec& t);
void Flush(TextRec& t);
void OpenStdIO(TextRec& t, int32_t mode, int64_t h);

// Read statement: one or more ReadSigned, then ReadEnd.
int64_t ReadSigned(TextRec& t);
void ReadEnd(TextRec& t);

// Write statement: one or more WriteUnsigned/WriteString, then WriteEnd or WriteLineEnd.
void WriteUnsigned(TextRec& t, int32_t width, uint64_t value);
void WriteString(TextRec& t, int32_t width, const BoundedString& s);
void WriteEnd(TextRec& t);
void WriteLineEnd(TextRec& t);

// Slot routines for channels over OS handles.
void FileOpenFunc(TextRec& t);
void FileReadFunc(TextRec& t);
void FileWriteFunc(TextRec& t);
void FileCloseFunc(TextRec& t);

// Integer syntax. Positions count from 1; ParseSigned's position is 0 on
// success, else the position of the offending character.
struct InitResult {
    int position;
    bool negative;
    uint32_t base;
};
InitResult InitVal(const BoundedString& s);
int64_t ParseSigned(const BoundedString& s, int& position);

// Writing helpers.
void WriteBuffer(TextRec& t, const char* bytes, uint64_t n);
void WriteBlanks(TextRec& t, uint64_t n);

// Maps a home-platform OS error number to an I/O result and stores it in InOutRes.
void Errno2InOutRes(uint32_t oserror);
uint16_t OSErrorToInOutRes(uint32_t oserror);
