#include "lineinfo/dwarf/linefiles.h"
#include "lineinfo/dwarf/cuttext.h"
#include "lineinfo/dwarf/dwarfcodes.h"
#include "lineinfo/dwarf/formvalues.h"
#include "lineinfo/dwarf/lineheader.h"

using namespace dw;

namespace {

struct Text {
    const char* s;
    size_t n;
};

// Before version 5: entry `index` (1-based) of the list of texts at the
// cursor, which an empty text ends; for the file list the three numbers
// after each name are read too.
bool OldEntry(ByteReader& r, uint64_t index, bool files, Text& name, uint64_t& dir)
{
    for (uint64_t i = 1; !AtEnd(r); ++i) {
        name.s = ReadCString(r, name.n);
        if (r.bad || name.n == 0)
            return false;
        if (files) {
            dir = ReadUleb(r);
            ReadUleb(r);
            ReadUleb(r);
        }
        if (i == index)
            return !r.bad;
    }
    return false;
}

bool OldFile(ByteSpan line, const LineHeader& h, uint64_t index, Text& name, Text& dir, uint64_t& dirIndex)
{
    ByteReader r = MakeReader(line.data, static_cast<size_t>(h.program));
    SeekTo(r, h.dirs);
    Text skip{};
    uint64_t unused = 0;
    while (!AtEnd(r)) {  // step over the directory list to the file list
        skip.s = ReadCString(r, skip.n);
        if (skip.n == 0)
            break;
    }
    if (index == 0 || !OldEntry(r, index, true, name, dirIndex))
        return false;
    if (dirIndex == 0)
        return true;
    ByteReader d = MakeReader(line.data, static_cast<size_t>(h.program));
    SeekTo(d, h.dirs);
    return OldEntry(d, dirIndex, false, dir, unused);
}

// Version 5: entry `index` (0-based) of the list at the reader with the
// given format; yields its path and directory index.
bool NewEntry(const Unit& strings, ByteReader& r, const LineHeader& h, uint64_t format, uint8_t formatCount,
              uint64_t index, Text& path, uint64_t& dir)
{
    for (uint64_t i = 0; !r.bad; ++i) {
        size_t start = r.pos;
        bool wanted = i == index;
        ByteReader f = MakeReader(r.data, r.size);
        SeekTo(f, format);
        for (unsigned k = 0; k < formatCount; ++k) {
            uint64_t type = ReadUleb(f);
            uint64_t form = ReadUleb(f);
            AttrValue v{};
            if (f.bad || !ReadForm(r, form, 0, h.shape, v))
                return false;
            if (wanted && type == LnctPath)
                path.s = FormText(strings, v, path.n);
            if (wanted && type == LnctDirectoryIndex)
                dir = v.u;
        }
        if (wanted)
            return !r.bad && path.s != nullptr;
        // Entries that take no bytes are all alike: go straight to the wanted one.
        if (r.pos == start)
            i = index - 1;
    }
    return false;
}

bool NewFile(const Unit& strings, const LineHeader& h, uint64_t index, Text& name, Text& dir,
             uint64_t& dirIndex)
{
    ByteSpan line = strings.image->line;
    if (index >= h.fileCount || h.end > line.size)
        return false;
    ByteReader r = MakeReader(line.data, static_cast<size_t>(h.end));
    SeekTo(r, h.files);
    if (!NewEntry(strings, r, h, h.fileFormat, h.fileFormatCount, index, name, dirIndex))
        return false;
    if (dirIndex == 0 || dirIndex >= h.dirCount)
        return true;  // name alone
    ByteReader d = MakeReader(line.data, static_cast<size_t>(h.end));
    SeekTo(d, h.dirs);
    uint64_t unused = 0;
    return NewEntry(strings, d, h, h.dirFormat, h.dirFormatCount, dirIndex, dir, unused);
}

bool IsAbsolute(const Text& t)
{
    if (t.n >= 1 && (t.s[0] == '/' || t.s[0] == '\\'))
        return true;
    return t.n >= 3 && t.s[1] == ':' && (t.s[2] == '/' || t.s[2] == '\\');
}

}  // namespace

// The source name joins the file's directory and its name, except that the
// name stands alone when
//  - it is absolute;
//  - its directory is number 0, the compilation directory: compilers record
//    the build directory there (with the source root mapped away by
//    -ffile-prefix-map it reads e.g. "build"), and names relative to it are
//    already relative to the source root, e.g. clang's DWARF 5 file 0
//    "solver/main.cpp";
//  - the directory text is empty or ".", which prefix mapping can leave.
// So g++ (directory 1 "solver", file "main.cpp") and clang++ (directory 0
// "build", file "solver/main.cpp") both give "solver/main.cpp".
bool FileName(const Unit& strings, const LineHeader& h, uint64_t index, BoundedString& out)
{
    Text name{nullptr, 0}, dir{nullptr, 0};
    uint64_t dirIndex = 0;
    ClearText(out);
    bool ok = h.shape.version >= 5 ? NewFile(strings, h, index, name, dir, dirIndex)
                                   : OldFile(strings.image->line, h, index, name, dir, dirIndex);
    if (!ok || name.s == nullptr)
        return false;
    bool join =
        dirIndex != 0 && !IsAbsolute(name) && dir.s != nullptr && dir.n > 0 && !(dir.n == 1 && dir.s[0] == '.');
    if (join) {
        PutText(out, dir.s, dir.n);
        if (dir.s[dir.n - 1] != '/')
            PutText(out, "/", 1);
    }
    PutText(out, name.s, name.n);
    return true;
}
