// Speed of our codecs against the libraries they sit beside, both sides run
// on the same images in one run, each comparison reported at the end as a
// speed ratio (reference time / our time; 1.0 means as fast, above 1 faster),
// taken from the medians when the run has repetitions:
// - Group 4: our encoder writing a TIFF of bit rows against libtiff writing
//   the same strip; our TIFF reader (1-bit pixels widened to 8-bit) against
//   libtiff reading the same file into bit rows;
// - the roads a program takes (DecodeImage of a Group 4 TIFF, compression
//   modes 3 and 4 on a string) against the same libraries;
// - JPEG: our memory compressor against libjpeg called directly with the
//   same settings, for the slow and the fast integer transform, on the
//   photo and on a 640 x 480 one, and decompression;
// - LZSS and adaptive Huffman against zlib level 9 on a 640 x 480 grey image.
// The Group 4 and JPEG images are 2048 x 1536: a page of text, a mostly
// white form and a photo-like scene (thresholded for the bilevel codecs). Throughput counts
// one byte per pixel. Each pair is checked to produce the same bytes.
//
// Run with repetitions on a shared machine, interleaved so that a change of
// load falls on both sides of a pair alike, e.g.
//   codec_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true
// For instruction counts, which a busy machine does not disturb, run one
// iteration of one benchmark under callgrind, collecting inside the work
// function (oursWriteG4, libtiffWriteG4, parseTiff, libtiffReadG4,
// oursJpegCompress, libjpegCompress), e.g.
//   valgrind --tool=callgrind --toggle-collect='*oursWriteG4*' codec_bench
//       --benchmark_filter='^G4Write_Ours/page$' --benchmark_min_time=0
// A pattern names one function only: '*parseTiff*' would match the outer
// parseTiff on entry and the inner one on entry again, toggling collection
// off; '*parseTiff(*vector*' names the one the benchmark calls.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/bilevel.h"
#include "codec/compression.h"
#include "codec/huffman.h"
#include "codec/image_formats.h"
#include "codec/jpeg_memory.h"
#include "codec/lzss.h"
#include "codec/tiff.h"

namespace {

using rellith::codec::ByteBuffer;

constexpr int kPageWidth = 2048;
constexpr int kPageHeight = 1536;
constexpr int kJpegQuality = 80;

struct Image {
    int width;
    int height;
    ByteBuffer pixels;  // 8-bit grey
    ByteBuffer rows;    // bit rows, 1 = black (below 128)
};

ByteBuffer packDark(const ByteBuffer& pixels, int width, int height) {
    ByteBuffer rows(rellith::codec::packedRowBytes(width) * static_cast<std::size_t>(height));
    rellith::codec::packRows(pixels.data(), width, height, 128, rellith::codec::OneBits::Dark,
                             rows.data());
    return rows;
}

// Blackens a block of a page, cut at its edges.
void fillBlack(Image& image, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h && y < image.height; ++y) {
        for (int x = x0; x < x0 + w && x < image.width; ++x) {
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = 0;
        }
    }
}

// A document-like page: lines of "characters" (small blocks of varying
// width), ruled lines and a frame.
Image makePage(int width, int height) {
    std::mt19937 random(1);
    Image image{width, height, ByteBuffer(static_cast<std::size_t>(width) * height, 255), {}};
    auto fill = [&](int x0, int y0, int w, int h) { fillBlack(image, x0, y0, w, h); };
    fill(10, 10, width - 20, 3);
    fill(10, height - 13, width - 20, 3);
    for (int line = 40; line < height - 40; line += 18) {
        int x = 30;
        while (x < width - 40) {
            const int w = 3 + static_cast<int>(random() % 7);
            if (random() % 6 != 0) {
                fill(x, line + static_cast<int>(random() % 3), w,
                     9 + static_cast<int>(random() % 4));
            }
            x += w + 2 + static_cast<int>(random() % 4);
        }
    }
    image.rows = packDark(image.pixels, width, height);
    return image;
}

// A form: a frame, ruled lines, boxes and a few lines of "characters"; most
// of the page is white.
Image makeForm(int width, int height) {
    std::mt19937 random(3);
    Image image{width, height, ByteBuffer(static_cast<std::size_t>(width) * height, 255), {}};
    auto fill = [&](int x0, int y0, int w, int h) { fillBlack(image, x0, y0, w, h); };
    fill(20, 20, width - 40, 4);
    fill(20, height - 24, width - 40, 4);
    fill(20, 20, 4, height - 40);
    fill(width - 24, 20, 4, height - 40);
    for (int line = 120; line < height - 60; line += 60) {
        fill(40, line, width - 80, 2);
        fill(width / 2, line - 40, 2, 40);
        if (random() % 4 == 0) {
            for (int x = 60; x < width / 3;) {
                const int w = 3 + static_cast<int>(random() % 7);
                fill(x, line - 20 + static_cast<int>(random() % 3), w, 10);
                x += w + 2 + static_cast<int>(random() % 4);
            }
        }
    }
    image.rows = packDark(image.pixels, width, height);
    return image;
}

// A photo-like scene: smooth shading, sensor noise and sharp-edged shapes.
Image makePhoto(int width, int height) {
    std::mt19937 random(2);
    Image image{width, height, ByteBuffer(static_cast<std::size_t>(width) * height), {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int value = 40 + (x * 160) / width + (y * 40) / height + static_cast<int>(random() % 9);
            if ((x / 128 + y / 96) % 5 == 0) {
                value = 220 + static_cast<int>(random() % 3);
            }
            const int dx = x - width / 3;
            const int dy = y - height / 2;
            if (dx * dx + dy * dy < (height / 5) * (height / 5)) {
                value = 30 + static_cast<int>(random() % 5);
            }
            image.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(value);
        }
    }
    image.rows = packDark(image.pixels, width, height);
    return image;
}

const Image& page() {
    static const Image image = makePage(kPageWidth, kPageHeight);
    return image;
}

const Image& form() {
    static const Image image = makeForm(kPageWidth, kPageHeight);
    return image;
}

const Image& photo() {
    static const Image image = makePhoto(kPageWidth, kPageHeight);
    return image;
}

// The 640 x 480 grey image of the entropy coders.
const Image& smallPhoto() {
    static const Image image = makePhoto(640, 480);
    return image;
}

void setThroughput(benchmark::State& state, const Image& image) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.pixels.size()));
}

// A TIFF file in memory for libtiff, mapped for reading.
struct MemoryFile {
    ByteBuffer bytes;
    toff_t position = 0;
};

tmsize_t memRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const auto n = std::min<tmsize_t>(
        size,
        static_cast<tmsize_t>(f->bytes.size() - std::min<toff_t>(f->position, f->bytes.size())));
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
int memMap(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemoryFile*>(h);
    *base = f->bytes.data();
    *size = f->bytes.size();
    return 1;
}
void memUnmap(thandle_t, void*, toff_t) {}

TIFF* openMemory(MemoryFile& file, const char* mode) {
    return TIFFClientOpen("bench", mode, &file, memRead, memWrite, memSeek, memClose, memSize,
                          memMap, memUnmap);
}

// libtiff writes a whole Group 4 file of the bit rows; the strip is left in
// strip for the comparison.
[[gnu::noinline]] void libtiffWriteG4(const Image& image, MemoryFile& file) {
    file.bytes.clear();
    file.position = 0;
    TIFF* tiff = openMemory(file, "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
    TIFFWriteEncodedStrip(tiff, 0, const_cast<std::uint8_t*>(image.rows.data()),
                          static_cast<tmsize_t>(image.rows.size()));
    TIFFClose(tiff);
}

// Our writer's work for the same file: the strip, then the header before it.
[[gnu::noinline]] void oursWriteG4(const Image& image, ByteBuffer& strip, ByteBuffer& file) {
    strip.clear();
    rellith::codec::encodeG4(image.rows.data(), image.width, image.height, strip);
    file = rellith::codec::buildTiffHeader(image.width, image.height,
                                           static_cast<std::uint32_t>(strip.size()), false, true,
                                           std::nullopt, false);
    file.insert(file.end(), strip.begin(), strip.end());
}

void fail(const char* what) {
    std::fprintf(stderr, "codec_bench: %s\n", what);
    std::exit(1);
}

// The strip of a file libtiff wrote, to check ours is the same.
ByteBuffer libtiffStrip(MemoryFile& file) {
    file.position = 0;
    TIFF* tiff = openMemory(file, "r");
    ByteBuffer strip(static_cast<std::size_t>(TIFFRawStripSize(tiff, 0)));
    TIFFReadRawStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tiff);
    return strip;
}

void G4Write_Ours(benchmark::State& state, const Image& (*image)()) {
    ByteBuffer strip;
    ByteBuffer file;
    for (auto _ : state) {
        oursWriteG4(image(), strip, file);
        benchmark::DoNotOptimize(file.data());
    }
    MemoryFile reference;
    libtiffWriteG4(image(), reference);
    if (strip != libtiffStrip(reference)) {
        fail("our Group 4 strip differs from libtiff's");
    }
    setThroughput(state, image());
    state.counters["strip"] = static_cast<double>(strip.size());
}

void G4Write_Libtiff(benchmark::State& state, const Image& (*image)()) {
    MemoryFile file;
    file.bytes.reserve(1 << 20);
    for (auto _ : state) {
        libtiffWriteG4(image(), file);
        benchmark::DoNotOptimize(file.bytes.data());
    }
    setThroughput(state, image());
}

// The whole writer from 8-bit pixels (packing, encoding, header), for
// information: libtiff has no counterpart that starts from 8-bit pixels.
void G4WriteFromPixels_Ours(benchmark::State& state, const Image& (*image)()) {
    ByteBuffer file;
    for (auto _ : state) {
        rellith::codec::writeTiff(file, image().pixels, image().width, image().height, false, true,
                                  std::nullopt, false, 128);
        benchmark::DoNotOptimize(file.data());
    }
    setThroughput(state, image());
}

ByteBuffer ourG4File(const Image& image) {
    ByteBuffer file;
    rellith::codec::writeTiff(file, image.pixels, image.width, image.height, false, true,
                              std::nullopt, false, 128);
    return file;
}

void TiffRead_Ours(benchmark::State& state, const Image& (*image)()) {
    const ByteBuffer file = ourG4File(image());
    ByteBuffer pixels(image().pixels.size());  // as from the previous iteration
    rellith::codec::TiffInfo info;
    for (auto _ : state) {
        if (!rellith::codec::parseTiff(file, pixels, info)) {
            fail("our reader refused our file");
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // Below the threshold became black, and black reads back as 0.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != (image().pixels[i] < 128 ? 0 : 255)) {
            fail("our reader's pixels differ from the image");
        }
    }
    setThroughput(state, image());
}

// libtiff reads the file into bit rows.
[[gnu::noinline]] void libtiffReadG4(MemoryFile& file, ByteBuffer& rows) {
    file.position = 0;
    TIFF* tiff = openMemory(file, "r");
    TIFFReadEncodedStrip(tiff, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(tiff);
}

void TiffRead_Libtiff(benchmark::State& state, const Image& (*image)()) {
    MemoryFile file{ourG4File(image()), 0};
    ByteBuffer rows(image().rows.size());
    for (auto _ : state) {
        libtiffReadG4(file, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    if (rows != image().rows) {
        fail("libtiff's rows differ from the image");
    }
    setThroughput(state, image());
}

// The whole road of a received image: DecodeImage on an image object whose
// data holds the file (refilled outside the timing).
void TiffRead_Road(benchmark::State& state, const Image& (*image)()) {
    const ByteBuffer file = ourG4File(image());
    rellith::ImageObject object;
    for (auto _ : state) {
        state.PauseTiming();
        object.data.string().Assign(file.data(), static_cast<std::uint32_t>(file.size()));
        object.format = rellith::kFormatTiffG4;
        state.ResumeTiming();
        if (!rellith::DecodeImage(object, false, false)) {
            fail("DecodeImage refused our file");
        }
        benchmark::DoNotOptimize(object.data.string().data());
    }
    setThroughput(state, image());
}

// libjpeg called directly: memory destination, grey, the same settings as
// our compressor (quality forced to baseline, no smoothing).
[[gnu::noinline]] ByteBuffer libjpegCompress(const Image& image, J_DCT_METHOD method) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = method;
    jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(image.pixels.data()) +
                       static_cast<std::size_t>(cinfo.next_scanline) * image.width;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    ByteBuffer out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

[[gnu::noinline]] ByteBuffer oursJpegCompress(const Image& image, J_DCT_METHOD method) {
    ByteBuffer out;
    rellith::codec::jpegCompress(image.pixels.data(), image.pixels.size(), image.width,
                                 image.height, kJpegQuality, 0, method, rellith::kJpegCaptureLimit,
                                 out);
    return out;
}

void JpegCompress_Ours(benchmark::State& state, const Image& (*image)(), J_DCT_METHOD method) {
    ByteBuffer out;
    for (auto _ : state) {
        out = oursJpegCompress(image(), method);
        benchmark::DoNotOptimize(out.data());
    }
    if (out.empty() || out != libjpegCompress(image(), method)) {
        fail("our JPEG differs from libjpeg's");
    }
    setThroughput(state, image());
    state.counters["jpeg"] = static_cast<double>(out.size());
}

void JpegCompress_Libjpeg(benchmark::State& state, const Image& (*image)(), J_DCT_METHOD method) {
    for (auto _ : state) {
        ByteBuffer out = libjpegCompress(image(), method);
        benchmark::DoNotOptimize(out.data());
    }
    setThroughput(state, image());
}

// Compression mode 3 / 4 on a string holding the pixels (refilled outside
// the timing), the result replacing them.
void JpegCompress_Road(benchmark::State& state, const Image& (*image)(), J_DCT_METHOD method) {
    KSTRING data;
    const int mode = method == JDCT_IFAST ? IMAGE_COMPRESS_JPEG_FAST : IMAGE_COMPRESS_JPEG;
    for (auto _ : state) {
        state.PauseTiming();
        data.Assign(image().pixels.data(), static_cast<std::uint32_t>(image().pixels.size()));
        state.ResumeTiming();
        if (!rellith::CompressImageData(&data, mode, image().width, image().width, image().height,
                                        kJpegQuality, 0)) {
            fail("CompressImageData failed");
        }
        benchmark::DoNotOptimize(data.data());
    }
    setThroughput(state, image());
}

// libjpeg called directly: memory source, grey rows into a buffer.
void libjpegDecompress(const ByteBuffer& jpeg, J_DCT_METHOD method, ByteBuffer& pixels) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_GRAYSCALE;
    cinfo.dct_method = method;
    jpeg_start_decompress(&cinfo);
    pixels.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// Decompression mode 3 on a string holding the JPEG (refilled outside the
// timing), the pixels replacing it.
void JpegDecompress_Road(benchmark::State& state, const Image& (*image)()) {
    const ByteBuffer jpeg = libjpegCompress(image(), JDCT_ISLOW);
    ByteBuffer reference;
    libjpegDecompress(jpeg, JDCT_ISLOW, reference);
    KSTRING data;
    for (auto _ : state) {
        state.PauseTiming();
        data.Assign(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
        state.ResumeTiming();
        if (!rellith::DecompressImageData(&data, IMAGE_COMPRESS_JPEG, false, 0)) {
            fail("DecompressImageData failed");
        }
        benchmark::DoNotOptimize(data.data());
    }
    if (ByteBuffer(data.data(), data.data() + data.length()) != reference) {
        fail("our decoded JPEG differs from libjpeg's");
    }
    setThroughput(state, image());
}

void JpegDecompress_Libjpeg(benchmark::State& state, const Image& (*image)()) {
    const ByteBuffer jpeg = libjpegCompress(image(), JDCT_ISLOW);
    ByteBuffer pixels;
    for (auto _ : state) {
        libjpegDecompress(jpeg, JDCT_ISLOW, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    setThroughput(state, image());
}

#define BENCH_IMAGES(function)                                              \
    BENCHMARK_CAPTURE(function, page, page)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(function, form, form)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(function, photo, photo)->Unit(benchmark::kMicrosecond)

BENCH_IMAGES(G4Write_Ours);
BENCH_IMAGES(G4Write_Libtiff);
BENCH_IMAGES(G4WriteFromPixels_Ours);
BENCH_IMAGES(TiffRead_Ours);
BENCH_IMAGES(TiffRead_Road);
BENCH_IMAGES(TiffRead_Libtiff);
BENCHMARK_CAPTURE(JpegCompress_Ours, photo_slow, photo, JDCT_ISLOW)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegCompress_Libjpeg, photo_slow, photo, JDCT_ISLOW)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegCompress_Road, photo_slow, photo, JDCT_ISLOW)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegCompress_Ours, photo_fast, photo, JDCT_IFAST)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegCompress_Libjpeg, photo_fast, photo, JDCT_IFAST)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegDecompress_Road, photo, photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegDecompress_Libjpeg, photo, photo)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegCompress_Ours, small_slow, smallPhoto, JDCT_ISLOW)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(JpegCompress_Libjpeg, small_slow, smallPhoto, JDCT_ISLOW)
    ->Unit(benchmark::kMicrosecond);

void Lzss_Compress(benchmark::State& state) {
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::lzssCompress(smallPhoto().pixels, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(Lzss_Compress)->Unit(benchmark::kMicrosecond);

void Lzss_Decompress(benchmark::State& state) {
    ByteBuffer stream;
    rellith::codec::lzssCompress(smallPhoto().pixels, stream);
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::lzssDecompress(stream, out, smallPhoto().pixels.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(Lzss_Decompress)->Unit(benchmark::kMicrosecond);

void Huffman_Compress(benchmark::State& state) {
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::huffmanCompress(smallPhoto().pixels,
                                        static_cast<std::uint32_t>(smallPhoto().width), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(Huffman_Compress)->Unit(benchmark::kMicrosecond);

void Huffman_Decompress(benchmark::State& state) {
    ByteBuffer stream;
    rellith::codec::huffmanCompress(smallPhoto().pixels,
                                    static_cast<std::uint32_t>(smallPhoto().width), stream);
    ByteBuffer out;
    for (auto _ : state) {
        rellith::codec::huffmanDecompress(stream, out, smallPhoto().pixels.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(Huffman_Decompress)->Unit(benchmark::kMicrosecond);

void Zlib9_Compress(benchmark::State& state) {
    const ByteBuffer& image = smallPhoto().pixels;
    ByteBuffer out(compressBound(image.size()));
    uLongf length = 0;
    for (auto _ : state) {
        length = out.size();
        compress2(out.data(), &length, image.data(), image.size(), 9);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(Zlib9_Compress)->Unit(benchmark::kMicrosecond);

void Zlib9_Decompress(benchmark::State& state) {
    const ByteBuffer& image = smallPhoto().pixels;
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
BENCHMARK(Zlib9_Decompress)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratios: the median of
// the repetitions when there are any, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    medians[name] = run.GetAdjustedRealTime();
                }
            } else if (!run.error_occurred) {
                singles[name] = run.GetAdjustedRealTime();
            }
        }
    }
    const double* time(const std::string& name) const {
        if (const auto m = medians.find(name); m != medians.end()) {
            return &m->second;
        }
        const auto s = singles.find(name);
        return s != singles.end() ? &s->second : nullptr;
    }

private:
    std::map<std::string, double> medians;
    std::map<std::string, double> singles;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> ratios[] = {
        {"G4Write_Ours/page", "G4Write_Libtiff/page"},
        {"G4Write_Ours/form", "G4Write_Libtiff/form"},
        {"G4Write_Ours/photo", "G4Write_Libtiff/photo"},
        {"G4WriteFromPixels_Ours/page", "G4Write_Libtiff/page"},
        {"G4WriteFromPixels_Ours/form", "G4Write_Libtiff/form"},
        {"G4WriteFromPixels_Ours/photo", "G4Write_Libtiff/photo"},
        {"TiffRead_Ours/page", "TiffRead_Libtiff/page"},
        {"TiffRead_Ours/form", "TiffRead_Libtiff/form"},
        {"TiffRead_Ours/photo", "TiffRead_Libtiff/photo"},
        {"TiffRead_Road/page", "TiffRead_Libtiff/page"},
        {"TiffRead_Road/form", "TiffRead_Libtiff/form"},
        {"TiffRead_Road/photo", "TiffRead_Libtiff/photo"},
        {"JpegCompress_Ours/photo_slow", "JpegCompress_Libjpeg/photo_slow"},
        {"JpegCompress_Road/photo_slow", "JpegCompress_Libjpeg/photo_slow"},
        {"JpegCompress_Ours/photo_fast", "JpegCompress_Libjpeg/photo_fast"},
        {"JpegCompress_Ours/small_slow", "JpegCompress_Libjpeg/small_slow"},
        {"JpegDecompress_Road/photo", "JpegDecompress_Libjpeg/photo"},
        {"Lzss_Compress", "Zlib9_Compress"},
        {"Lzss_Decompress", "Zlib9_Decompress"},
        {"Huffman_Compress", "Zlib9_Compress"},
        {"Huffman_Decompress", "Zlib9_Decompress"},
    };
    std::printf("\nspeed ratios (reference time / our time; 1.00 = as fast, above 1 = faster)\n");
    for (const auto& [ours, reference] : ratios) {
        const double* a = reporter.time(ours);
        const double* b = reporter.time(reference);
        if (a != nullptr && b != nullptr && *a > 0) {
            std::printf("  %-30s vs %-32s %6.2f\n", ours, reference, *b / *a);
        }
    }
    benchmark::Shutdown();
    return 0;
}
