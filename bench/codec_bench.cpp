// Speed of our codecs against the reference libraries, each comparison
// reported as a ratio (our time / reference time) at the end of one run:
// - the Group 4 encoder against libtiff's on a 640 x 480 bilevel image;
// - LZSS and adaptive Huffman against zlib level 9, compressing and
//   decompressing the same 640 x 480 grey image.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/bilevel.h"
#include "codec/huffman.h"
#include "codec/lzss.h"
#include "codec/tiff.h"

namespace {

using rellith::codec::ByteBuffer;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A document-like page: lines of "characters" (small blocks of varying
// width), ruled lines and a frame; 1 bits are black.
const ByteBuffer& bilevelRows() {
    static const ByteBuffer rows = [] {
        std::mt19937 random(1);
        std::vector<std::uint8_t> pixels(kWidth * kHeight, 255);
        auto fill = [&](int x0, int y0, int w, int h) {
            for (int y = y0; y < y0 + h && y < kHeight; ++y) {
                for (int x = x0; x < x0 + w && x < kWidth; ++x) {
                    pixels[static_cast<std::size_t>(y * kWidth + x)] = 0;
                }
            }
        };
        fill(10, 10, 620, 3);
        fill(10, 467, 620, 3);
        for (int line = 40; line < 440; line += 18) {
            int x = 30;
            while (x < 600) {
                const int w = 3 + static_cast<int>(random() % 7);
                if (random() % 6 != 0) {
                    fill(x, line + static_cast<int>(random() % 3), w,
                         9 + static_cast<int>(random() % 4));
                }
                x += w + 2 + static_cast<int>(random() % 4);
            }
        }
        ByteBuffer bits(kWidth / 8 * kHeight);
        rellith::codec::packRows(pixels.data(), kWidth, kHeight, 128, rellith::codec::OneBits::Dark,
                                 bits.data());
        return bits;
    }();
    return rows;
}

// A grey scene: smooth shading, sensor noise and some sharp-edged shapes.
const ByteBuffer& greyImage() {
    static const ByteBuffer image = [] {
        std::mt19937 random(2);
        ByteBuffer pixels(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int value = 60 + x / 8 + y / 6 + static_cast<int>(random() % 5);
                if ((x / 40 + y / 30) % 5 == 0) {
                    value = 220 + static_cast<int>(random() % 3);
                }
                pixels[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(value);
            }
        }
        return pixels;
    }();
    return image;
}

// A TIFF file in memory for libtiff to write into.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    toff_t position = 0;
};

tmsize_t memRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const auto n = std::min<tmsize_t>(size, static_cast<tmsize_t>(f->bytes.size() - f->position));
    std::memcpy(buffer, f->bytes.data() + f->position, static_cast<std::size_t>(n));
    f->position += static_cast<toff_t>(n);
    return n;
}
tmsize_t memWrite(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->position + static_cast<toff_t>(size) > f->bytes.size()) {
        f->bytes.resize(f->position + static_cast<toff_t>(size));
    }
    std::memcpy(f->bytes.data() + f->position, buffer, static_cast<std::size_t>(size));
    f->position += static_cast<toff_t>(size);
    return size;
}
toff_t memSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    f->position = (whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? f->position
                                        : f->bytes.size()) +
                  offset;
    return f->position;
}
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

std::size_t libtiffG4File(const ByteBuffer& rows) {
    MemoryFile file;
    file.bytes.reserve(16384);
    TIFF* tiff = TIFFClientOpen("bench", "w", &file, memRead, memWrite, memSeek, memClose, memSize,
                                memMap, memUnmap);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFWriteEncodedStrip(tiff, 0, const_cast<std::uint8_t*>(rows.data()),
                          static_cast<tmsize_t>(rows.size()));
    TIFFClose(tiff);
    return file.bytes.size();
}

void G4_Ours(benchmark::State& state) {
    const ByteBuffer& rows = bilevelRows();
    ByteBuffer out;
    for (auto _ : state) {
        out.clear();
        rellith::codec::encodeG4(rows.data(), kWidth, kHeight, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(G4_Ours);

void G4_Libtiff(benchmark::State& state) {
    const ByteBuffer& rows = bilevelRows();
    std::size_t size = 0;
    for (auto _ : state) {
        size = libtiffG4File(rows);
        benchmark::DoNotOptimize(size);
    }
    state.counters["file bytes"] = static_cast<double>(size);
}
BENCHMARK(G4_Libtiff);

void Lzss_Compress(benchmark::State& state) {
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::lzssCompress(greyImage(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(Lzss_Compress);

void Lzss_Decompress(benchmark::State& state) {
    ByteBuffer stream;
    rellith::codec::lzssCompress(greyImage(), stream);
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::lzssDecompress(stream, out, greyImage().size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(Lzss_Decompress);

void Huffman_Compress(benchmark::State& state) {
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::huffmanCompress(greyImage(), kWidth, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(Huffman_Compress);

void Huffman_Decompress(benchmark::State& state) {
    ByteBuffer stream;
    rellith::codec::huffmanCompress(greyImage(), kWidth, stream);
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::huffmanDecompress(stream, out, greyImage().size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(Huffman_Decompress);

void Zlib9_Compress(benchmark::State& state) {
    const ByteBuffer& image = greyImage();
    ByteBuffer out(compressBound(image.size()));
    uLongf length = 0;
    for (auto _ : state) {
        length = out.size();
        compress2(out.data(), &length, image.data(), image.size(), 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(Zlib9_Compress);

void Zlib9_Decompress(benchmark::State& state) {
    const ByteBuffer& image = greyImage();
    ByteBuffer stream(compressBound(image.size()));
    uLongf length = stream.size();
    compress2(stream.data(), &length, image.data(), image.size(), 9);
    ByteBuffer out(image.size());
    for (auto _ : state) {
        uLongf produced = out.size();
        uncompress(out.data(), &produced, stream.data(), length);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(Zlib9_Decompress);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> ratios[] = {
        {"G4_Ours", "G4_Libtiff"},
        {"Lzss_Compress", "Zlib9_Compress"},
        {"Lzss_Decompress", "Zlib9_Decompress"},
        {"Huffman_Compress", "Zlib9_Compress"},
        {"Huffman_Decompress", "Zlib9_Decompress"},
    };
    std::printf("\ntime ratios (ours / reference; below 1 means ours is faster)\n");
    for (const auto& [ours, reference] : ratios) {
        const auto a = reporter.times.find(ours);
        const auto b = reporter.times.find(reference);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0) {
            std::printf("  %-20s / %-18s %6.2f\n", ours, reference, a->second / b->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
