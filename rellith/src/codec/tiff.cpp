/*
 * Writes and reads one narrow TIFF form: little-endian, a single directory at offset 8 and one
 * strip, holding either 8-bit grey pixels uncompressed or 1-bit rows, uncompressed or Group 4.
 * buildTiffHeader lays out the directory, two 300/1 resolution rationals and an optional
 * description so that the strip can be appended straight after them, and writeTiff picks among the
 * three forms. parseTiff accepts only directories of this form and hands the pixels to a sink as
 * 8-bit values. Group 4 strips are decoded by libtiff through G4StripReader, which wraps the strip
 * in a small TIFF read from memory, and a fax filler that paints decoded runs as pixels.
 */
#include "codec/tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codec/bilevel.h"

namespace rellith::codec {
namespace {

// TIFF field types: a SHORT takes 2 bytes, a LONG 4, a RATIONAL two LONGs (numerator, then
// denominator), and an ASCII count includes the NUL.
enum TiffType : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

enum TiffTag : std::uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kFillOrder = 266,
    kImageDescription = 270,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kT6Options = 293,
    kResolutionUnit = 296,
};

// Numerator of both resolution rationals (denominator 1), written with resolution unit 1;
// parseTiff accepts no other resolution.
constexpr std::uint32_t kResolution = 300;
// Written into T6Options by buildTiffHeader and the only value parseTiff accepts; the header
// handed to libtiff uses 0 instead.
constexpr std::uint32_t kT6OptionsValue = 32;
constexpr std::uint16_t kCompressionNone = 1;
constexpr std::uint16_t kCompressionG4 = 4;

// One 12-byte directory entry. A value of four bytes or less sits in value itself; larger ones
// (rationals, long descriptions) are stored elsewhere and value holds their file offset.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;  // a SHORT sits in the low two bytes
};

// Little-endian, in TIFF field order: 2 + 2 + 4 + 4 = 12 bytes, so entry k starts at offset 10 +
// 12k.
void appendEntry(ByteBuffer& out, const Entry& entry) {
    appendLe16(out, entry.tag);
    appendLe16(out, entry.type);
    appendLe32(out, entry.count);
    appendLe32(out, entry.value);
}

// A file in memory for libtiff: a small header of our own with the Group 4
// strip after it, read in place (the strip is not copied into a file
// first). The decoder never writes.
struct MemoryFile {
    const std::uint8_t* header;
    toff_t headerSize;
    const std::uint8_t* strip;
    toff_t size;  // header and strip
    toff_t position;
    // Set by noteTrouble on any libtiff error or warning and never cleared; readRow checks it
    // after every row.
    bool trouble;
};

// Serves header and strip as one continuous file and crosses from one to the other within a single
// call. With a 146-byte header, position 140 and count 10, six bytes come from the header and four
// from the strip's start. Returns 0 at or past the end, and fewer bytes than asked near it.
tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->position >= file->size) {
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto wanted = static_cast<toff_t>(count);
    toff_t done = 0;
    while (done < wanted && file->position < file->size) {
        const bool inHeader = file->position < file->headerSize;
        const std::uint8_t* from = inHeader ? file->header + file->position
                                            : file->strip + (file->position - file->headerSize);
        const toff_t end = inHeader ? file->headerSize : file->size;
        const toff_t taken = std::min(wanted - done, end - file->position);
        std::memcpy(out + done, from, static_cast<std::size_t>(taken));
        done += taken;
        file->position += taken;
    }
    return static_cast<tmsize_t>(done);
}

tmsize_t memoryWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

// SEEK_SET uses base 0. The new position is not clamped; after a seek past the end, reads return
// 0.
toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->size;
    }
    file->position = base + offset;
    return file->position;
}

int memoryClose(thandle_t) {
    return 0;
}

toff_t memorySize(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->size;
}

// Returning 0 reports no mapping, so libtiff reads only through memoryRead; the "m" in the open
// mode also asks it not to map.
int memoryMap(thandle_t, void**, toff_t*) {
    return 0;
}

void memoryUnmap(thandle_t, void*, toff_t) {}

// Errors and warnings of libtiff mark the decode as failed and are not
// printed; returning 1 keeps libtiff's global handlers out of it.
int noteTrouble(TIFF*, void* userData, const char*, const char*, va_list) {
    static_cast<MemoryFile*>(userData)->trouble = true;
    return 1;
}

// What libtiff's fax decoder calls to turn a decoded row's run lengths into
// pixels (TIFFTAG_FAXFILLFUNC): the row, its runs (alternately of 0 and of 1
// bits, the first of 0 bits), the end of the runs and the width.
using FaxFill = void (*)(unsigned char*, std::uint32_t*, std::uint32_t*, std::uint32_t);

// Paints count pixels of value from x on in a row of width pixels. A short
// run is one 16-byte store when the row has room for it: the pixels it
// covers past the run are painted again by the runs after it.
inline void paintRun(std::uint8_t* row, std::uint32_t x, std::uint32_t count, std::uint32_t width,
                     std::uint8_t value) {
    std::uint8_t* at = row + x;
#if defined(__SSE2__)
    const __m128i fill = _mm_set1_epi8(static_cast<char>(value));
    // One 16-byte store stays inside the row because at least 16 bytes remain after x; without
    // that room a short run goes to memset.
    if (count < 16 && width - x >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), fill);
        return;
    }
    // Runs of 16 to 256 bytes: whole 16-byte stores, then one final store ending exactly at the
    // run's end and overlapping the one before. For count 40 the stores land at offsets 0, 16 and
    // 24. Longer runs use memset.
    if (count >= 16 && count <= 256) {
        std::uint8_t* last = at + count - 16;
        for (; at < last; at += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), fill);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last), fill);
        return;
    }
#endif
    std::memset(at, value, count);
}

// A fax filler that paints the row straight as 8-bit pixels (0 bits as
// Zero, 1 bits as One) into the row handed to TIFFReadScanline, which must
// hold the width in bytes. The runs are cut at the width as libtiff's own bit
// filler cuts them, since they are the next row's reference.
template <std::uint8_t Zero, std::uint8_t One>
void paintRuns(unsigned char* row, std::uint32_t* runs, std::uint32_t* end, std::uint32_t width) {
    // An odd run count gets a zero-length 1-bit run appended, so every pass reads a 0-bit run and
    // a 1-bit run.
    if (((end - runs) & 1) != 0) {
        *end++ = 0;
    }
    std::uint32_t x = 0;
    for (; runs < end; runs += 2) {
        for (int colour = 0; colour < 2; ++colour) {
            std::uint32_t run = runs[colour];
            // The second test catches a run so large that x + run wraps in 32 bits. With width
            // 100, x 90 and run 20 the run becomes 10 and is written back, so x reaches the width
            // and each later run is cut to 0.
            if (x + run > width || run > width) {
                run = runs[colour] = width - x;
            }
            if (run != 0) {
                paintRun(row, x, run, width, colour == 0 ? Zero : One);
                x += run;
            }
        }
    }
    if (x < width) {
        // Runs fall short only on a row the decoder reports as broken.
        std::memset(row + x, Zero, width - x);
    }
}

// Decodes a Group 4 strip row by row with libtiff's fax decoder, into bit
// rows or, given a filler, into whatever the filler paints.
class G4StripReader {
public:
    // On bad input tiff_ stays null and every readRow fails. The size limit keeps the strip's byte
    // count and header plus strip within 32 bits. The header built here is a complete one-strip
    // TIFF of 146 bytes whose strip starts right after it.
    G4StripReader(ByteView strip, int width, int height, FaxFill fill = nullptr) {
        if (!validImageSize(width, height) || strip.empty() ||
            strip.size() > 0xFFFFFFFFu - sizeof header_) {
            return;
        }
        // Ascending tag order; one strip of all rows at offset 146, one 1-bit sample per pixel.
        const Entry entries[kEntries] = {
            {kImageWidth, kLong, 1, static_cast<std::uint32_t>(width)},
            {kImageLength, kLong, 1, static_cast<std::uint32_t>(height)},
            {kBitsPerSample, kShort, 1, 1},
            {kCompression, kShort, 1, kCompressionG4},
            {kPhotometric, kShort, 1, 0},
            {kFillOrder, kShort, 1, 1},
            {kStripOffsets, kLong, 1, sizeof header_},
            {kSamplesPerPixel, kShort, 1, 1},
            {kRowsPerStrip, kLong, 1, static_cast<std::uint32_t>(height)},
            {kStripByteCounts, kLong, 1, static_cast<std::uint32_t>(strip.size())},
            {kT6Options, kLong, 1, 0},
        };
        std::uint8_t* p = header_;
        p[0] = 'I';
        p[1] = 'I';
        putLe16(p + 2, 42);
        putLe32(p + 4, 8);
        putLe16(p + 8, kEntries);
        p += 10;
        for (const Entry& entry : entries) {
            putLe16(p, entry.tag);
            putLe16(p + 2, entry.type);
            putLe32(p + 4, entry.count);
            putLe32(p + 8, entry.value);
            p += 12;
        }
        putLe32(p, 0);  // no further directory
        // Position 0 and no trouble yet; size counts header and strip together.
        memory_ = {header_, sizeof header_, strip.data(), sizeof header_ + strip.size(), 0, false};

        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr) {
            return;
        }
        // Both handlers receive &memory_, so complaints during opening and reading set
        // memory_.trouble.
        TIFFOpenOptionsSetErrorHandlerExtR(options, noteTrouble, &memory_);
        TIFFOpenOptionsSetWarningHandlerExtR(options, noteTrouble, &memory_);
        // "rm" opens read-only without memory mapping; when opening fails tiff_ stays null.
        tiff_ = TIFFClientOpenExt("strip", "rm", &memory_, memoryRead, memoryWrite, memorySeek,
                                  memoryClose, memorySize, memoryMap, memoryUnmap, options);
        TIFFOpenOptionsFree(options);
        // The filler must be in place before any row is read; if libtiff refuses it the handle is
        // closed, so no row is decoded in the wrong form.
        if (tiff_ != nullptr && fill != nullptr &&
            TIFFSetField(tiff_, TIFFTAG_FAXFILLFUNC, fill) != 1) {
            TIFFClose(tiff_);
            tiff_ = nullptr;
        }
    }

    ~G4StripReader() {
        if (tiff_ != nullptr) {
            TIFFClose(tiff_);
        }
    }

    // Not copyable: libtiff keeps the address of memory_, and memory_ points into header_.
    G4StripReader(const G4StripReader&) = delete;
    G4StripReader& operator=(const G4StripReader&) = delete;

    // Decodes row y (rows in order from 0) into packedRowBytes(width) bytes,
    // or into width bytes with a filler that paints pixels. False on any
    // error or warning of the decoder so far.
    bool readRow(std::uint32_t y, std::uint8_t* row) {
        // TIFFReadScanline returns 1 on success. Since trouble is never reset, a warning on one
        // row fails every later row too. The callers read rows in order, y = 0, 1, 2 and on.
        return tiff_ != nullptr && TIFFReadScanline(tiff_, row, y, 0) == 1 && !memory_.trouble;
    }

private:
    static constexpr std::uint16_t kEntries = 11;

    static void putLe16(std::uint8_t* p, std::uint32_t value) {
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>(value >> 8);
    }

    // The 8-byte file header, the 2-byte entry count, 11 entries of 12 bytes and the 4-byte
    // next-directory offset: 146 bytes.
    std::uint8_t header_[10 + 12 * kEntries + 4] = {};
    MemoryFile memory_{};
    TIFF* tiff_ = nullptr;
};

}  // namespace

// Returns exactly stripOffset bytes, so appending the strip completes the file. After the entries,
// at afterDirectory, come a zero next-directory offset, the X and Y rationals at afterDirectory +
// 4 and + 12, then a description too long to sit inline. Grey is never compressed, whatever g4
// says.
ByteBuffer buildTiffHeader(int width, int height, std::uint32_t stripBytes, bool grey, bool g4,
                           std::optional<std::string_view> description, bool privateTag) {
    const bool compressed = g4 && !grey;
    // Twelve entries always; Group 4 with the private tag and a description makes 15, so
    // afterDirectory = 10 + 180 = 190.
    const std::uint32_t entries = 12u + (compressed ? 1u : 0u) +
                                  (compressed && privateTag ? 1u : 0u) + (description ? 1u : 0u);
    const std::uint32_t afterDirectory = 10 + 12 * entries;
    const std::uint32_t descriptionCount =
        description ? static_cast<std::uint32_t>(description->size()) + 1 : 0;
    // A description of up to three characters plus its NUL fits inside the entry; a longer one
    // follows the rationals. "scan1" has count 6, so the strip starts at afterDirectory + 26.
    const bool descriptionApart = descriptionCount > 4;
    const std::uint32_t stripOffset =
        afterDirectory + 20 + (descriptionApart ? descriptionCount : 0);

    ByteBuffer out;
    out.reserve(stripOffset);
    out.push_back('I');
    out.push_back('I');
    appendLe16(out, 42);
    appendLe32(out, 8);
    appendLe16(out, entries);
    appendEntry(out, {kImageWidth, kLong, 1, static_cast<std::uint32_t>(width)});
    appendEntry(out, {kImageLength, kLong, 1, static_cast<std::uint32_t>(height)});
    appendEntry(out, {kBitsPerSample, kShort, 1, grey ? 8u : 1u});
    appendEntry(out, {kCompression, kShort, 1, compressed ? kCompressionG4 : kCompressionNone});
    appendEntry(out, {kPhotometric, kShort, 1, grey ? 1u : 0u});
    appendEntry(out, {kFillOrder, kShort, 1, 1});
    if (description) {
        // "abc" becomes the bytes a, b, c, 0; read back little-endian and written little-endian,
        // they reach the file in the same order.
        std::uint32_t value = afterDirectory + 20;
        if (!descriptionApart) {
            std::uint8_t text[4] = {0, 0, 0, 0};
            std::copy(description->begin(), description->end(), text);
            value = readLe32(text);
        }
        appendEntry(out, {kImageDescription, kAscii, descriptionCount, value});
    }
    appendEntry(out, {kStripOffsets, kLong, 1, stripOffset});
    appendEntry(out, {kRowsPerStrip, kLong, 1, static_cast<std::uint32_t>(height)});
    appendEntry(out, {kStripByteCounts, kLong, 1, stripBytes});
    appendEntry(out, {kXResolution, kRational, 1, afterDirectory + 4});
    appendEntry(out, {kYResolution, kRational, 1, afterDirectory + 12});
    if (compressed) {
        appendEntry(out, {kT6Options, kLong, 1, kT6OptionsValue});
    }
    appendEntry(out, {kResolutionUnit, kShort, 1, 1});
    // Its value is the offset just past the strip, where header plus strip end.
    if (compressed && privateTag) {
        appendEntry(out, {kTiffPrivateEndTag, kLong, 1, stripOffset + stripBytes});
    }
    appendLe32(out, 0);  // no further directory
    // The two 300/1 rationals that the X and Y resolution entries point to.
    for (int i = 0; i < 2; ++i) {
        appendLe32(out, kResolution);
        appendLe32(out, 1);
    }
    if (descriptionApart) {
        out.insert(out.end(), description->begin(), description->end());
        out.push_back(0);
    }
    return out;
}

bool writeTiff(ByteBuffer& out, ByteView pixels, int width, int height, bool grey, bool g4,
               std::optional<std::string_view> description, bool privateTag, int threshold) {
    out.clear();
    if (!validImageSize(width, height) || pixels.size() < pixelCount(width, height)) {
        return false;
    }
    if (grey) {
        const std::size_t count = pixelCount(width, height);
        out = buildTiffHeader(width, height, static_cast<std::uint32_t>(count), true, false,
                              description, privateTag);
        out.insert(out.end(), pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count));
        return true;
    }
    const std::size_t rowBytes = packedRowBytes(width);
    ByteBuffer rows(rowBytes * static_cast<std::size_t>(height));
    // Packs the pixels into rows of rowBytes bytes using threshold and OneBits::Dark; the header
    // declares these rows with photometric 0.
    packRows(pixels.data(), width, height, threshold, OneBits::Dark, rows.data());
    if (!g4) {
        out = buildTiffHeader(width, height, static_cast<std::uint32_t>(rows.size()), false, false,
                              description, privateTag);
        out.insert(out.end(), rows.begin(), rows.end());
        return true;
    }
    // The Group 4 image is declared and encoded rowBytes × 8 pixels wide, so the row padding bits
    // count as pixels and a reader gets the padded width back.
    const int paddedWidth = static_cast<int>(rowBytes * 8);
    ByteBuffer strip;
    strip.reserve(rows.size() / 4 + 64);
    encodeG4(rows.data(), paddedWidth, height, strip);
    out = buildTiffHeader(paddedWidth, height, static_cast<std::uint32_t>(strip.size()), false,
                          true, description, privateTag);
    out.insert(out.end(), strip.begin(), strip.end());
    return true;
}

// Decodes into packed 1-bit rows of packedRowBytes(width) bytes each. A reader that could not be
// set up fails on the first row, so every failure ends with rows empty.
bool decodeG4(ByteView strip, int width, int height, ByteBuffer& rows) {
    rows.clear();
    G4StripReader reader(strip, width, height);
    const std::size_t rowBytes = packedRowBytes(width);
    rows.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        if (!reader.readRow(static_cast<std::uint32_t>(y),
                            rows.data() + static_cast<std::size_t>(y) * rowBytes)) {
            rows.clear();
            return false;
        }
    }
    return true;
}

// Accepts only little-endian files with one directory at offset 8. Entries are walked until one
// begins with tag and type both 0, where the zero next-directory offset lies, and the number
// walked must equal the declared count. The sink is called only after the directory and the
// strip's bounds pass; a decode failure after that may leave part of an image in the sink, and
// info is left untouched.
bool parseTiff(ByteView data, PixelSink sink, void* context, TiffInfo& info) {
    const std::uint8_t* p = data.data();
    if (data.size() < 10 || p[0] != 'I' || p[1] != 'I' || readLe16(p + 2) != 42 ||
        readLe32(p + 4) != 8) {
        return false;
    }
    const std::uint32_t declared = readLe16(p + 8);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    // Without a photometric entry 1 bits come out 255; missing bits per sample or compression stay
    // 0 and fail the checks after the walk.
    std::uint32_t photometric = 1;
    bool fillOrderOne = false;
    std::optional<std::uint32_t> rowsPerStrip;
    std::optional<std::uint32_t> stripOffset;
    std::optional<std::uint32_t> stripBytes;
    std::string description;

    // The offset is compared before 8 is added so the test cannot wrap; the rational must be
    // exactly 300/1.
    auto rationalIs300 = [&](std::uint32_t offset) {
        return offset <= data.size() && data.size() - offset >= 8 &&
               readLe32(p + offset) == kResolution && readLe32(p + offset + 4) == 1;
    };

    std::uint32_t read = 0;
    for (std::size_t at = 10;; at += 12) {
        if (data.size() < at + 4) {
            return false;
        }
        const auto tag = static_cast<std::uint16_t>(readLe16(p + at));
        const auto type = static_cast<std::uint16_t>(readLe16(p + at + 2));
        if (tag == 0 && type == 0) {
            break;
        }
        if (data.size() < at + 12) {
            return false;
        }
        const std::uint32_t count = readLe32(p + at + 4);
        const std::uint32_t value = readLe32(p + at + 8);
        const std::uint32_t shortValue = value & 0xFFFFu;
        ++read;
        // Each recognised tag needs exactly one value of its expected type; anything else rejects
        // the file.
        auto is = [&](std::uint16_t wantedType) { return type == wantedType && count == 1; };
        switch (tag) {
            case kImageWidth:
            case kImageLength:
            case kStripOffsets:
            case kRowsPerStrip:
            case kStripByteCounts:
            // T6 options must equal kT6OptionsValue; the private end tag is type-checked and its
            // value ignored.
            case kT6Options:
            case kTiffPrivateEndTag:
                if (!is(kLong)) {
                    return false;
                }
                if (tag == kImageWidth) {
                    width = value;
                } else if (tag == kImageLength) {
                    height = value;
                } else if (tag == kStripOffsets) {
                    stripOffset = value;
                } else if (tag == kRowsPerStrip) {
                    rowsPerStrip = value;
                } else if (tag == kStripByteCounts) {
                    stripBytes = value;
                } else if (tag == kT6Options && value != kT6OptionsValue) {
                    return false;
                }
                break;
            case kBitsPerSample:
            case kCompression:
            case kPhotometric:
            case kFillOrder:
            case kResolutionUnit:
                if (!is(kShort)) {
                    return false;
                }
                if (tag == kBitsPerSample) {
                    bits = shortValue;
                } else if (tag == kCompression) {
                    compression = shortValue;
                } else if (tag == kPhotometric) {
                    photometric = shortValue;
                } else if (tag == kFillOrder) {
                    fillOrderOne = shortValue == 1;
                    if (!fillOrderOne) {
                        return false;
                    }
                } else if (shortValue != 1) {
                    return false;  // resolution unit
                }
                break;
            case kXResolution:
            case kYResolution:
                if (!is(kRational) || !rationalIs300(value)) {
                    return false;
                }
                break;
            case kImageDescription: {
                // The count includes the NUL. Up to four bytes come from the entry's own value
                // field; longer text must lie wholly inside data. The text ends at the first NUL
                // or after count bytes.
                if (type != kAscii || count == 0) {
                    return false;
                }
                const std::uint8_t* text = p + at + 8;
                if (count > 4) {
                    if (value > data.size() || data.size() - value < count) {
                        return false;
                    }
                    text = p + value;
                }
                const auto* end = static_cast<const std::uint8_t*>(std::memchr(text, 0, count));
                description.assign(text, end != nullptr ? end : text + count);
                break;
            }
            default:
                // Unlisted tags, samples per pixel among them, are skipped unchecked.
                break;  // other tags are skipped
        }
    }
    // Rows per strip, when present, must cover the whole image; 8-bit data must be uncompressed;
    // only photometric 0 and 1 pass. A strip offset is required; a byte count is required only for
    // 1-bit data.
    if (read != declared || !fillOrderOne || !validImageSize(width, height) ||
        (rowsPerStrip && *rowsPerStrip != height) || (bits != 1 && bits != 8) ||
        (compression != kCompressionNone && compression != kCompressionG4) ||
        (bits == 8 && compression != kCompressionNone) || (photometric != 0 && photometric != 1) ||
        !stripOffset) {
        return false;
    }
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    const std::size_t offset = *stripOffset;
    const std::size_t rowBytes = packedRowBytes(w);
    const std::size_t rowsSize = rowBytes * height;
    if (offset > data.size()) {
        return false;
    }
    const std::size_t available = data.size() - offset;
    const std::size_t count = pixelCount(w, h);
    // For 8-bit data the byte count is not consulted: width × height bytes must follow the offset.
    if (bits == 8) {
        if (available < count) {
            return false;
        }
        std::uint8_t* pixels = sink(context, w, h);
        if (pixels == nullptr) {
            return false;
        }
        std::memcpy(pixels, p + offset, count);
    } else {
        if (!stripBytes || *stripBytes > available) {
            return false;
        }
        const ByteView strip(p + offset, *stripBytes);
        // An uncompressed 1-bit strip must hold every packed row, height × rowBytes bytes; a Group
        // 4 strip's length is left to the decoder.
        if (compression != kCompressionG4 && strip.size() < rowsSize) {
            return false;
        }
        std::uint8_t* pixels = sink(context, w, h);
        if (pixels == nullptr) {
            return false;
        }
        // With photometric 1 a 1 bit is bright (255), with 0 it is dark; the filler matches,
        // paintRuns<0, 255> painting 0-bit runs as 0.
        const std::uint8_t one = photometric == 1 ? 255 : 0;
        if (compression == kCompressionG4) {
            // The decoder's runs are painted straight as pixels: no bit rows.
            G4StripReader reader(strip, w, h, one == 255 ? paintRuns<0, 255> : paintRuns<255, 0>);
            for (int y = 0; y < h; ++y) {
                if (!reader.readRow(static_cast<std::uint32_t>(y),
                                    pixels + static_cast<std::size_t>(y) * width)) {
                    return false;
                }
            }
        } else {
            const BitWidener widener(one, static_cast<std::uint8_t>(255 - one));
            for (int y = 0; y < h; ++y) {
                widener.row(strip.data() + static_cast<std::size_t>(y) * rowBytes, w,
                            pixels + static_cast<std::size_t>(y) * width);
            }
        }
    }
    // Set only here, after every row has been written.
    info.width = w;
    info.height = h;
    info.bitsPerSample = static_cast<int>(bits);
    info.compression = static_cast<int>(compression);
    info.description = std::move(description);
    return true;
}

// On failure the buffer is emptied, so no partial image remains.
bool parseTiff(ByteView data, ByteBuffer& pixels, TiffInfo& info) {
    BufferPixels target{&pixels, 0};
    if (!parseTiff(data, bufferPixels, &target, info)) {
        pixels.clear();
        return false;
    }
    return true;
}

}  // namespace rellith::codec
