#include "runtime/lineinfounit.h"

#include "lineinfo/lineinfo.h"
#include "runtime/runerror.h"
#include "textio/os.h"

const char* LineInfoFile = nullptr;
void (*LineInfoProbe)(void* address) = nullptr;
void* LineInfoFaultAddr = nullptr;
const char* LineInfoDebugRoot = "";

// Once set, every later lookup fails at once.
static bool LineInfoUnusable = false;
// The lookup's open sources: the executable and, through its debug link, a
// separate debug file. A completed lookup closes both; one that marks the
// information unusable or is interrupted leaves them to the finalization or
// to the end of the process.
static MappedFile Image;
static MappedFile DebugFile;
// The compressed sections of the information, decoded: kept with what the
// opening learned for the later lookups of the process, while the files are
// the same; released when an opening finds other files, at finalization, or
// with the process.
static MappedMemory Unpacked;
static bool UnpackedWhole;  // every section in it decoded to its end
static uint32_t Decodings = 0;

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

static void ForgetUnpacked()
{
    do_unmapmemory(Unpacked);
    UnpackedWhole = false;
}

uint32_t DebugImageDecodings()
{
    return Decodings;
}

const void* DecodedSectionsAt()
{
    return Unpacked.data;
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

// A path being put together, cut short (and then unusable) at its capacity.
struct PathText {
    char text[1024];
    size_t len;
    bool ok;
};

static void Add(PathText& p, const char* s, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (p.len + 1 >= sizeof p.text) {
            p.ok = false;
            return;
        }
        p.text[p.len++] = s[i];
    }
    p.text[p.len] = 0;
}

static void Add(PathText& p, const char* s)
{
    size_t n = 0;
    while (s[n] != 0)
        n++;
    Add(p, s, n);
}

// What makes a candidate debug file the right one: the executable's build
// ID in its own note, or the checksum its debug link names.
struct DebugCheck {
    const DebugImage* exe;
    bool bybuildid;
    uint32_t crc;
};

// Tries one candidate debug file; it must pass the check and hold line
// information.
static bool TryDebugFile(const PathText& path, const DebugCheck& check, DebugImage& d)
{
    if (!path.ok || !do_mapfile(path.text, DebugFile))
        return false;
    DebugImage candidate{};
    bool read = ReadImage(DebugFile, candidate);
    bool right;
    if (check.bybuildid) {
        right = read && SameBuildId(candidate, *check.exe);
    } else {
        Checksums++;
        right = DebugLinkCrc(DebugFile.data, DebugFile.size) == check.crc && read;
    }
    if (!right || !HasLineInfo(candidate)) {
        do_unmapfile(DebugFile);
        return false;
    }
    d = candidate;
    Known.separate = true;
    Known.debug = IdentityOf(DebugFile);
    static_assert(sizeof Known.debugpath == sizeof path.text);
    for (size_t i = 0; i <= path.len; i++)
        Known.debugpath[i] = path.text[i];
    return true;
}

static PathText StartPath(const char* s, size_t n)
{
    PathText p{};
    p.ok = true;
    Add(p, s, n);
    return p;
}

static PathText StartPath(const char* s)
{
    PathText p = StartPath(s, 0);
    Add(p, s);
    return p;
}

// "NN/REST.debug" from the build ID's bytes in lower-case hex.
static void AddBuildIdName(PathText& p, const ByteSpan& id)
{
    for (size_t i = 0; i < id.size; i++) {
        char hex[2] = {"0123456789abcdef"[id.data[i] >> 4], "0123456789abcdef"[id.data[i] & 15]};
        Add(p, hex, 2);
        if (i == 0)
            Add(p, "/");
    }
    Add(p, ".debug");
}

// By build ID: <directory>/../lib/debug/.build-id/NN/REST.debug, then the
// same under /usr/lib/debug; accepted when the file's own build ID matches.
static bool ByBuildId(const DebugImage& exe, const char* dir, size_t dirlen, DebugImage& d)
{
    if (exe.build_id.size < 2)
        return false;
    PathText local = StartPath(dir, dirlen);
    Add(local, "../lib/debug/.build-id/");
    PathText system = StartPath(LineInfoDebugRoot);
    Add(system, "/usr/lib/debug/.build-id/");
    DebugCheck check{&exe, true, 0};
    PathText* const places[] = {&local, &system};
    for (PathText* p : places) {
        AddBuildIdName(*p, exe.build_id);
        if (TryDebugFile(*p, check, d))
            return true;
    }
    return false;
}

// By the name in the debug link: beside the executable, in .debug/ there,
// then under /usr/lib/debug/<directory>/; accepted when the link's checksum
// matches.
static bool ByDebugLink(const DebugImage& exe, const char* dir, size_t dirlen, DebugImage& d)
{
    const char* name;
    size_t namelen;
    DebugCheck check{&exe, false, 0};
    if (!DebugLinkTarget(exe, name, namelen, check.crc))
        return false;
    PathText beside = StartPath(dir, dirlen);
    PathText folder = StartPath(dir, dirlen);
    Add(folder, ".debug/");
    PathText system = StartPath(LineInfoDebugRoot);
    Add(system, "/usr/lib/debug");
    Add(system, dir, dirlen);
    system.ok = system.ok && dir[0] == '/';  // only an absolute directory has a place there
    PathText* const places[] = {&beside, &folder, &system};
    for (PathText* p : places) {
        Add(*p, name, namelen);
        if (TryDebugFile(*p, check, d))
            return true;
    }
    return false;
}

// A stripped executable's debug file: by build ID first, then by debug link.
static bool FindDebugFile(const DebugImage& exe, DebugImage& d)
{
    char self[1024];
    size_t dirlen = 0;
    if (!ImageDirectory(self, sizeof self, dirlen))
        return false;
    return ByBuildId(exe, self, dirlen, d) || ByDebugLink(exe, self, dirlen, d);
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
    ForgetUnpacked();
    DebugImage exe{};
    if (!ReadImage(Image, exe)) {
        LineInfoUnusable = true;
        return false;
    }
    bias = LoadBias(exe.anchor);
    if (HasLineInfo(exe)) {
        d = exe;
    } else if (!FindDebugFile(exe, d)) {
        LineInfoUnusable = true;
        return false;
    }
    Known.exe = IdentityOf(Image);
    Known.exeanchor = exe.anchor;
    Known.layout = LayoutOf(d, Known.separate ? DebugFile.data : Image.data);
    Known.known = true;
    return true;
}

// The compressed sections of d, if any, decoded into memory of their own,
// or as an earlier lookup of the same files decoded them.
static bool Unpack(DebugImage& d)
{
    size_t size = 0;
    if (!UnpackedSize(d, size))
        return false;
    if (size == 0)
        return true;
    if (UnpackedWhole)
        return PlaceUnpacked(d, Unpacked.data, Unpacked.size);
    ForgetUnpacked();
    Decodings++;
    if (!do_mapmemory(size, Unpacked) || !UnpackSections(d, Unpacked.data, Unpacked.size))
        return false;
    UnpackedWhole = true;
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
    if (!Unpack(d)) {
        LineInfoUnusable = true;
        return false;
    }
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
    ForgetUnpacked();
}
