#include "runtime/lineinfounit.h"

#include "lineinfo/lineinfo.h"
#include "runtime/runerror.h"
#include "textio/os.h"

const char* LineInfoFile = nullptr;
void (*LineInfoProbe)(void* address) = nullptr;
void* LineInfoFaultAddr = nullptr;

// Once set, every later lookup fails at once.
static bool LineInfoUnusable = false;
// The lookup's open sources: the executable and, through its debug link, a
// separate debug file. A completed lookup closes both; one that marks the
// information unusable or is interrupted leaves them to the finalization or
// to the end of the process.
static MappedFile Image;
static MappedFile DebugFile;

// What an opening learned, kept for the later lines of the process: which
// file held the line information (the executable itself, or the debug file
// whose checksum matched its link), each known by its identity, and where
// the sections lie in it. A later opening that finds the same files reads
// no headers and computes no checksum again.
struct FileIdentity {
    uint64_t device, inode, size, mtime;
};

static struct {
    bool known;
    FileIdentity exe;
    bool separate;  // the information is in a debug file
    FileIdentity debug;
    char debugpath[1024];
    ImageLayout layout;  // of the file holding the information
    uint64_t exeanchor;
} Known;

static uint32_t Checksums = 0;

uint32_t DebugFileChecksums()
{
    return Checksums;
}

static FileIdentity IdentityOf(const MappedFile& m)
{
    return FileIdentity{m.device, m.inode, m.size, m.mtime};
}

static bool SameFile(const MappedFile& m, const FileIdentity& id)
{
    FileIdentity f = IdentityOf(m);
    return f.device == id.device && f.inode == id.inode && f.size == id.size && f.mtime == id.mtime;
}

static void CloseSources()
{
    do_unmapfile(Image);
    do_unmapfile(DebugFile);
}

// The directory of the executable, with its final "/", zero-ended.
static bool ImageDirectory(char* path, size_t cap, size_t& dirlen)
{
    if (LineInfoFile != nullptr) {
        size_t n = 0;
        while (LineInfoFile[n] != 0 && n + 1 < cap) {
            path[n] = LineInfoFile[n];
            n++;
        }
        path[n] = 0;
    } else if (!do_selfpath(path, cap)) {
        return false;
    }
    dirlen = 0;
    for (size_t i = 0; path[i] != 0; i++)
        if (path[i] == '/' || path[i] == '\\')
            dirlen = i + 1;
    return true;
}

static bool ReadImage(const MappedFile& m, DebugImage& d)
{
    return ElfDebugImage(m.data, m.size, d) || PeDebugImage(m.data, m.size, d);
}

// Tries one candidate debug file: its CRC must match the link's.
static bool TryDebugFile(const char* path, uint32_t crc, DebugImage& d)
{
    if (!do_mapfile(path, DebugFile))
        return false;
    DebugImage candidate{};
    Checksums++;
    if (DebugLinkCrc(DebugFile.data, DebugFile.size) == crc && ReadImage(DebugFile, candidate) &&
        HasLineInfo(candidate)) {
        d = candidate;
        Known.separate = true;
        Known.debug = IdentityOf(DebugFile);
        size_t n = 0;
        for (; path[n] != 0 && n + 1 < sizeof Known.debugpath; n++)
            Known.debugpath[n] = path[n];
        Known.debugpath[n] = 0;
        return true;
    }
    do_unmapfile(DebugFile);
    return false;
}

// A stripped executable names its debug file; it is looked for beside the
// executable and in a ".debug" folder there.
static bool FollowDebugLink(const DebugImage& exe, DebugImage& d)
{
    const char* name;
    size_t namelen;
    uint32_t crc;
    char path[1024];
    size_t dirlen;
    if (!DebugLinkTarget(exe, name, namelen, crc) || !ImageDirectory(path, sizeof path, dirlen))
        return false;
    static const char* const folders[] = {"", ".debug/"};
    for (const char* folder : folders) {
        size_t n = dirlen;
        for (size_t i = 0; folder[i] != 0 && n + 1 < sizeof path; i++)
            path[n++] = folder[i];
        if (n + namelen + 1 > sizeof path)
            return false;
        for (size_t i = 0; i < namelen; i++)
            path[n++] = name[i];
        path[n] = 0;
        if (TryDebugFile(path, crc, d))
            return true;
    }
    return false;
}

// A file named by a test is read as if loaded at its link-time addresses.
static uint64_t LoadBias(uint64_t anchor)
{
    return LineInfoFile != nullptr ? 0 : do_moduleanchor() - anchor;
}

// The sources as an earlier opening found them, when the executable (and
// the debug file) are still the same files.
static bool OpenAsKnown(DebugImage& d, uint64_t& bias)
{
    if (!Known.known || !SameFile(Image, Known.exe))
        return false;
    const MappedFile* holder = &Image;
    if (Known.separate) {
        if (!do_mapfile(Known.debugpath, DebugFile) || !SameFile(DebugFile, Known.debug)) {
            do_unmapfile(DebugFile);
            return false;
        }
        holder = &DebugFile;
    }
    d = ImageAt(Known.layout, holder->data);
    bias = LoadBias(Known.exeanchor);
    return true;
}

// Opens the sources. False when they cannot be opened now; marks the
// information unusable when they open but hold no line information.
static bool OpenLineInfo(DebugImage& d, uint64_t& bias)
{
    if (!do_mapfile(LineInfoFile, Image))
        return false;
    if (OpenAsKnown(d, bias))
        return true;
    Known.known = false;
    Known.separate = false;
    DebugImage exe{};
    if (!ReadImage(Image, exe)) {
        LineInfoUnusable = true;
        return false;
    }
    bias = LoadBias(exe.anchor);
    if (HasLineInfo(exe)) {
        d = exe;
    } else if (!FollowDebugLink(exe, d)) {
        LineInfoUnusable = true;
        return false;
    }
    Known.exe = IdentityOf(Image);
    Known.exeanchor = exe.anchor;
    Known.layout = LayoutOf(d, Known.separate ? DebugFile.data : Image.data);
    Known.known = true;
    return true;
}

// exact: address is an instruction (a fault's), not a return address.
static bool LineInfoAt(void* address, bool exact, BoundedString& routine, BoundedString& source,
                       int32_t& line)
{
    routine.len = 0;
    source.len = 0;
    line = 0;
    if (LineInfoUnusable)
        return false;
    DebugImage d{};
    uint64_t bias = 0;
    if (!OpenLineInfo(d, bias))
        return false;
    if (LineInfoProbe != nullptr)
        LineInfoProbe(address);
    LineAnswer answer{};
    uint64_t at = reinterpret_cast<uintptr_t>(address) - bias;
    if (!(exact ? LookupCode(d, at, answer) : LookupLine(d, at, answer))) {
        LineInfoUnusable = true;
        return false;
    }
    routine = answer.routine;
    source = answer.source;
    line = answer.line;
    CloseSources();
    return true;
}

bool GetLineInfo(void* address, BoundedString& routine, BoundedString& source, int32_t& line)
{
    return LineInfoAt(address, false, routine, source, line);
}

BoundedString FormatLine(void* address, const BoundedString& routine, const BoundedString& source, int32_t line)
{
    BoundedString text = SysBackTraceStr(address);
    if (routine.len != 0) {
        Append(text, "  ");
        Append(text, routine.text, routine.len);
    }
    if (source.len != 0) {
        if (routine.len != 0)
            Append(text, ", ");
        if (line != 0) {
            Append(text, " line ");
            AppendUnsigned(text, static_cast<uint32_t>(line));
        }
        Append(text, " of ");
        Append(text, source.text, source.len);
    }
    return text;
}

// While the lookup runs the slot holds the plain formatter, so a report
// line made meanwhile (by a run-time error inside the lookup) cannot come
// back here. After a failed lookup the slot stays plain for good.
BoundedString StabBackTraceStr(void* address)
{
    BackTraceFunc saved = BackTraceStrFunc;
    BackTraceStrFunc = SysBackTraceStr;
    bool exact = address != nullptr && address == LineInfoFaultAddr;
    LineInfoFaultAddr = nullptr;
    BoundedString routine, source;
    int32_t line;
    bool ok = LineInfoAt(address, exact, routine, source, line);
    BoundedString text = FormatLine(address, routine, source, line);
    if (ok)
        BackTraceStrFunc = saved;
    return text;
}

void LineInfoInit()
{
    BackTraceStrFunc = StabBackTraceStr;
}

void LineInfoFinal()
{
    CloseSources();
}
