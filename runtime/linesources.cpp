#include "runtime/linesources.h"

#include "lineinfo/debugfile/altlink.h"
#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/debugfile/debuglink.h"
#include "lineinfo/debugfile/knownsources.h"
#include "runtime/lineinfounit.h"
#include "textio/boundedstring.h"
#include "textio/os.h"

static MappedFile Image;
static MappedFile DebugFile;
// The file the information's shared entries were moved to and its image:
// mapped at each opening and closed with the others. What the search for
// it found is kept while the information is in the same files, and so are
// its decoded compressed sections while it is the same file.
static MappedFile AltFile;
static DebugImage AltImage;
static MappedMemory AltUnpacked;
static bool AltUnpackedWhole;  // AltUnpacked holds every section of the known file decoded
static AltRefusal AltWhy = AltRefusal::NoLink;
static KnownSources Known;
static KnownAltFile KnownAlt;
// The compressed sections of the information, decoded: kept with what an
// opening learned for the later lookups of the process, while the files are
// the same (a report decodes them once, however many lines it has);
// released when an opening finds other files, at finalization, or with the
// process.
static MappedMemory Unpacked;
static bool UnpackedWhole;  // every section in it decoded to its end

static void ForgetUnpacked()
{
    do_unmapmemory(Unpacked);
    UnpackedWhole = false;
}

// Leaves the shared file to be searched for again, and decoded again.
static void ForgetAltFile()
{
    KnownAlt.searched = false;
    do_unmapmemory(AltUnpacked);
    AltUnpackedWhole = false;
}

const void* DecodedSectionsAt()
{
    return Unpacked.data;
}

FileIdentity SourceIdentity(const MappedFile& m)
{
    return FileIdentity{m.device, m.inode, m.size, m.mtime, m.ctime};
}

bool MapProgramFile(MappedFile& m)
{
    return do_mapfile(LineInfoTestSeams.file, m);
}

void CloseLineSources()
{
    do_unmapfile(Image);
    do_unmapfile(DebugFile);
    do_unmapfile(AltFile);
}

AltRefusal AltFileRefusal()
{
    return AltWhy;
}

// The program's path, zero-ended, and the length of its directory with the
// final separator.
static bool ProgramPath(char* path, size_t size, size_t& dirlen)
{
    if (const char* file = LineInfoTestSeams.file) {
        TextBuilder b{path, size, 0, true, false};
        PutString(b, file);
    } else if (!do_selfpath(path, size)) {
        return false;
    }
    dirlen = 0;
    for (size_t i = 0; path[i] != 0; i++)
        if (path[i] == '/' || path[i] == '\\')
            dirlen = i + 1;
    return true;
}

// A stripped program's debug file: the first place that holds the right one.
static bool FindDebugFile(const DebugImage& exe, DebugImage& d)
{
    char self[DebugPathSize];
    size_t dirlen = 0;
    if (!ProgramPath(self, sizeof self, dirlen))
        return false;
    const char* link = nullptr;
    size_t linklen = 0;
    uint32_t crc = 0;
    if (!DebugLinkTarget(exe, link, linklen, crc))
        linklen = 0;
    DebugPlaces places;
    DebugFilePlaces(self, dirlen, exe.buildId, link, linklen, LineInfoTestSeams.debugRoot, places);
    for (int i = 0; i < places.count; i++) {
        const DebugPlace& p = places.place[i];
        if (!do_mapfile(p.path, DebugFile))
            continue;
        if (CheckDebugFile(DebugFile.data, DebugFile.size, exe, p.byBuildId, crc, d)) {
            RememberSources(Known, SourceIdentity(Image), exe.anchor, d, DebugFile.data, p.path,
                            SourceIdentity(DebugFile));
            return true;
        }
        do_unmapfile(DebugFile);
    }
    return false;
}

// A file named by a test is read as if loaded at its link-time addresses.
uint64_t SourceLoadBias(uint64_t anchor)
{
    return LineInfoTestSeams.file != nullptr ? 0 : do_moduleanchor() - anchor;
}

// The sources as an earlier opening found them, when the program (and the
// debug file) are still the same files.
static bool OpenAsKnown(DebugImage& d, uint64_t& bias)
{
    if (!Known.known || !SameIdentity(SourceIdentity(Image), Known.exe))
        return false;
    const MappedFile* holder = &Image;
    if (Known.separate) {
        if (!do_mapfile(Known.debugPath, DebugFile) || !SameIdentity(SourceIdentity(DebugFile), Known.debug)) {
            do_unmapfile(DebugFile);
            return false;
        }
        holder = &DebugFile;
    }
    d = ImageAt(Known.layout, holder->data);
    bias = SourceLoadBias(Known.exeAnchor);
    return true;
}

// The directory of the file holding the information, with its final
// separator: dirlen bytes of path.
static bool HolderDirectory(char* path, size_t size, size_t& dirlen)
{
    if (!Known.separate)
        return ProgramPath(path, size, dirlen);
    TextBuilder b{path, size, 0, true, false};
    PutString(b, Known.debugPath);
    dirlen = 0;
    for (size_t i = 0; path[i] != 0; i++)
        if (path[i] == '/' || path[i] == '\\')
            dirlen = i + 1;
    return true;
}

// The file the information names for its shared entries, checked by its
// build ID: the first place that holds it.
static AltRefusal FindAltFile(const DebugImage& d)
{
    AltLink link{};
    if (AltRefusal why = ReadAltLink(d, link); why != AltRefusal::None)
        return why;
    char holder[DebugPathSize];
    size_t dirlen = 0;
    if (!HolderDirectory(holder, sizeof holder, dirlen))
        dirlen = 0;
    DebugPlaces places;
    AltFilePlaces(holder, dirlen, link, LineInfoTestSeams.debugRoot, places);
    AltRefusal why = AltRefusal::NotFound;
    for (int i = 0; i < places.count; i++) {
        if (!do_mapfile(places.place[i].path, AltFile))
            continue;
        AltImage = DebugImage{};
        why = CheckAltFile(AltFile.data, AltFile.size, link, AltImage);
        if (why == AltRefusal::None) {
            RememberAltFile(KnownAlt, why, places.place[i].path, SourceIdentity(AltFile), AltImage,
                            AltFile.data);
            return why;
        }
        do_unmapfile(AltFile);
    }
    return why;
}

// The shared file as the last search found it, while it is the same file:
// mapped again, its image read from where its sections were. A refusal
// holds as it was. False when there was no search, or the file found is
// gone or changed.
static bool OpenAltAsKnown()
{
    if (!KnownAlt.searched)
        return false;
    if (KnownAlt.why != AltRefusal::None)
        return true;
    if (!do_mapfile(KnownAlt.path, AltFile) || !SameIdentity(SourceIdentity(AltFile), KnownAlt.identity)) {
        do_unmapfile(AltFile);
        return false;
    }
    AltImage = ImageAt(KnownAlt.layout, AltFile.data);
    return true;
}

// Puts the shared file's image beside d when d names one that is found.
static void AttachAltFile(DebugImage& d)
{
    d.alt = nullptr;
    do_unmapfile(AltFile);
    if (!OpenAltAsKnown()) {
        ForgetAltFile();
        AltWhy = FindAltFile(d);
        if (AltWhy != AltRefusal::None)
            RememberAltFile(KnownAlt, AltWhy, nullptr, FileIdentity{}, DebugImage{}, nullptr);
    }
    AltWhy = KnownAlt.why;
    if (AltWhy == AltRefusal::None)
        d.alt = &AltImage;
}

// Puts the shared file's compressed sections in place, decoding them
// unless an earlier lookup of the same file did; without them its image is
// left aside, and so it stays while the file is the same.
static void UnpackAltFile(DebugImage& d)
{
    if (d.alt == nullptr)
        return;
    size_t size = 0;
    bool ok = UnpackedSize(AltImage, size);
    if (ok && size != 0 && AltUnpackedWhole) {
        ok = PlaceUnpacked(AltImage, AltUnpacked.data, AltUnpacked.size);
    } else if (ok && size != 0) {
        do_unmapmemory(AltUnpacked);
        ok = do_mapmemory(size, AltUnpacked) && UnpackSections(AltImage, AltUnpacked.data, AltUnpacked.size);
        AltUnpackedWhole = ok;
    }
    if (!ok) {
        ForgetAltFile();
        RememberAltFile(KnownAlt, AltRefusal::Undecodable, nullptr, FileIdentity{}, DebugImage{}, nullptr);
        AltWhy = AltRefusal::Undecodable;
        d.alt = nullptr;
    }
}

static Opening OpenInformation(DebugImage& d, uint64_t& bias);

Opening OpenLineSources(DebugImage& d, uint64_t& bias)
{
    Opening opening = OpenInformation(d, bias);
    if (opening == Opening::Open)
        AttachAltFile(d);
    return opening;
}

static Opening OpenInformation(DebugImage& d, uint64_t& bias)
{
    if (!MapProgramFile(Image))
        return Opening::NotNow;
    if (OpenAsKnown(d, bias))
        return Opening::Open;
    Known.known = false;
    ForgetUnpacked();
    ForgetAltFile();
    DebugImage exe{};
    if (!ReadAnyImage(Image.data, Image.size, exe))
        return Opening::Never;
    bias = SourceLoadBias(exe.anchor);
    if (HasLineInfo(exe)) {
        d = exe;
        RememberSources(Known, SourceIdentity(Image), exe.anchor, d, Image.data, nullptr, FileIdentity{});
        return Opening::Open;
    }
    return FindDebugFile(exe, d) ? Opening::Open : Opening::Never;
}

bool UnpackLineSources(DebugImage& d)
{
    UnpackAltFile(d);
    size_t size = 0;
    if (!UnpackedSize(d, size))
        return false;
    if (size == 0)
        return true;
    if (UnpackedWhole)
        return PlaceUnpacked(d, Unpacked.data, Unpacked.size);
    ForgetUnpacked();
    if (!do_mapmemory(size, Unpacked) || !UnpackSections(d, Unpacked.data, Unpacked.size))
        return false;
    UnpackedWhole = true;
    return true;
}

void ReleaseLineSources()
{
    CloseLineSources();
    ForgetUnpacked();
    ForgetAltFile();
}
