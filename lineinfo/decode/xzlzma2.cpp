// LZMA2 chunks: uncompressed chunks copied, LZMA chunks handed to the LZMA
// decoder with the resets their control bytes ask for.
#include <cstring>

#include "lineinfo/decode/xzinternal.h"
#include "lineinfo/workcounts.h"

namespace {

// Walks a block's LZMA2 chunks up to the zero control byte, copying uncompressed ones and passing
// LZMA ones to LzmaDecodeChunk with the model carried in LzmaState. Two flags make sure a
// dictionary reset and then properties come before anything that needs them. This counter runs on
// over all calls, and includes chunks refused after their control byte was accepted.
uint64_t Chunks;

inline size_t Be16(const uint8_t* p)
{
    return size_t{p[0]} << 8 | p[1];
}

}  // namespace

uint64_t XzChunksDecoded()
{
    return Chunks;
}

XzResult Lzma2DecodeBlock(LzmaState& s, const uint8_t* in, size_t avail, bool stated, uint8_t* out, size_t size,
                          size_t& pos, uint32_t dictSize, size_t& used)
{
    // A field past avail is past the input, or past the stated size.
    const XzResult past = stated ? XzResult::ChunkPastBlock : XzResult::InputEnded;
    // The dictionary starts at this block's first output byte, which puts earlier blocks' output
    // out of reach of its matches.
    size_t i = 0, dict = pos;
    bool needDictionary = true, needProperties = true;
    for (;;) {
        if (i == avail)
            return past;
        uint8_t control = in[i++];
        if (control == 0)
            break;
        if (control > 2 && control < 0x80)
            return XzResult::BadControl;
        // Control 1 is an uncompressed chunk that resets the dictionary; the next LZMA chunk must
        // then bring properties. From 0xE0 up the chunk brings its own, which clears
        // needProperties again below.
        if (control >= 0xE0 || control == 1) {
            needDictionary = false;
            needProperties = true;
            dict = pos;
        } else if (needDictionary) {
            return XzResult::NeedsDictionaryReset;
        }
        Chunks++;
        if (control < 0x80) {
            if (avail - i < 2)
                return past;
            size_t n = Be16(in + i) + 1;
            i += 2;
            if (n > avail - i)
                return past;
            if (n > size - pos)
                return XzResult::OutputFull;
            std::memcpy(out + pos, in + i, n);
            i += n;
            pos += n;
            continue;
        }
        unsigned reset = (control >> 5) & 3;
        size_t head = reset >= 2 ? 5 : 4;
        if (avail - i < head)
            return past;
        // Sizes are stored less one: control 0xE1 with bytes 0x00 0x0F gives 65536 + 15 + 1 =
        // 65552.
        size_t unpacked = (size_t{control & 0x1Fu} << 16 | Be16(in + i)) + 1;
        size_t packed = Be16(in + i + 2) + 1;
        if (reset >= 2) {
            XzResult why;
            if (!LzmaSetProperties(s, in[i + 4], why))
                return why;
            needProperties = false;
        } else if (needProperties) {
            return XzResult::NeedsProperties;
        }
        i += head;
        // This must follow LzmaSetProperties, because the reset covers only as many literal coders
        // as the new lc + lp call for.
        if (reset >= 1)
            LzmaReset(s);
        if (packed > avail - i)
            return past;
        if (unpacked > size - pos)
            return XzResult::OutputFull;
        XzResult why = LzmaDecodeChunk(s, in + i, packed, out + dict, pos - dict, unpacked, dictSize);
        if (why != XzResult::Ok)
            return why;
        i += packed;
        pos += unpacked;
    }
    used = i;
    return XzResult::Ok;
}
