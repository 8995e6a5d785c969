// Memory JPEG and CJpegInterface: results in the caller's buffer, the
// memory source's end-of-data handling, the size limits, and djpeg as the
// independent reader of our JPEG.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "codec/compression.h"
#include "codec/jpeg_memory.h"
#include "codec_samples.h"
#include "rellith/jpeg_interface.h"

// Declared so `run` can hand djpeg this process's environment through posix_spawnp.
extern char** environ;

namespace {

using codec_samples::Bytes;

// The result code of JpegCompressData and the buffer after the call. The buffer holds the JPEG
// when the result is 0, and the whole buffer as the call left it otherwise.
struct Compressed {
    int result;
    Bytes jpeg;
};

// Copies the pixels into the start of a zeroed buffer of `bufferSize` bytes, so `bufferSize` must
// be at least the pixel count. JpegCompressData then reads the pixels from that same buffer and
// writes the JPEG back into it, reporting the JPEG's size through `length`.
Compressed compress(const codec_samples::Image& image, std::size_t bufferSize, int quality) {
    Bytes buffer(bufferSize, 0);
    std::copy(image.pixels.begin(), image.pixels.end(), buffer.begin());
    uint32_t length = 0;
    JpegImageSize size{image.width, image.height};
    CJpegInterface jpeg;
    const int result = jpeg.JpegCompressData(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                             &length, &size, quality, JPEG_METHOD_SLOW_INTEGER);
    // On success the buffer is cut to the JPEG. On failure it keeps its full size, so a test can
    // check that the pixels were left as they were.
    buffer.resize(result == 0 ? length : buffer.size());
    return {result, buffer};
}

// `pixels` starts at 99 and `size` at {-1, -1}, so a test can tell whether the call wrote them.
// The empty-input case expects both to be 0 afterwards.
struct Decompressed {
    int result;
    uint32_t pixels;
    JpegImageSize size;
    Bytes buffer;
};

// The JPEG is given to the decoder as `jpeg.size()` bytes of data in a buffer of declared capacity
// `bufferSize`. The vector is made at least as long as the JPEG so the copy fits even when the
// capacity is smaller. It is then cut to `bufferSize`, leaving only what the decoder could use.
Decompressed decompress(const Bytes& jpeg, std::size_t bufferSize) {
    Bytes buffer(std::max(bufferSize, jpeg.size()), 0);
    std::copy(jpeg.begin(), jpeg.end(), buffer.begin());
    Decompressed out{0, 99, {-1, -1}, {}};
    CJpegInterface codec;
    out.result =
        codec.JpegDecompressData(buffer.data(), static_cast<uint32_t>(jpeg.size()),
                                 static_cast<uint32_t>(bufferSize), &out.pixels, &out.size);
    buffer.resize(bufferSize);
    out.buffer = buffer;
    return out;
}

// Each sample is compressed at quality 95 and decoded again. The buffer is twice the pixel count
// plus 4096, so neither direction runs short. The JPEG must start with the 0xFF 0xD8 start marker.
TEST(CJpegInterface, CompressesAndDecompressesInTheCallersBuffer) {
    for (const auto& image : codec_samples::images()) {
        SCOPED_TRACE(image.name);
        const Compressed jpeg = compress(image, image.pixels.size() * 2 + 4096, 95);
        ASSERT_EQ(jpeg.result, 0);
        ASSERT_GT(jpeg.jpeg.size(), 2u);
        EXPECT_EQ(jpeg.jpeg[0], 0xFF);
        EXPECT_EQ(jpeg.jpeg[1], 0xD8);
        const Decompressed pixels = decompress(jpeg.jpeg, image.pixels.size() * 2 + 4096);
        ASSERT_EQ(pixels.result, 0);
        EXPECT_EQ(pixels.pixels, image.pixels.size());
        EXPECT_EQ(pixels.size.width, image.width);
        EXPECT_EQ(pixels.size.height, image.height);
        // Only the first pixel-count bytes are compared, because the rest of the buffer is spare
        // capacity.
        const Bytes decoded(
            pixels.buffer.begin(),
            pixels.buffer.begin() + static_cast<std::ptrdiff_t>(image.pixels.size()));
        EXPECT_LT(codec_samples::meanAbsoluteError(decoded, image.pixels), 2.0);
    }
}

// At quality 100, noise compresses to more bytes than its own pixel count, so a buffer of exactly
// that size cannot hold the JPEG. Result 3 comes back and the buffer still holds the original
// pixels.
TEST(CJpegInterface, AResultLargerThanTheBufferKeepsThePixels) {
    const auto noise = codec_samples::noise();
    const Compressed jpeg = compress(noise, noise.pixels.size(), 100);
    EXPECT_EQ(jpeg.result, 3);
    EXPECT_EQ(jpeg.jpeg, noise.pixels);
}

TEST(CJpegInterface, RefusesBadPointersAndSizes) {
    Bytes buffer(64 * 64, 128);
    uint32_t length = 0;
    uint32_t count = 0;
    JpegImageSize size{64, 64};
    CJpegInterface jpeg;
    EXPECT_EQ(jpeg.JpegCompressData(nullptr, 4096, &length, &size, 80, JPEG_METHOD_SLOW_INTEGER),
              1);
    EXPECT_EQ(
        jpeg.JpegCompressData(buffer.data(), 4096, nullptr, &size, 80, JPEG_METHOD_SLOW_INTEGER),
        1);
    EXPECT_EQ(
        jpeg.JpegCompressData(buffer.data(), 4096, &length, nullptr, 80, JPEG_METHOD_SLOW_INTEGER),
        1);
    EXPECT_EQ(jpeg.JpegDecompressData(buffer.data(), 100, 4096, nullptr, &size), 1);
    EXPECT_EQ(jpeg.JpegDecompressData(buffer.data(), 100, 4096, &count, nullptr), 1);
    // A page that cannot be read.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // IsBadPointer gives 1 for null, 2 for an address whose page cannot be read (PROT_NONE), and 0
    // for readable memory.
    EXPECT_EQ(rellith::IsBadPointer(page), 2);
    EXPECT_EQ(rellith::IsBadPointer(nullptr), 1);
    EXPECT_EQ(rellith::IsBadPointer(buffer.data()), 0);
    // The unreadable page is refused with 1 both as the JPEG data and as the image-size struct.
    EXPECT_EQ(jpeg.JpegDecompressData(static_cast<unsigned char*>(page), 100, 4096, &count, &size),
              1);
    EXPECT_EQ(jpeg.JpegCompressData(buffer.data(), 4096, &length, static_cast<JpegImageSize*>(page),
                                    80, JPEG_METHOD_SLOW_INTEGER),
              1);
    munmap(page, 4096);
    // The image must fit the buffer and lie within 1..2048 on each side.
    for (const JpegImageSize bad : {JpegImageSize{65, 64}, JpegImageSize{0, 10},
                                    JpegImageSize{2049, 1}, JpegImageSize{-64, -64}}) {
        // 65x64 is 4160 pixels, more than the 4096-byte buffer. 0 and -64 lie below 1, and 2049
        // lies above 2048.
        size = bad;
        EXPECT_EQ(jpeg.JpegCompressData(buffer.data(), 4096, &length, &size, 80,
                                        JPEG_METHOD_SLOW_INTEGER),
                  1);
    }
    // A JPEG said to be longer than the buffer that holds it.
    EXPECT_EQ(jpeg.JpegDecompressData(buffer.data(), 4097, 4096, &count, &size), 1);
}

// The JPEG is cut to two thirds of its bytes (integer division) and decoded into a buffer of
// exactly the pixel count. The call still returns 0 with the full width and height. Empty input
// returns 4, and zeroes the pixel count and width it was given as 99 and -1.
TEST(CJpegInterface, ACutStreamEndsWithTheFakeEndMarkerAnEmptyOneFails) {
    const auto image = codec_samples::gradient();
    const Compressed jpeg = compress(image, image.pixels.size() + 4096, 90);
    ASSERT_EQ(jpeg.result, 0);
    const Bytes cut(jpeg.jpeg.begin(),
                    jpeg.jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.jpeg.size() * 2 / 3));
    const Decompressed partial = decompress(cut, image.pixels.size());
    EXPECT_EQ(partial.result, 0);
    EXPECT_EQ(partial.size.width, image.width);
    EXPECT_EQ(partial.size.height, image.height);

    const Decompressed empty = decompress({}, image.pixels.size());
    EXPECT_EQ(empty.result, 4);
    EXPECT_EQ(empty.pixels, 0u);
    EXPECT_EQ(empty.size.width, 0);
}

// A capacity of exactly the pixel count succeeds. One row less (`width` bytes) or a single byte
// less returns 4, so the whole image must fit.
TEST(CJpegInterface, ABufferOneRowShortFails) {
    const auto image = codec_samples::gradient();
    const Compressed jpeg = compress(image, image.pixels.size() + 4096, 90);
    ASSERT_EQ(jpeg.result, 0);
    EXPECT_EQ(decompress(jpeg.jpeg, image.pixels.size()).result, 0);
    EXPECT_EQ(decompress(jpeg.jpeg, image.pixels.size() - image.width).result, 4);
    EXPECT_EQ(decompress(jpeg.jpeg, image.pixels.size() - 1).result, 4);
}

// A grey JPEG made by libjpeg alone, of any size.
Bytes libjpegImage(int width, int height) {
    // Builds the JPEG straight through libjpeg, as a reference outside CJpegInterface. The
    // standard error manager's error_exit ends the process on a libjpeg error rather than
    // returning.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates `out` itself and sets `size` when compression finishes.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(static_cast<std::size_t>(width), 77);
    // The same 77-valued row is written for every scanline; jpeg_write_scanlines advances
    // `next_scanline` by one each time.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&cinfo, &rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes jpeg(out, out + size);
    // The memory destination's buffer belongs to the caller and is released with free after its
    // bytes are copied.
    free(out);
    return jpeg;
}

// The capacity is 2049 * 2 plus the JPEG's size. That holds 4098 pixels, enough for 2049x2 and
// 2x2049 alike, so their refusal comes from the 2048 limit and not from a short buffer.
// CJpegInterface refuses with 4, and DecompressImageData with false.
TEST(MemoryJpeg, RefusesImagesWiderOrTallerThan2048) {
    for (const auto& [width, height, accepted] :
         {std::tuple{2048, 2, true}, std::tuple{2049, 2, false}, std::tuple{2, 2049, false}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Bytes jpeg = libjpegImage(width, height);
        EXPECT_EQ(decompress(jpeg, 2049 * 2 + jpeg.size()).result, accepted ? 0 : 4);
        KSTRING data(jpeg.data(), static_cast<uint32_t>(jpeg.size()), true, false);
        EXPECT_EQ(rellith::DecompressImageData(&data, 3, false, 0), accepted);
    }
}

// --- djpeg --------------------------------------------------------------------

int run(const std::vector<std::string>& arguments) {
    // The argv pointers point into `arguments`, which outlives the spawn. The array must end in
    // nullptr.
    std::vector<char*> argv;
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp finds the program through PATH. A spawn failure, or a child that did not exit
    // normally, gives -1 instead of an exit code.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Djpeg, ReadsOurJpeg) {
    // The process id in the base name keeps concurrent runs from sharing files.
    const std::string base = ::testing::TempDir() + "/rellith_djpeg_" + std::to_string(getpid());
    for (const auto& image :
         {codec_samples::gradient(), codec_samples::noise(), codec_samples::wide()}) {
        for (const int mode : {3, 4}) {
            SCOPED_TRACE(image.name + " mode " + std::to_string(mode));
            KSTRING data(image.pixels.data(), static_cast<uint32_t>(image.pixels.size()), true,
                         false);
            ASSERT_TRUE(rellith::CompressImageData(&data, mode, image.width, image.width,
                                                   image.height, 85, 0));
            // The JPEG is copied out because DecompressImageData later rewrites `data` with the
            // decoded pixels.
            const Bytes jpeg(data.data(), data.data() + data.length());
            {
                std::ofstream out(base + ".jpg", std::ios::binary);
                out.write(reinterpret_cast<const char*>(jpeg.data()),
                          static_cast<std::streamsize>(jpeg.size()));
            }
            ASSERT_EQ(run({"djpeg", "-pnm", "-outfile", base + ".pgm", base + ".jpg"}), 0)
                << "djpeg (libjpeg-turbo-progs) must be installed";
            const Bytes pgm = readFile(base + ".pgm");
            // djpeg writes a binary greyscale PGM. Its header, for example "P5\n64 32\n255\n" for
            // a 64x32 image, shows that djpeg read one component at the image's size.
            const std::string header = "P5\n" + std::to_string(image.width) + " " +
                                       std::to_string(image.height) + "\n255\n";
            ASSERT_GE(pgm.size(), header.size());
            EXPECT_EQ(
                std::string(pgm.begin(), pgm.begin() + static_cast<std::ptrdiff_t>(header.size())),
                header);
            const Bytes theirs(pgm.begin() + static_cast<std::ptrdiff_t>(header.size()), pgm.end());
            // Our decoder with the slow transform gives djpeg's pixels exactly.
            int width = 0;
            int height = 0;
            ASSERT_TRUE(rellith::DecompressImageData(&data, 3, width, height, true, 0));
            EXPECT_EQ(theirs, Bytes(data.data(), data.data() + data.length()));
        }
    }
    // Removal only runs after every case passes, since a failed ASSERT leaves the test early.
    std::remove((base + ".jpg").c_str());
    std::remove((base + ".pgm").c_str());
}

}  // namespace
