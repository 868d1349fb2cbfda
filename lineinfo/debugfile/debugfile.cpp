/*
 * Builds the candidate paths of a program's separate debug file and of the shared file it may
 * name, then decides whether the debug file found is the right one. Each path is assembled in the
 * next free slot of the caller's array, and Keep claims that slot only if the path fitted.
 * CheckDebugFile goes from reading the headers to comparing build IDs, and reaches the checksum
 * over the whole file last.
 */
#include "lineinfo/debugfile/debugfile.h"
#include "lineinfo/workcounts.h"

#include "lineinfo/debugfile/altlink.h"
#include "lineinfo/debugfile/debuglink.h"
#include "textio/boundedstring.h"

// Counts whole-file checksum passes for the life of the process; nothing resets it.
static uint32_t Checksums = 0;

// A place's path being put together; unusable once cut.
static TextBuilder StartPath(DebugPlace& p, const char* s, size_t n)
{
    TextBuilder b{p.path, sizeof p.path, 0, true, false};
    Put(b, s, n);
    return b;
}

static void Keep(DebugPlaces& out, const TextBuilder& b, bool byBuildId)
{
    // The count stays as it was, so the next StartPath reuses the slot and writes over the cut
    // path.
    if (b.cut)
        return;
    out.place[out.count].byBuildId = byBuildId;
    out.count++;
}

// "NN/REST.debug" from the build ID's bytes in lower-case hex.
static void PutBuildIdName(TextBuilder& b, ByteSpan id)
{
    const char* digits = "0123456789abcdef";
    // Bytes ab cd ef become ab/cdef.debug: the slash follows only the first byte.
    for (size_t i = 0; i < id.size; i++) {
        char hex[2] = {digits[id.data[i] >> 4], digits[id.data[i] & 15]};
        Put(b, hex, 2);
        if (i == 0)
            Put(b, "/", 1);
    }
    PutString(b, ".debug");
}

void DebugFilePlaces(const char* dir, size_t dirlen, ByteSpan buildId, const char* link, size_t linklen,
                     const char* root, DebugPlaces& out)
{
    out.count = 0;
    // The first byte names the folder and the rest the file, so a one-byte ID would leave no file
    // name.
    if (buildId.size >= 2) {
        TextBuilder local = StartPath(out.place[out.count], dir, dirlen);
        PutString(local, "../lib/debug/.build-id/");
        PutBuildIdName(local, buildId);
        Keep(out, local, true);
        TextBuilder system = StartPath(out.place[out.count], nullptr, 0);
        PutString(system, root);
        PutString(system, "/usr/lib/debug/.build-id/");
        PutBuildIdName(system, buildId);
        Keep(out, system, true);
    }
    if (linklen == 0)
        return;
    // With two places by build ID before them, these three fill all DebugPlacesMax slots; another
    // place needs a larger array.
    TextBuilder beside = StartPath(out.place[out.count], dir, dirlen);
    Put(beside, link, linklen);
    Keep(out, beside, false);
    TextBuilder folder = StartPath(out.place[out.count], dir, dirlen);
    PutString(folder, ".debug/");
    Put(folder, link, linklen);
    Keep(out, folder, false);
    if (dirlen == 0 || dir[0] != '/')  // only an absolute directory has a place there
        return;
    // dir brings its own leading slash: /usr/bin/ and app.debug give
    // /usr/lib/debug/usr/bin/app.debug after root.
    TextBuilder system = StartPath(out.place[out.count], nullptr, 0);
    PutString(system, root);
    PutString(system, "/usr/lib/debug");
    Put(system, dir, dirlen);
    Put(system, link, linklen);
    Keep(out, system, false);
}

void AltFilePlaces(const char* dir, size_t dirlen, const AltLink& link, const char* root, DebugPlaces& out)
{
    out.count = 0;
    if (link.pathlen != 0) {
        bool absolute = link.path[0] == '/';
        // An absolute path starts from nothing; a relative one follows dir.
        TextBuilder named = StartPath(out.place[out.count], absolute ? nullptr : dir, absolute ? 0 : dirlen);
        Put(named, link.path, link.pathlen);
        Keep(out, named, true);
    }
    if (link.buildId.size >= 2) {
        TextBuilder system = StartPath(out.place[out.count], nullptr, 0);
        PutString(system, root);
        PutString(system, "/usr/lib/debug/.build-id/");
        PutBuildIdName(system, link.buildId);
        Keep(out, system, true);
    }
}

bool ReadAnyImage(const uint8_t* data, size_t size, DebugImage& out)
{
    // PE is tried only once ELF has refused the bytes.
    return ElfDebugImage(data, size, out) == ElfRefusal::None ||
           PeDebugImage(data, size, out) == PeRefusal::None;
}

bool CheckDebugFile(const uint8_t* data, size_t size, const DebugImage& exe, bool byBuildId, uint32_t crc,
                    DebugImage& out)
{
    if (!ReadAnyImage(data, size, out) || !HasLineInfo(out))
        return false;
    // The build ID alone settles it here; crc is not looked at.
    if (byBuildId)
        return SameBuildId(out, exe);
    // Named by the link: a file that carries a build ID other than the
    // program's is another program's debug file, and its checksum is not
    // worth a pass over it. When either carries none, the checksum decides.
    if (out.buildId.size != 0 && exe.buildId.size != 0 && !SameBuildId(out, exe))
        return false;
    Checksums++;
    return DebugLinkCrc(data, size) == crc;
}

uint32_t DebugFileChecksums()
{
    return Checksums;
}
