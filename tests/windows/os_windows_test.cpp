// The Windows OS layer called directly.
#include "tests/windows/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/inoutres.h"
#include "tests/windows/support.h"
#include "textio/os.h"
#include "textio/textio.h"
#include "textio/windows/win32.h"

namespace {

// InOutRes is a process-wide variable in which the OS layer stores its error code. It is cleared
// before and after each test, so a code that one test provokes on purpose cannot pass or fail the
// next one.
struct OsLayer : ::testing::Test {
    ScratchDir dir;
    void SetUp() override { InOutRes = 0; }
    void TearDown() override { InOutRes = 0; }
    // The path string dies at the end of the Assign statement, so tests that use t.Name later
    // count on the record holding the characters itself.
    TextRec Named(const std::string& name)
    {
        TextRec t;
        Assign(t, dir.File(name).c_str());
        return t;
    }
};

TEST_F(OsLayer, MissingFileIs2AndClearsTheLastError)
{
    TextRec t = Named("absent");
    do_open(t, t.Name, OpenRead);
    EXPECT_EQ(t.Handle, UnusedHandle);
    EXPECT_EQ(InOutRes, 2);
    // The error must be found in InOutRes only: the thread's last error is back at 0 although the
    // open failed.
    EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(OsLayer, MissingDirectoryIs3)
{
    // The parent directory is what is missing here, so the OS answers path not found (3) rather
    // than file not found (2). OpenWrite creates a missing file, but not the directory above it.
    TextRec t = Named("absent\\file");
    do_open(t, t.Name, OpenWrite);
    EXPECT_EQ(t.Handle, UnusedHandle);
    EXPECT_EQ(InOutRes, 3);
}

TEST_F(OsLayer, DirectoryIs5ForReadingAndWriting)
{
    CreateDirectoryA(dir.File("sub").c_str(), nullptr);
    for (int request : {OpenRead, OpenWrite}) {
        // Cleared for each request, otherwise the 5 left by the reading round would satisfy the
        // check of the writing round.
        InOutRes = 0;
        TextRec t = Named("sub");
        do_open(t, t.Name, request);
        EXPECT_EQ(t.Handle, UnusedHandle);
        EXPECT_EQ(InOutRes, 5);
    }
    RemoveDirectoryA(dir.File("sub").c_str());
}

TEST_F(OsLayer, WriteTruncatesThenReadsBackToTheEnd)
{
    // Longer than the five bytes written below, so any tail left by an open that does not truncate
    // would show in the comparison.
    WriteFile(dir.File("f"), "old contents, longer");
    TextRec t = Named("f");
    do_open(t, t.Name, OpenWrite);
    ASSERT_NE(t.Handle, UnusedHandle);
    EXPECT_FALSE(do_isdevice(t.Handle));
    const uint8_t bytes[] = {'1', ' ', '2', '\r', '\n'};
    EXPECT_EQ(do_write(t.Handle, bytes, 5), 5);
    do_close(t.Handle);
    EXPECT_EQ(ReadFile(dir.File("f")), "1 2\r\n");

    do_open(t, t.Name, OpenRead);
    ASSERT_NE(t.Handle, UnusedHandle);
    uint8_t buffer[16];
    // The file holds 5 bytes: the first read takes 3, the second asks for 16 and gets the
    // remaining 2, the third gets 0. A short count is no error, and 0 with InOutRes still 0 means
    // the end.
    EXPECT_EQ(do_read(t.Handle, buffer, 3), 3);
    EXPECT_EQ(do_read(t.Handle, buffer, 16), 2);
    EXPECT_EQ(do_read(t.Handle, buffer, 16), 0);
    EXPECT_EQ(InOutRes, 0);
    do_close(t.Handle);
}

// Others may read an open file but not write or delete it.
TEST_F(OsLayer, OpenFilesShareReadingOnly)
{
    WriteFile(dir.File("f"), "x");
    TextRec t = Named("f");
    do_open(t, t.Name, OpenRead);
    ASSERT_NE(t.Handle, UnusedHandle);
    HANDLE reader = CreateFileA(t.Name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // This open offers to share both reading and writing, so the refusal can only come from the
    // share mode under which do_open holds the file.
    HANDLE writer = CreateFileA(t.Name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileA(t.Name));

    // The layer's own open meets the same conflict. The OS reports 32, and the layer stores it as
    // 5, the code for access denied.
    TextRec second = Named("f");
    do_open(second, second.Name, OpenWrite);
    EXPECT_EQ(second.Handle, UnusedHandle);
    EXPECT_EQ(InOutRes, 5) << "sharing violation";
    do_close(t.Handle);
}

TEST_F(OsLayer, HandlesAreInherited)
{
    TextRec t = Named("f");
    do_open(t, t.Name, OpenWrite);
    ASSERT_NE(t.Handle, UnusedHandle);
    DWORD flags = 0;
    // CreateFile gives a handle that is not inheritable unless its security attributes ask for it,
    // so the flag shows that do_open asks.
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(t.Handle), &flags));
    EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);
    do_close(t.Handle);
}

// Wine shows the host's files on drive Z:. Reading the process's own memory
// file at offset 0 fails in the host (EIO): the code stored is the one Wine
// maps that failure to.
TEST_F(OsLayer, ReadFailureUnderWineStoresTheMappedCode)
{
    if (!UnderWine())
        GTEST_SKIP() << "needs Wine's drive Z: onto the host's /proc";
    TextRec t;
    Assign(t, "Z:\\proc\\self\\mem");
    do_open(t, t.Name, OpenRead);
    ASSERT_NE(t.Handle, UnusedHandle) << InOutRes;
    uint8_t buffer[16];
    int64_t count = do_read(t.Handle, buffer, 16);
    // Read before do_close, whose own OS calls could change the last error.
    DWORD left = GetLastError();
    do_close(t.Handle);
    // A failed read returns 0 just as the end of data does; only InOutRes tells the two apart.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(InOutRes, 152) << "device not ready (21), as Wine maps EIO";
    EXPECT_EQ(left, 0u);
}

// A pipe whose writer has gone reads as the end of data, with no error.
TEST(OsPipe, BrokenPipeReadsAsEndOfData)
{
    InOutRes = 0;
    HANDLE r, w;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    DWORD n;
    WriteFile(w, "12", 2, &n, nullptr);
    // The two bytes stay in the pipe after its only write handle is closed. The first read still
    // delivers them, and the next one meets the broken pipe.
    CloseHandle(w);
    uint8_t buffer[8];
    int64_t h = reinterpret_cast<intptr_t>(r);
    EXPECT_EQ(do_read(h, buffer, 8), 2);
    EXPECT_EQ(do_read(h, buffer, 8), 0);
    EXPECT_EQ(InOutRes, 0);
    CloseHandle(r);
}

// Writing into a pipe nobody reads fails with the OS's number (232).
TEST(OsPipe, WriteWithoutReaderStoresTheError)
{
    InOutRes = 0;
    HANDLE r, w;
    ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
    CloseHandle(r);
    const uint8_t bytes[] = {'x'};
    EXPECT_EQ(do_write(reinterpret_cast<intptr_t>(w), bytes, 1), 0);
    EXPECT_EQ(InOutRes, 232);
    InOutRes = 0;
    CloseHandle(w);
}

TEST(OsHandles, StandardHandlesAreDevicesAndStayOpen)
{
    int64_t in, out, err;
    do_stdhandles(in, out, err);
    HANDLE std[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                     GetStdHandle(STD_ERROR_HANDLE)};
    int64_t got[3] = {in, out, err};
    for (int i = 0; i < 3; i++) {
        if (std[i] == nullptr || std[i] == INVALID_HANDLE_VALUE)
            EXPECT_EQ(got[i], UnusedHandle);
        else
            EXPECT_EQ(got[i], reinterpret_cast<intptr_t>(std[i]));
    }
    // do_stdhandles only hands back values. The checks below need out to count as a standard
    // handle, so the globals are set to the values just found and put back at the end; EXPECT does
    // not return early, so the restore is reached.
    int64_t saved[3] = {StdInputHandle, StdOutputHandle, StdErrorHandle};
    StdInputHandle = in;
    StdOutputHandle = out;
    StdErrorHandle = err;
    if (out != UnusedHandle) {
        // Holds even when standard output is redirected to a file, whereas a file opened through
        // do_open is no device.
        EXPECT_TRUE(do_isdevice(out));
        do_close(out);
        DWORD flags;
        // The call fails for a closed handle, so its success shows that do_close left the standard
        // handle alone.
        EXPECT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(out), &flags)) << "still open";
    }
    StdInputHandle = saved[0];
    StdOutputHandle = saved[1];
    StdErrorHandle = saved[2];
}

// A missing or stale standard handle never equals a handle a later open
// returns.
TEST(OsHandles, MissingOrStaleStandardHandleIsUnused)
{
    HANDLE closed = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(closed, INVALID_HANDLE_VALUE);
    // The variable keeps the old value, which now names nothing. No handle should be opened
    // between here and the loop, as the OS may give the same value out again.
    CloseHandle(closed);
    struct Case {
        const char* name;
        HANDLE h;
    } cases[] = {{"null", nullptr}, {"invalid", INVALID_HANDLE_VALUE}, {"closed", closed}};
    HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    for (const Case& c : cases) {
        // SetStdHandle stores the value without checking it, which is what lets all three bad
        // values be put in place.
        SetStdHandle(STD_INPUT_HANDLE, c.h);
        int64_t in, out, err;
        do_stdhandles(in, out, err);
        EXPECT_EQ(in, UnusedHandle) << c.name;
        EXPECT_EQ(GetLastError(), 0u) << c.name;
    }
    SetStdHandle(STD_INPUT_HANDLE, saved);
}

// Which console output code pages count a short write as complete: the
// UTF ones, and no single-byte or double-byte page.
TEST(OsConsole, CodePagesThatCountCharacters)
{
    // 1199 and 65002 lie right beside accepted pages and would catch a range written too wide.
    // 54936 encodes a character in up to four bytes and is still not counted.
    struct Case {
        uint32_t codepage;
        bool counts;
    } cases[] = {
        {1200, true},   {1201, true}, {12000, true}, {12001, true},  {65000, true}, {65001, true},
        {437, false},   {850, false}, {1252, false}, {936, false},   {932, false},  {54936, false},
        {65002, false}, {0, false},   {1199, false}, {28591, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMultiByteCodePage(c.codepage), c.counts) << c.codepage;
}

// The code-page rule: a console taking multi-byte text counts the write as
// complete.
TEST(OsConsole, MultiByteCodePageWriteIsComplete)
{
    auto open = [] {
        // CONOUT$ reaches the console even when standard output is redirected. Read access is
        // asked for as well because GetConsoleMode needs it.
        return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    };
    HANDLE console = open();
    if (console == INVALID_HANDLE_VALUE && AllocConsole())
        console = open();
    DWORD mode;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        GTEST_SKIP() << "no console";
    }
    UINT saved = GetConsoleOutputCP();
    // The output code page belongs to the console, not to this handle, so it is saved first and
    // restored below.
    SetConsoleOutputCP(65001);
    InOutRes = 0;
    const char text[] = "\xC3\xA4\xC3\xB6\r\n";
    // Two letters of two bytes each plus CR LF make n = 6 bytes but only 4 characters. A console
    // that reports 4 written must still yield 6, or the write would look short.
    int64_t n = static_cast<int64_t>(std::strlen(text));
    EXPECT_EQ(do_write(reinterpret_cast<intptr_t>(console), reinterpret_cast<const uint8_t*>(text), n), n);
    EXPECT_EQ(InOutRes, 0);
    SetConsoleOutputCP(saved);
    CloseHandle(console);
}

TEST(OsImage, SelfPathIsThisProgram)
{
    char path[MAX_PATH];
    ASSERT_TRUE(do_selfpath(path, sizeof path));
    std::string p = path;
    EXPECT_EQ(p, HomeDir() + "tovrax_windows_test.exe");
    // For a path of p.size() characters, p.size() bytes are one too few and p.size() + 1 fit
    // exactly. The path was copied into p first, so these calls may overwrite the buffer.
    EXPECT_FALSE(do_selfpath(path, p.size())) << "no room for the zero";
    EXPECT_TRUE(do_selfpath(path, p.size() + 1));
}

TEST(OsImage, MapsTheRunningProgram)
{
    MappedFile m;
    // A null name asks for the running program's own file.
    ASSERT_TRUE(do_mapfile(nullptr, m));
    ASSERT_GT(m.size, 0x200u);
    EXPECT_EQ(m.data[0], 'M');
    EXPECT_EQ(m.data[1], 'Z');
    uint32_t pe;
    // Offset 0x3C of the DOS header holds the file offset of the PE signature. The size check
    // above covers this read, and the one below keeps the comparison inside the mapping.
    std::memcpy(&pe, m.data + 0x3C, 4);
    ASSERT_LT(pe + 4, m.size);
    EXPECT_EQ(std::memcmp(m.data + pe, "PE\0\0", 4), 0);
    WIN32_FILE_ATTRIBUTE_DATA info;
    char path[MAX_PATH];
    ASSERT_TRUE(do_selfpath(path, sizeof path));
    ASSERT_TRUE(GetFileAttributesExA(path, GetFileExInfoStandard, &info));
    // The size is that of the file on disk, not of the image as loaded. The low half is enough for
    // a program below 4 GB.
    EXPECT_EQ(m.size, info.nFileSizeLow);
    do_unmapfile(m);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.size, 0u);
}

TEST(OsImage, MapsAFileByNameAndFailsForAMissingOne)
{
    ScratchDir dir;
    WriteFile(dir.File("data"), "abc");
    MappedFile m;
    ASSERT_TRUE(do_mapfile(dir.File("data").c_str(), m));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data), m.size), "abc");
    do_unmapfile(m);
    EXPECT_FALSE(do_mapfile(dir.File("absent").c_str(), m));
    EXPECT_EQ(m.data, nullptr);
    // Windows cannot create a mapping of a file of length zero, so an empty file fails like a
    // missing one.
    WriteFile(dir.File("empty"), "");
    EXPECT_FALSE(do_mapfile(dir.File("empty").c_str(), m));
}

// A file rewritten in place with its size and last-write time put back is
// still told apart by its change time, which no caller can set back.
TEST(OsImage, RewrittenFileWithItsTimeSetBackHasANewIdentity)
{
    ScratchDir dir;
    std::string path = dir.File("data");
    WriteFile(path, "abc");
    MappedFile first;
    ASSERT_TRUE(do_mapfile(path.c_str(), first));
    const MappedFile before = first;  // unmapping clears the record
    do_unmapfile(first);
    // Share mode 0 tolerates no other open handle on the file, so this also relies on do_unmapfile
    // having released its own.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME written;
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    // Lets the system clock, which advances in steps of some milliseconds, move on, so that the
    // change time can differ.
    Sleep(20);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "xyz", 3, &n, nullptr) && n == 3);
    // Must follow the write, which would otherwise move the last-write time again. Three bytes
    // over three leave the size the same too.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
    CloseHandle(h);
    MappedFile after;
    ASSERT_TRUE(do_mapfile(path.c_str(), after));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data), after.size), "xyz");
    EXPECT_EQ(after.device, before.device);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.mtime, before.mtime) << "the last-write time was set back";
    EXPECT_NE(after.ctime, 0u);
    EXPECT_NE(after.ctime, before.ctime) << "the change time tells the rewrite";
    do_unmapfile(after);
}

TEST(OsImage, AnchorIsTheImageBase)
{
    uint64_t anchor = do_moduleanchor();
    // A module handle is the address at which the image is loaded, so the file's first two bytes
    // can be read there.
    EXPECT_EQ(anchor, reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(anchor), "MZ", 2), 0);
}

struct FrameRead {
    void* address;
    void* next;
    void* returnAddress;
};

// Inlined into the test, this would have neither a frame nor a return address of its own. The
// compiler's builtin supplies the value that do_readframe has to match.
[[gnu::noinline]] FrameRead ReadOwnFrame()
{
    FrameRead f;
    do_readframe(__builtin_frame_address(0), f.address, f.next);
    f.returnAddress = __builtin_return_address(0);
    return f;
}

TEST(OsFrames, ReadsTheReturnAddressAndTheCallersFrame)
{
    FrameRead f = ReadOwnFrame();
    EXPECT_EQ(f.address, f.returnAddress);
    EXPECT_EQ(f.next, __builtin_frame_address(0));
}

// Two frames up from a routine's own record, the second through a caller
// whose frame pointer the compiler set near the bottom of its frame (it
// saves registers and has a large frame, and does not take its own frame
// address): the record found from that frame pointer holds the caller's
// return address.
[[gnu::noinline]] void ReadTwoFrames(void** backs)
{
    void* next;
    do_readframe(__builtin_frame_address(0), backs[0], next);
    // next is both input and output: it enters as the frame pointer of CallerWithALargeFrame, and
    // what is written back is not used.
    do_readframe(next, backs[1], next);
}

[[gnu::noinline]] void* CallerWithALargeFrame(void** backs)
{
    volatile uint64_t pad[64];
    pad[0] = 1;
    // These registers belong to the caller under the Windows x64 convention, so naming them as
    // clobbered forces the routine to save them in its frame.
    asm volatile("" ::: "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15", "xmm6", "xmm7");
    ReadTwoFrames(backs);
    // Work after the call keeps it from becoming a tail call, which would remove this frame before
    // it is read.
    pad[1] = pad[0];
    return __builtin_return_address(0);
}

TEST(OsFrames, FindsTheRecordOfAFrameWhoseFramePointerIsInside)
{
    void* backs[2] = {nullptr, nullptr};
    void* back = CallerWithALargeFrame(backs);
    // The first address lies inside CallerWithALargeFrame, with no value to compare it with. The
    // second must equal the return address which that routine reports about itself.
    EXPECT_NE(backs[0], nullptr);
    EXPECT_EQ(backs[1], back);
}

}  // namespace
