// Firmware file, version and package checks.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "firmware/firmware_checks.h"
#include "firmware/firmware_package.h"
#include "firmware_test_support.h"

namespace brindle::firmware {
namespace {

using test::craftFirmwareFile;

// One crafted file per row: kind and model choose where craftFirmwareFile writes the texts, length
// is the file size, and version and code are the texts written. checkedModel is the model the
// device reports, which checkFirmwareFile must also hand back.
struct FileCase {
    int kind;
    int model;
    std::size_t length;
    std::string version;
    std::string code;
    int checkedModel;
};

class PassingFiles : public testing::TestWithParam<FileCase> {};

// A row passes when the device reports checkedModel, and the file's version becomes the download
// version; checkFirmwareFileForModel runs the file's own tests without comparing against a
// reported model.
TEST_P(PassingFiles, PassWithTheirVersion) {
    const auto& c = GetParam();
    const auto file = craftFirmwareFile(c.kind, c.model, c.length, c.version, c.code);
    const auto check = checkFirmwareFile(file, c.kind, c.model, c.checkedModel);
    EXPECT_EQ(check.verdict, FileVerdict::Passed);
    EXPECT_EQ(check.downloadVersion, c.version);
    EXPECT_EQ(check.model, c.checkedModel);
    // The same file with the device answering as no known model; the
    // file's own tests, which the DFU road runs, still pass.
    EXPECT_EQ(checkFirmwareFile(file, c.kind, c.model, -1).verdict, FileVerdict::WrongDevice);
    EXPECT_EQ(checkFirmwareFileForModel(file, c.kind, c.model).verdict, FileVerdict::Passed);
}

// Lengths meet each model's minimum; for example, model 18's 196608 is exactly the size the
// refusal test shows one byte short of. The kind-5 model-3 row is also expected to report model 2.
INSTANTIATE_TEST_SUITE_P(
    Families, PassingFiles,
    testing::Values(
        FileCase{1, 0, 300, "V1.00.1", "Ozzandel", 0},
        FileCase{3, 1, 300, "V2.00.1", "xBrennock", 2},  // models 1-3 count as 2
        FileCase{3, 7, 300, "A1.02.3", "Pemmick", 7}, FileCase{1, 9, 300, "C1.02.3", "Cuvenna", 9},
        FileCase{1, 13, 130064, "1.23.XX", "HessalyB", 13},
        FileCase{1, 14, 113680, "NB-01.02", "Nimbrel", 14},
        FileCase{3, 15, 16400, "VK-02.01", "Voskar ", 15},
        FileCase{3, 17, 4096, "LV-03.00", "Lumivo", 17},
        FileCase{3, 18, 196608, "KS-01.00", "Kasprel", 18},
        FileCase{3, 20, 10300, "PV-01.06", "Pulvane", 20},
        FileCase{6, 23, 16400, "HV-02.00", "Halvern", 23},
        FileCase{7, 24, 16400, "QS-02.00", "Halvern", 24},
        FileCase{3, 22, 12400, "WB-01.00", "Wimbral", 22},
        FileCase{1, 26, 100, "Z", "", 26},  // no code test
        FileCase{2, 0, 1800, "1.00", "Ozzandel", 0}, FileCase{2, 5, 1800, "1.000", "Trovaine", 5},
        FileCase{2, 7, 1900, "1.000", "Pemmik", 7}, FileCase{2, 16, 1900, "1.000", "HessalyB", 16},
        FileCase{2, 19, 900, "ZT-01.00", "Zentro", 19},
        FileCase{4, 20, 10300, "R1.00.000", "Pulvane", 20}, FileCase{5, 3, 100, "R1.00.000", "", 2},
        FileCase{4, 8, 100, "C1.00.000", "Jorvast", 8}));

// Each refusal changes one thing in a file that otherwise matches a passing row, so the verdict
// names that one fault.
TEST(FirmwareFile, RefusalsByKind) {
    // Too short: the model text's last byte missing.
    auto file = craftFirmwareFile(1, 0, 272, "V1.00.1", "Ozzandel");
    EXPECT_EQ(checkFirmwareFile(file, 1, 0, 0).verdict, FileVerdict::TooShort);
    // Model 18 needs 196608 bytes although its texts end earlier.
    file = craftFirmwareFile(3, 18, 196607, "KS-01.00", "Kasprel");
    EXPECT_EQ(checkFirmwareFile(file, 3, 18, 18).verdict, FileVerdict::TooShort);
    // A kind-1 file of the DFU models must end in 'M'.
    file = craftFirmwareFile(1, 17, 4096, "LV-03.00", "Lumivo");
    // Overwrites the last byte that craftFirmwareFile set from the kind's lastByte.
    file.back() = 'A';
    EXPECT_EQ(checkFirmwareFile(file, 1, 17, 17).verdict, FileVerdict::WrongLastByte);
    // A scanner file for a cradle model begins with 'A', not 'C'.
    file = craftFirmwareFile(3, 6, 300, "C1.00.0", "Sildane");
    EXPECT_EQ(checkFirmwareFile(file, 3, 6, 6).verdict, FileVerdict::WrongFirstLetter);
    // Another model's code.
    file = craftFirmwareFile(3, 20, 10300, "PV-01.06", "Halvern");
    EXPECT_EQ(checkFirmwareFile(file, 3, 20, 20).verdict, FileVerdict::WrongCode);
    // Program files of the whole-set models keep no texts: nothing passes.
    file = craftFirmwareFile(1, 20, 20000, "PV", "Pulvane");
    // Kind 1 of model 20 has no text places, so even matching texts give NoPlace; kind 4 of model
    // 20 passes in Families.
    EXPECT_EQ(checkFirmwareFile(file, 1, 20, 20).verdict, FileVerdict::NoPlace);
    // An empty file is refused as TooShort; model 17 needs at least the 4096 bytes of its passing
    // row.
    EXPECT_EQ(checkFirmwareFile({}, 3, 17, 17).verdict, FileVerdict::TooShort);
}

// The text at 770827, once present, wins over the one at 770328; a file holding neither gives an
// empty version.
TEST(FirmwareFile, XandrelVersions) {
    std::vector<std::uint8_t> file(770900, 0);
    EXPECT_EQ(xandrelFileVersion(file), "");
    test::putText(file, 770328, "62947713-18");
    EXPECT_EQ(xandrelFileVersion(file), "1.81");
    test::putText(file, 770827, "62947713-208");
    EXPECT_EQ(xandrelFileVersion(file), "2.08");
    // Cut at 770330, only two bytes of the text at 770328 remain, so no version is found.
    EXPECT_EQ(xandrelFileVersion(std::span(file).first(770330)), "");
}

// The pattern for kind 5 depends on the model (20 gives ALL, 14 gives USB), while kind 3 model 10
// takes any BIN.
TEST(FirmwareFile, Patterns) {
    EXPECT_EQ(filePattern(5, 20), "*ALL.BIN");
    EXPECT_EQ(filePattern(5, 14), "*USB.BIN");
    EXPECT_EQ(filePattern(3, 10), "*.BIN");
    EXPECT_EQ(filePattern(2, 0), "*PAR.BIN");
    EXPECT_EQ(filePattern(7, 17), "*ALL.BIN");
}

// An expected nullopt means payloadPlace finds nothing to send.
struct PayloadCase {
    int model;
    int kind;
    std::uint64_t length;
    std::string version;
    std::optional<PayloadPlace> expected;
};

// Start skips the model's head, and size drops any tail: model 19 at 20000 bytes gives 16384 and
// 20000-16389=3611, a 5-byte tail left off, while model 15 keeps no tail (3616). Nullopt rows
// leave zero bytes: 16384 is all head for model 15, 10245 is head plus tail for model 20, 5 is
// only model 14's tail, and model 10 has no place.
TEST(FirmwarePayload, PlacesByRoad) {
    const std::vector<PayloadCase> cases = {
        {0, 3, 1000, "", PayloadPlace{0, 1000}},
        {26, 1, 1000, "", PayloadPlace{0, 1000}},
        {14, 3, 1000, "", PayloadPlace{0, 995}},
        {17, 1, 1000, "", PayloadPlace{0, 995}},
        {19, 3, 20000, "", PayloadPlace{16384, 20000 - 16389}},  // never past the end
        {13, 3, 20000, "1.2.XX", PayloadPlace{4096, 20000 - 4096}},
        {16, 3, 20000, "1.2.00", PayloadPlace{12288, 20000 - 12288}},
        {15, 3, 20000, "", PayloadPlace{16384, 20000 - 16384}},
        {18, 3, 20000, "", PayloadPlace{16384, 20000 - 16384}},
        {25, 3, 20000, "", PayloadPlace{12288, 20000 - 12288}},
        {20, 3, 20000, "", PayloadPlace{10240, 20000 - 10245}},
        {23, 5, 20000, "", PayloadPlace{10240, 20000 - 10245}},
        {24, 6, 20000, "", PayloadPlace{16384, 20000 - 16389}},
        {15, 3, 16384, "", std::nullopt},  // nothing behind the head
        {20, 3, 10245, "", std::nullopt},
        {14, 3, 5, "", std::nullopt},
        {10, 3, 100000, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " kind " << c.kind);
        const auto p = payloadPlace(c.model, c.kind, c.length, c.version);
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (p) {
            EXPECT_EQ(p->start, c.expected->start);
            EXPECT_EQ(p->size, c.expected->size);
            // Every place found must lie inside the file.
            EXPECT_LE(p->start + p->size, c.length);
        }
    }
}

// The ask and query commands differ for some pairs; for example, kind 2 model 5 asks ">!VP\r" but
// queries ">!VR\r", and kind 3 model 23 asks ">!VR\r" but queries ">!RVR\r".
TEST(VersionQueries, CommandsByKindAndModel) {
    struct Row {
        int kind, model;
        std::string ask, query;
    };
    const std::vector<Row> rows = {
        {1, 0, ">!VR\r", ">!VR\r"},    {1, 14, ">!UVR\r", ">!UVR\r"}, {2, 5, ">!VP\r", ">!VR\r"},
        {2, 17, ">!UVP\r", ">!UVR\r"}, {3, 3, ">!VR\r", ">!VR\r"},    {3, 8, ">!RVR\r", ">!VR\r"},
        {3, 23, ">!VR\r", ">!RVR\r"},  {3, 21, ">!UVR\r", ">!UVR\r"}, {4, 2, ">!VC\r", ">!VR\r"},
        {6, 20, ">!VC\r", ">!UVR\r"},  {6, 15, ">!VR\r", ">!UVR\r"},  {7, 18, ">!UVR\r", ">!UVR\r"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "model " << r.model << " kind " << r.kind);
        EXPECT_EQ(askVersionCommand(r.kind, r.model), r.ask);
        EXPECT_EQ(modelQueryCommand(r.kind, r.model), r.query);
    }
}

// Expected results: the text before '/' or '\r' for kinds 1 and 3, with model 24 also needing
// "Quesny". For kinds 4 and 5, an R-version found anywhere; kind 5 takes the one after "USB", and
// kind 4 gives nothing when none is present.
TEST(VersionQueries, AskReplies) {
    EXPECT_EQ(askVersionFromReply("V1.23/Brennock\r", 1, 2), "V1.23");
    EXPECT_EQ(askVersionFromReply("no mark", 3, 2), "");
    EXPECT_EQ(askVersionFromReply("HV-1.0\rHalvern\r", 3, 23), "HV-1.0");
    EXPECT_EQ(askVersionFromReply("HV-1.0\rHalvern\r", 3, 24), "");  // no "Quesny"
    EXPECT_EQ(askVersionFromReply("xRyIBM zzR1.23.456zz", 4, 0), "R1.23.456");
    EXPECT_EQ(askVersionFromReply("IBM R1.00.000 USB R2.00.000", 5, 0), "R2.00.000");
    EXPECT_EQ(askVersionFromReply("USB only", 4, 0), "");
}

// previous is the model the dialog already had, detected is the model expected back (-1 for none),
// and version is nullopt where no current version is reported.
TEST(VersionQueries, ModelReplies) {
    struct Row {
        std::string reply;
        int kind, model, previous, detected;
        std::optional<std::string> version;
    };
    const std::vector<Row> rows = {
        {"B1.0/Brennock", 3, 1, 1, 2, std::nullopt},
        {"nothing known", 3, 0, 0, -1, std::nullopt},
        {"QS-2.0/Halvern\r", 3, 24, 24, 24, "QS-2.0"},
        {"HV-2.0\rx/Halvern", 3, 23, 23, 23, "HV-2.0"},
        {"HV-2.0\rx/Halvern", 6, 23, 23, 23, "HV-2.0\rx"},
        {"HV-2.0\rx/Halvern", 1, 23, 23, 23, std::nullopt},
        {"HV/Halvern", 3, 5, 7, 7, "HV"},  // another dialog keeps what it had
        {"HB-1/HessalyB", 3, 13, 13, 13, "HB-1"},
        {"HB-1/HessalyB", 3, 16, 16, 16, "HB-1"},
        // The other name of models 13 and 16 is not a Falquin, nor
        // "HessalyB" a Hessaly.
        {"HB-1/FalquinB", 1, 13, 13, 13, "HB-1"},
        {"HB-1/FalquinB", 1, 1, 1, 16, "HB-1"},
        {"HB-1/HessalyB", 1, 3, 3, 16, "HB-1"},
        {"H1/Hessaly x", 1, 3, 3, 3, std::nullopt},
        {"PV-1.06/Pulvane", 3, 20, 20, 20, "PV-1.06"},
        {"Ozzandel and Falquin", 1, 0, 0, 0, std::nullopt},  // the first code listed wins
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reply);
        // The same reply "HV-2.0\rx/Halvern" gives "HV-2.0" for kind 3, "HV-2.0\rx" for kind 6 and
        // nothing for kind 1, so where the version ends depends on the kind.
        const auto m = modelFromReply(r.reply, r.kind, r.model, r.previous);
        EXPECT_EQ(m.detectedModel, r.detected);
        EXPECT_EQ(m.currentVersion, r.version);
    }
    // Only kind 3 names a mismatched scanner code here; kind 1 gives an empty string.
    EXPECT_EQ(mismatchedScannerCode(6, 3), "Cuvenna");
    EXPECT_EQ(mismatchedScannerCode(9, 3), "Sildane");
    EXPECT_EQ(mismatchedScannerCode(6, 1), "");
}

TEST(VersionQueries, SetUpModelTest) {
    // The name must start at a model-dependent byte: 8 for models 14 and 15, and 10 for 17.
    EXPECT_TRUE(setUpModelTestPasses("12345678Nimbrel", 14));
    // With seven leading bytes the name starts one byte early and the test fails.
    EXPECT_FALSE(setUpModelTestPasses("1234567Nimbrel", 14));
    EXPECT_TRUE(setUpModelTestPasses("12345678Voskar v", 15));
    EXPECT_TRUE(setUpModelTestPasses("1234567890Lumivo", 17));
    // Models 20, 23, 24 pass when the reply from byte 9 holds the name; an
    // empty reply does not.
    EXPECT_TRUE(setUpModelTestPasses("123456789 Pulvane x", 20));
    EXPECT_FALSE(setUpModelTestPasses("", 20));
    EXPECT_FALSE(setUpModelTestPasses("Pulvane", 20));
    EXPECT_TRUE(setUpModelTestPasses("123456789Quesny", 24));
    // Model 21 passes with any reply, even an empty one.
    EXPECT_TRUE(setUpModelTestPasses("", 21));
}

// The version is returned only when the code at byte 8 suits the model and the flag. Model 21
// takes "Droskel" without the flag and "Wimbrak" with it; model 25 takes "Moltena" without it and
// "Moltena " with a trailing space with it.
TEST(DfuIdentityBlock, NamesTheModel) {
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("QS-02.00", "Halvern"), 24, false),
              "QS-02.00");
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("DK-01", "Droskel"), 21, false), "DK-01");
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("WB-01", "Wimbrak"), 21, false), std::nullopt);
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("WB-01", "Wimbrak"), 21, true), "WB-01");
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("MT-01", "Moltena"), 25, false), "MT-01");
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("MT-01", "Moltena"), 25, true), std::nullopt);
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("MT-01", "Moltena "), 25, true), "MT-01");
    // Model 16's code is not "Nimbrel", so no version.
    EXPECT_EQ(dfuIdentityVersion(test::identityBlock("X", "Nimbrel"), 16, false), std::nullopt);
    // The flag picks which block dfuIdentity lists first for model 18: 177 with it and 2 without.
    EXPECT_EQ(dfuIdentity(18, true)->blocks[0], 177);
    EXPECT_EQ(dfuIdentity(18, false)->blocks[0], 2);
}

// ---- packages ----

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    // Least significant byte first; b must already hold at+4 bytes.
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An 80-byte head holds the cradle version at 0, the model name at 8, the scanner version at 48,
// and the cradle and scanner sizes at 32 and 64. Pattern bytes follow for both images, so the file
// is 80+cradle+scanner bytes. The explicit length 8 keeps each text's NUL.
std::vector<std::uint8_t> pulvanePackage(std::uint32_t cradle, std::uint32_t scanner) {
    auto b = test::patternBytes(80 + cradle + scanner);
    test::putText(b, 0, std::string("PC-1.06\0", 8));
    test::putText(b, 8, std::string("Pulvane\0", 8));
    test::putText(b, 48, std::string("PS-2.01\0", 8));
    put32(b, 32, cradle);
    put32(b, 64, scanner);
    return b;
}

TEST(FirmwarePackage, PulvaneLayout) {
    auto file = pulvanePackage(300, 500);
    auto read = readFirmwarePackage(file, 20);
    ASSERT_TRUE(read.package);
    // Both versions are joined by CRLF.
    EXPECT_EQ(read.package->downloadVersion, "PC-1.06\r\nPS-2.01");
    ASSERT_EQ(read.package->images.size(), 2u);
    EXPECT_EQ(read.package->images[0].offset, 80u);
    // 380 = 80-byte head + 300-byte cradle.
    EXPECT_EQ(read.package->images[1].offset, 380u);
    EXPECT_EQ(read.package->images[1].size, 500u);

    file.push_back(0);  // one byte more than the sizes say
    EXPECT_EQ(readFirmwarePackage(file, 20).error, PackageError::SizeMismatch);
    file.pop_back();
    // One byte short is refused too: the sizes must add up to the file exactly.
    file.pop_back();
    EXPECT_EQ(readFirmwarePackage(file, 20).error, PackageError::SizeMismatch);

    auto huge = pulvanePackage(10, 10);
    put32(huge, 32, 0xFFFFFFFFu);  // would wrap a 32-bit sum
    // The unsigned expression wraps to 20, so the head claims 0xFFFFFFFF and 20 bytes against a
    // 100-byte file.
    put32(huge, 64, 0xFFFFFFFFu - 79 + 100);
    EXPECT_EQ(readFirmwarePackage(huge, 20).error, PackageError::SizeMismatch);

    auto other = pulvanePackage(10, 10);
    // A model name that is not Pulvane's gives WrongModel, even though the sizes still fit.
    test::putText(other, 8, "Lumivo  ");
    EXPECT_EQ(readFirmwarePackage(other, 20).error, PackageError::WrongModel);
    // 79 bytes is one short of the 80-byte head.
    EXPECT_EQ(readFirmwarePackage(std::span(other).first(79), 20).error, PackageError::TooShort);
    // Model 5 has no package layout.
    EXPECT_EQ(readFirmwarePackage(other, 5).error, PackageError::UnknownModel);
}

TEST(FirmwarePackage, LumivoLayout) {
    // Each image has a 16384- or 18432-byte head followed by a payload of 10 to 40 bytes.
    const std::uint32_t sizes[4] = {16384 + 10, 18432 + 20, 16384 + 30, 18432 + 40};
    // A 144-byte head holds versions at 0 and 80 and the four sizes at 32, 64, 96 and 128.
    auto b = test::patternBytes(144 + sizes[0] + sizes[1] + sizes[2] + sizes[3]);
    test::putText(b, 0, std::string("LC-1.00\0", 8));
    test::putText(b, 8, std::string("Lumivo\t\0", 8));
    test::putText(b, 80, std::string("LS-2.00\0", 8));
    for (int i = 0; i < 4; ++i)
        put32(b, 32 + 32 * static_cast<std::size_t>(i), sizes[i]);
    const auto read = readFirmwarePackage(b, 17);
    ASSERT_TRUE(read.package);
    EXPECT_EQ(read.package->downloadVersion, "LC-1.00\r\nLS-2.00");
    // Image 4 is the last one (sizes[3]); its payload starts past the 18432-byte head and runs to
    // the image's end, giving 40 bytes with no tail.
    const auto p4 = lumivoImagePayload(*read.package, 4);
    ASSERT_TRUE(p4);
    EXPECT_EQ(p4->offset, 144u + sizes[0] + sizes[1] + sizes[2] + 18432);
    EXPECT_EQ(p4->size, 40u);
    // There is no fifth image.
    EXPECT_EQ(lumivoImagePayload(*read.package, 5), std::nullopt);

    put32(b, 128, sizes[3] + 1);  // the last image runs past the end
    EXPECT_EQ(readFirmwarePackage(b, 17).error, PackageError::SizeMismatch);
    put32(b, 128, 100);  // shorter than its head: nothing to send
    const auto shortImage = readFirmwarePackage(b, 17);
    ASSERT_TRUE(shortImage.package);
    EXPECT_EQ(lumivoImagePayload(*shortImage.package, 4), std::nullopt);
}

TEST(FirmwarePackage, ExtractsIntoAPrivateFolderRemovedAfterwards) {
    const auto file = pulvanePackage(300, 500);
    const auto package = readFirmwarePackage(file, 20).package;
    ASSERT_TRUE(package);
    std::filesystem::path folder;
    {
        // PrivateFolder makes a folder with mode 0700 and removes it, with its contents, when it
        // goes out of scope, as checked at the end.
        PrivateFolder private_;
        ASSERT_TRUE(private_.valid());
        folder = private_.path();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // Writes bytes 380 to 879, the scanner image, to a new file.
        ASSERT_TRUE(extractImage(file, package->images[1], folder / "1.s"));
        const auto back = readFirmwareFile(folder / "1.s", kMaxFirmwareFileSize);
        ASSERT_TRUE(back);
        EXPECT_TRUE(std::equal(back->begin(), back->end(), file.begin() + 380));
        EXPECT_EQ(back->size(), 500u);
        EXPECT_FALSE(extractImage(file, package->images[1], folder / "1.s"));  // no overwrite
        // Offset 800 plus 81 bytes runs past the 880-byte file.
        EXPECT_FALSE(extractImage(file, {800, 81}, folder / "2.s"));           // past the end
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A fifo, a directory, a missing path and a file over the limit all give nullopt; the limit is
// inclusive, so 101 bytes pass at 101.
TEST(FirmwarePackage, FileReaderRefusesWhatIsNoFirmware) {
    PrivateFolder dir;
    ASSERT_TRUE(dir.valid());
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readFirmwareFile(fifo, 100), std::nullopt);
    EXPECT_EQ(readFirmwareFile(dir.path(), 100), std::nullopt);
    EXPECT_EQ(readFirmwareFile(dir.path() / "missing", 100), std::nullopt);
    std::ofstream(dir.path() / "big") << std::string(101, 'x');
    EXPECT_EQ(readFirmwareFile(dir.path() / "big", 100), std::nullopt);
    EXPECT_EQ(readFirmwareFile(dir.path() / "big", 101)->size(), 101u);
}

}  // namespace
}  // namespace brindle::firmware
