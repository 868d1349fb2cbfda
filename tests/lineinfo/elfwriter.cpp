/*
 * Builds ELF and xz byte images in memory, appending fields in file order. AddFunctions adds a
 * symbol table and its strings to a part list, which ElfFile then lays out as header, part data,
 * section names and section headers. Links between parts are section numbers fixed when a part is
 * added, so parts must not be reordered or inserted before them afterwards. XzOfPlain wraps real
 * data in a stream, while XzClaiming writes an index that promises data its block doesn't hold.
 */
#include "elfwriter.h"

#include <algorithm>

namespace {

// Low byte first: Put(b, 62, 2) appends 3e 00. Bytes of v above n are dropped, and n must not
// exceed 8, the width of v.
void Put(Bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes ElfFile(const std::vector<ElfPart>& parts, uint64_t entry)
{
    // Offset 0 is the empty name, which section 0 uses.
    Bytes names{0};
    std::vector<uint32_t> nameAt;
    for (const ElfPart& p : parts) {
        nameAt.push_back(static_cast<uint32_t>(names.size()));
        names.insert(names.end(), p.name.begin(), p.name.end());
        names.push_back(0);
    }
    uint32_t shstrtabName = static_cast<uint32_t>(names.size());
    for (char c : std::string(".shstrtab"))
        names.push_back(static_cast<uint8_t>(c));
    names.push_back(0);

    Bytes f{0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
    f.resize(16, 0);
    Put(f, 2, 2);   // executable
    Put(f, 62, 2);  // x86-64
    Put(f, 1, 4);
    Put(f, entry, 8);
    Put(f, 0, 8);  // no program headers
    // The section headers come last, so their offset is written as zero here and patched once the
    // data is laid out.
    size_t shoffAt = f.size();
    Put(f, 0, 8);
    Put(f, 0, 4);
    Put(f, 64, 2);
    Put(f, 56, 2);
    Put(f, 0, 2);
    Put(f, 64, 2);
    // Section 0 and .shstrtab add two to the count; .shstrtab is the last index.
    Put(f, parts.size() + 2, 2);
    Put(f, parts.size() + 1, 2);
    std::vector<uint64_t> offsets;
    for (const ElfPart& p : parts) {
        // A 100-byte part at 64 ends at 164, so the next starts at 168.
        while (f.size() % 8 != 0)
            f.push_back(0);
        offsets.push_back(f.size());
        f.insert(f.end(), p.data.begin(), p.data.end());
    }
    uint64_t namesAt = f.size();
    f.insert(f.end(), names.begin(), names.end());
    while (f.size() % 8 != 0)
        f.push_back(0);
    uint64_t shoff = f.size();
    for (size_t i = 0; i < 8; ++i)
        f[shoffAt + i] = static_cast<uint8_t>(shoff >> (8 * i));
    f.resize(f.size() + 64, 0);  // section 0
    auto header = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size, uint32_t link,
                      uint64_t ent) {
        Put(f, name, 4);
        Put(f, type, 4);
        Put(f, 0, 8);  // flags
        Put(f, 0, 8);  // address
        Put(f, offset, 8);
        Put(f, size, 8);
        Put(f, link, 4);
        Put(f, 0, 4);
        Put(f, 1, 8);
        Put(f, ent, 8);
    };
    for (size_t i = 0; i < parts.size(); ++i)
        header(nameAt[i], parts[i].type, offsets[i], parts[i].data.size(), parts[i].link, parts[i].entrySize);
    header(shstrtabName, 3, namesAt, names.size(), 0, 0);
    return f;
}

void AddFunctions(std::vector<ElfPart>& parts, uint32_t type, const std::string& table,
                  const std::string& strings, const std::vector<ElfFunction>& functions)
{
    // The first 24 zero bytes are the null symbol that ELF reserves at index 0.
    Bytes symbols(24, 0), names{0};
    for (const ElfFunction& s : functions) {
        Put(symbols, names.size(), 4);
        symbols.push_back(1 << 4 | 2);  // global function
        symbols.push_back(0);
        Put(symbols, 1, 2);
        Put(symbols, s.value, 8);
        Put(symbols, s.size, 8);
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    // With parts empty, the symbol table becomes section 1 and its strings section 2.
    uint32_t stringsIndex = static_cast<uint32_t>(parts.size() + 2);  // sections count from 1
    parts.push_back(ElfPart{table, type, symbols, stringsIndex, 24});
    parts.push_back(ElfPart{strings, 3, names});
}

Bytes XzOfPlain(const Bytes& data)
{
    Bytes chunks;
    // An uncompressed LZMA2 chunk holds at most 64 KiB.
    for (size_t at = 0; at < data.size(); at += 0x10000) {
        size_t n = std::min<size_t>(0x10000, data.size() - at);
        Bytes piece(data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + n));
        Bytes chunk = PlainChunk(at == 0, piece);
        chunks.insert(chunks.end(), chunk.begin(), chunk.end());
    }
    if (data.empty())
        return StreamOf({});
    return StreamOf({Lzma2Block(chunks, data)});
}

Bytes XzClaiming(uint64_t size)
{
    Bytes index{0, 1, 12};
    // Seven bits a byte, low bits first: 300 becomes ac 02.
    for (uint64_t v = size;; v >>= 7) {
        index.push_back(static_cast<uint8_t>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
        if (v < 0x80)
            break;
    }
    while (index.size() % 4 != 0)
        index.push_back(0);
    // Taken after the padding and before its own four bytes are added, since the checksum covers
    // only the former.
    uint32_t crc = Crc32(index);
    index.resize(index.size() + 4);
    PutLe32(index, index.size() - 4, crc);
    return Cat({StreamHeader(1), Bytes(12, 0), index, StreamFooter(index.size(), 1)});
}
