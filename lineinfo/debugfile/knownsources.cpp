/*
 * Records the outcome of finding the line information and the shared file: identities, paths and
 * section layouts, copied into records the caller owns. SameIdentity then tells whether a file is
 * still the one recorded, and a single differing field is enough to say no.
 */
#include "lineinfo/debugfile/knownsources.h"

#include "textio/boundedstring.h"

bool SameIdentity(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime == b.mtime &&
           a.ctime == b.ctime;
}

void RememberSources(KnownSources& k, const FileIdentity& exe, uint64_t exeAnchor, const DebugImage& d,
                     const uint8_t* holder, const char* debugPath, const FileIdentity& debug)
{
    k.exe = exe;
    k.exeAnchor = exeAnchor;
    k.separate = debugPath != nullptr;
    k.debug = debug;
    TextBuilder path{k.debugPath, sizeof k.debugPath, 0, true, false};
    PutString(path, debugPath);
    k.layout = LayoutOf(d, holder);
    k.known = true;
}

void RememberAltFile(KnownAltFile& k, AltRefusal why, const char* path, const FileIdentity& identity,
                     const DebugImage& alt, const uint8_t* holder)
{
    k.searched = true;
    k.why = why;
    TextBuilder b{k.path, sizeof k.path, 0, true, false};
    PutString(b, why == AltRefusal::None ? path : nullptr);
    // After a refusal, identity and layout keep whatever they held before, so check why before
    // using them.
    if (why != AltRefusal::None)
        return;
    k.identity = identity;
    k.layout = LayoutOf(alt, holder);
}
