/*
 * Tests CBrindleDoc: choosing the start model from an enable list, loading and saving serial-port
 * and image values through a MemoryProfileStore, and the new, save, open and import paths that set
 * the path, title and modified flag. The helpers in the anonymous namespace support these tests.
 * TempDir gives each test a scratch folder that is removed when it goes out of scope. readFile and
 * writeFile move raw bytes. stateOf copies a document's data, path, title and flag into a
 * Snapshot, and expectUnchanged checks that no failed open or save touched any of them.
 */
#include "app/document.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace brindle;
namespace fs = std::filesystem;

namespace {

// Owns a unique folder made by mkdtemp and deletes it, with everything inside, when destroyed.
class TempDir {
public:
    TempDir() {
        // mkdtemp edits the array in place, replacing the six X's with a unique suffix, so the
        // pattern must be a writable array and not a string literal.
        char pattern[] = "/tmp/brindle-doc-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() {
        // The error_code overload of remove_all reports failure instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator reads every byte unformatted, so no whitespace is skipped; a file that
    // cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    // ofstream::write takes a char pointer and a streamsize, so the byte vector's data and size
    // are cast to fit.
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Holds copies by value, so later changes to the document cannot alter what was captured.
struct Snapshot {
    DocumentData data;
    fs::path path;
    std::string title;
    bool modified;
};

Snapshot stateOf(const CBrindleDoc& doc) {
    return {doc.data(), doc.GetPathName(), doc.GetTitle(), doc.IsModified()};
}

void expectUnchanged(const CBrindleDoc& doc, const Snapshot& before, const std::string& what) {
    EXPECT_TRUE(doc.data() == before.data) << what;
    EXPECT_EQ(doc.GetPathName(), before.path) << what;
    EXPECT_EQ(doc.GetTitle(), before.title) << what;
    EXPECT_EQ(doc.IsModified(), before.modified) << what;
}

}  // namespace

// The start model is the lowest enabled index, or 0 when the list is empty or has no entry set.
// For example, fiveOn enables 5 and 9, and 5 is taken.
TEST(Document, StartModelIsTheFirstEnabledOne) {
    struct Case {
        std::vector<std::int32_t> enable;
        int model;
    };
    std::vector<std::int32_t> fiveOn(27, 0);
    fiveOn[5] = 1;
    fiveOn[9] = 1;
    const Case cases[] = {{{}, 0},
                          {std::vector<std::int32_t>(27, 1), 0},
                          {fiveOn, 5},
                          {std::vector<std::int32_t>(27, 0), 0}};
    for (const Case& c : cases) {
        CBrindleDoc doc(c.enable);
        EXPECT_EQ(doc.modelIndex, c.model);
        EXPECT_EQ(doc.GetTitle(), "Sample1");
        EXPECT_TRUE(doc.GetPathName().empty());
        EXPECT_FALSE(doc.IsModified());
    }
}

// The constructor reads the profile, and the destructor writes every value back.
TEST(Document, ProfileValuesAreLoadedAndAlwaysSaved) {
    MemoryProfileStore profile;
    ImageSettings image{"old path", true};
    {
        // A first start: nothing in the profile.
        CBrindleDoc doc({}, &profile, &image);
        EXPECT_EQ(doc.serialPortSettings, (SerialPortSettings{0, 6, 1, 0, 0, 0}));
        EXPECT_EQ(image.imagePath, "");    // absent: empty
        EXPECT_TRUE(image.autoSaveImage);  // absent: unchanged
        // Loading alone writes nothing; the writes checked below happen only when the document is
        // destroyed.
        EXPECT_TRUE(profile.empty());
    }
    // Closing wrote every value although nothing changed.
    EXPECT_EQ(profile.readInt("Format", "Port"), 0);
    EXPECT_EQ(profile.readInt("Format", "Baud"), 6);
    EXPECT_EQ(profile.readInt("Format", "Data"), 1);
    EXPECT_EQ(profile.readInt("Format", "Parity"), 0);
    EXPECT_EQ(profile.readInt("Format", "Stop"), 0);
    EXPECT_EQ(profile.readInt("Format", "Flow"), 0);
    EXPECT_EQ(profile.readText("Image Path", "ImagePath"), "");
    EXPECT_EQ(profile.readInt("Image Path", "AutoSave"), 1);

    // These values are within their ranges, so they replace the defaults; Data, Parity and Stop
    // stay unset and keep 1, 0 and 0.
    profile.writeInt("Format", "Port", 3);
    profile.writeInt("Format", "Baud", 13);
    profile.writeInt("Format", "Flow", 2);
    profile.writeText("Image Path", "ImagePath", "/images/a.bmp");
    // Any nonzero AutoSave reads as true, so 7 turns the false set just below back on.
    profile.writeInt("Image Path", "AutoSave", 7);
    image.autoSaveImage = false;
    {
        CBrindleDoc doc({}, &profile, &image);
        EXPECT_EQ(doc.serialPortSettings, (SerialPortSettings{3, 13, 1, 0, 0, 2}));
        EXPECT_EQ(image.imagePath, "/images/a.bmp");
        EXPECT_TRUE(image.autoSaveImage);
        doc.serialPortSettings.parityIndex = 2;
        image.autoSaveImage = false;
    }
    EXPECT_EQ(profile.readInt("Format", "Parity"), 2);
    // The false set on image before destruction is written back as 0.
    EXPECT_EQ(profile.readInt("Image Path", "AutoSave"), 0);

    // Without image settings the document leaves the image values alone.
    { CBrindleDoc doc({}, &profile); }
    EXPECT_EQ(profile.readText("Image Path", "ImagePath"), "/images/a.bmp");
    EXPECT_EQ(profile.readInt("Image Path", "AutoSave"), 0);
}

// Every profile value outside its range leaves the default; the values at
// the ends of each range are taken.
TEST(Document, ProfileValuesOutsideTheirRangesFallBackToTheDefaults) {
    struct Case {
        const char* name;
        std::int32_t value;
        SerialPortSettings expected;
    };
    // Defaults when a key is absent or out of range: port 0, baud code 6, data 1, parity 0, stop
    // 0, flow 0.
    const SerialPortSettings d{0, 6, 1, 0, 0, 0};
    // Each case writes one key into a fresh profile. Values past either end, including both int32
    // extremes, leave all six at d. The values shown at the ends are taken, for example Port 255,
    // Baud 0 and Flow 2.
    const Case cases[] = {
        {"Port", 2147483647, d},
        {"Port", -1, d},
        {"Port", 256, d},
        {"Port", 255, {255, 6, 1, 0, 0, 0}},
        {"Baud", -2147483647 - 1, d},
        {"Baud", 14, d},
        {"Baud", 8, {0, 8, 1, 0, 0, 0}},
        {"Baud", 0, {0, 0, 1, 0, 0, 0}},
        {"Data", 2, d},
        {"Data", 0, {0, 6, 0, 0, 0, 0}},
        {"Parity", 3, d},
        {"Parity", 2, {0, 6, 1, 2, 0, 0}},
        {"Stop", 2, d},
        {"Stop", -1, d},
        {"Flow", 3, d},
        {"Flow", 2, {0, 6, 1, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        MemoryProfileStore profile;
        profile.writeInt("Format", c.name, c.value);
        ImageSettings image;
        CBrindleDoc doc({}, &profile, &image);
        EXPECT_EQ(doc.serialPortSettings, c.expected) << c.name << "=" << c.value;
    }
    MemoryProfileStore profile;
    // A path one character over kMaxProfilePath is dropped, and imagePath becomes empty instead of
    // keeping "old".
    profile.writeText("Image Path", "ImagePath", std::string(kMaxProfilePath + 1, 'a'));
    ImageSettings image{"old", false};
    { CBrindleDoc doc({}, &profile, &image); }
    EXPECT_EQ(image.imagePath, "");
}

TEST(Document, NewDocumentIsSample1WithoutAPath) {
    TempDir dir;
    CBrindleDoc doc;
    doc.modelIndex = 13;
    // Saving first gives the document a path and title, so the test can show that OnNewDocument
    // clears them.
    ASSERT_TRUE(doc.OnSaveDocument(dir.path() / "saved.kbf").ok());
    doc.SetModifiedFlag();
    doc.modelIndex = 5;
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetTitle(), "Sample1");
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_FALSE(doc.IsModified());
    // proposedFileName appends ".kbf" to a title that lacks it.
    EXPECT_EQ(doc.proposedFileName(), "Sample1.kbf");
    EXPECT_EQ(doc.keyboardSettings.keyboardSpeed, 3);
    // OnNewDocument retakes settingsSnapshot, so the fresh records match it field for field.
    EXPECT_TRUE(fieldsDifferingFromSnapshot(doc.records(), doc.settingsSnapshot).empty());
}

TEST(Document, SaveAndOpenSetPathTitleAndModifiedFlag) {
    TempDir dir;
    const fs::path file = dir.path() / "shop.kbf";
    CBrindleDoc doc;
    doc.modelIndex = 21;
    doc.OnNewDocument();
    // A value the save must carry, checked again after the file is reopened.
    doc.code39Settings.minLength = 12;
    doc.SetModifiedFlag();

    ASSERT_TRUE(doc.OnSaveDocument(file).ok());
    EXPECT_EQ(doc.GetPathName(), file);
    EXPECT_EQ(doc.GetTitle(), "shop.kbf");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(readFile(file), doc.saveToBytes());
    // A saved settings file is 1687 bytes here.
    EXPECT_EQ(readFile(file).size(), 1687u);
    // With a single entry in the folder, the first entry the iterator yields must be the saved
    // file.
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), file);  // no temporary left behind

    CBrindleDoc other;
    // The flag is set before opening so the test shows that a successful open clears it.
    other.SetModifiedFlag();
    const FileResult r = other.OnOpenDocument(file);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(other.modelIndex, 21);
    EXPECT_EQ(other.code39Settings.minLength, 12);
    EXPECT_EQ(other.GetTitle(), "shop.kbf");
    EXPECT_EQ(other.GetPathName(), file);
    EXPECT_FALSE(other.IsModified());
    // A title that already ends in ".kbf" is proposed unchanged.
    EXPECT_EQ(other.proposedFileName(), "shop.kbf");

    // Saving over an existing file replaces it.
    other.code39Settings.minLength = 13;
    ASSERT_TRUE(other.OnSaveDocument(file).ok());
    EXPECT_EQ(readFile(file), other.saveToBytes());
}

TEST(Document, FailedOpenAndSaveChangeNothing) {
    TempDir dir;
    const fs::path good = dir.path() / "good.kbf";
    CBrindleDoc doc;
    doc.modelIndex = 7;
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnSaveDocument(good).ok());
    doc.scanSettings.batchMode = 9;
    doc.SetModifiedFlag();
    // Captured after a change and SetModifiedFlag, so a failed open that reset the flag or the
    // data would show.
    const Snapshot before = stateOf(doc);

    std::vector<std::uint8_t> newer = doc.saveToBytes();
    // This refusal names no file: the message has no %1 placeholder.
    newer[21] = 0xCB;  // version word 2251
    writeFile(dir.path() / "newer.kbf", newer);
    std::vector<std::uint8_t> damaged = doc.saveToBytes();
    // Dropping the last byte makes the reader run out before the final setting.
    damaged.resize(damaged.size() - 1);
    writeFile(dir.path() / "damaged.kbf", damaged);

    FileResult r = doc.OnOpenDocument(dir.path() / "newer.kbf");
    EXPECT_EQ(r.error, "Cannot read this file!\r\nUpgrade your application to read this file!");
    expectUnchanged(doc, before, "newer");

    // A damaged file is named, as every other refusal names its file.
    r = doc.OnOpenDocument(dir.path() / "damaged.kbf");
    EXPECT_EQ(r.error, "The file \"%1\" is damaged: it ends before all its settings were read.");
    EXPECT_EQ(r.file, (dir.path() / "damaged.kbf").string());
    expectUnchanged(doc, before, "damaged");
    std::vector<std::uint8_t> unknownModel = doc.saveToBytes();
    // Byte 0 holds the model index; the error below echoes the 27 written here.
    unknownModel[0] = 27;
    writeFile(dir.path() / "model27.kbf", unknownModel);
    r = doc.OnOpenDocument(dir.path() / "model27.kbf");
    EXPECT_EQ(r.error, "The file \"%1\" is damaged: it names an unknown scanner model (27).");
    EXPECT_EQ(r.file, (dir.path() / "model27.kbf").string());
    expectUnchanged(doc, before, "unknown model");

    r = doc.OnOpenDocument(dir.path() / "missing.kbf");
    EXPECT_EQ(r.error, "Cannot open the file \"%1\": No such file or directory");
    EXPECT_EQ(r.file, (dir.path() / "missing.kbf").string());
    expectUnchanged(doc, before, "missing");

    // Opening a folder must fail; only the failure and the unchanged document are checked.
    r = doc.OnOpenDocument(dir.path());
    EXPECT_FALSE(r.ok());
    expectUnchanged(doc, before, "a folder");

    // A file where a folder should be: the save fails and the old file stays.
    const std::vector<std::uint8_t> goodBytes = readFile(good);
    // A path under a regular file cannot be created (ENOTDIR), so the save fails before anything
    // replaces good.kbf.
    r = doc.OnSaveDocument(good / "inside.kbf");
    EXPECT_EQ(r.error, "Unable to save the file \"%1\": Not a directory.");
    EXPECT_EQ(r.file, (good / "inside.kbf").string());
    expectUnchanged(doc, before, "save");
    EXPECT_EQ(readFile(good), goodBytes);
}

// What is not a settings file of sensible size is refused at once, with
// the file named, and the document stays as it was.
TEST(Document, FifosDevicesAndHugeFilesAreRefused) {
    TempDir dir;
    CBrindleDoc doc;
    doc.modelIndex = 4;
    doc.OnNewDocument();
    doc.scanSettings.batchMode = 2;
    doc.SetModifiedFlag();
    const Snapshot before = stateOf(doc);

    const fs::path fifo = dir.path() / "fifo.kbf";
    // A read-only open of a FIFO blocks until a writer appears. The one-second limit checked below
    // therefore shows the type is refused before any such open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::uint8_t> huge = doc.saveToBytes();
    // One byte past kMaxSettingsFileSize, which the message gives as 1 MiB, is enough to be
    // refused.
    huge.resize(kMaxSettingsFileSize + 1);
    writeFile(dir.path() / "huge.kbf", huge);
    struct Case {
        fs::path path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {fifo, "Cannot read the file \"%1\": Not a regular file"},
        {"/dev/zero", "Cannot read the file \"%1\": Not a regular file"},
        {dir.path() / "huge.kbf", "Cannot read the file \"%1\": Larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const FileResult r = doc.OnOpenDocument(c.path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.file, c.path.string());
        expectUnchanged(doc, before, c.path.string());
    }
}

// Save As over what is not a regular file (a FIFO, a socket, a copy of
// /dev/null where root can make one), answered Yes in the dialog: refused
// at once with the one message of every failed save, and the node stays
// what it was.
TEST(Document, SaveReplacesOnlyARegularFile) {
    TempDir dir;
    CBrindleDoc doc;
    doc.modelIndex = 4;
    doc.OnNewDocument();
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.kbf").c_str(), 0600), 0);
    // mknod with S_IFSOCK makes a socket node without binding it, which an unprivileged user may
    // do.
    ASSERT_EQ(::mknod((dir.path() / "socket.kbf").c_str(), S_IFSOCK | 0600, 0), 0);
    const bool device =
        ::mknod((dir.path() / "null.kbf").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"fifo.kbf",
         "Unable to save the file \"%1\": It is a FIFO (a named pipe), not a regular "
         "file."},
        {"socket.kbf", "Unable to save the file \"%1\": It is a socket, not a regular file."},
        {"null.kbf",
         "Unable to save the file \"%1\": It is a character device, not a regular "
         "file."},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.path() / c.name;
        if (!fs::exists(fs::symlink_status(path)))
            continue;  // no device node without root
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const auto started = std::chrono::steady_clock::now();
        const FileResult r = doc.OnSaveDocument(path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.name;
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.file, path.string());
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // The same mode and device number show the node was not replaced by a regular file.
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << c.name;
        EXPECT_TRUE(doc.GetPathName().empty()) << "the document took the name " << c.name;
    }
    if (!device)
        std::cout << "no copy of /dev/null tried: making a device node needs root\n";
}

TEST(Document, ANameThatIsNotTextOpensAndSaves) {
    TempDir dir;
    // Bytes 0xE4 and 0xFF are not valid UTF-8; on POSIX the path keeps them as raw bytes.
    const fs::path file = dir.path() / std::string("Z\xE4hler-\xFF.kbf");  // Latin-1, not UTF-8
    CBrindleDoc doc;
    doc.modelIndex = 9;
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnSaveDocument(file).ok());

    CBrindleDoc other;
    ASSERT_TRUE(other.OnOpenDocument(file).ok());
    EXPECT_EQ(other.modelIndex, 9);
    EXPECT_EQ(other.GetPathName(), file);
    // The title is the raw file-name bytes, not converted to any encoding.
    EXPECT_EQ(other.GetTitle(), "Z\xE4hler-\xFF.kbf");
    other.scanSettings.batchMode = 1;
    ASSERT_TRUE(other.OnSaveDocument(other.GetPathName()).ok());
    EXPECT_EQ(readFile(file), other.saveToBytes());
    // Saving back under the same name replaced the one file instead of adding a second entry.
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), file);  // the one file
}

TEST(Document, ImportDefaultsTitleTheDocumentByItsName) {
    TempDir dir;
    CBrindleDoc doc;
    doc.modelIndex = 8;
    doc.OnNewDocument();
    ASSERT_TRUE(doc.OnSaveDocument(dir.path() / "a.kbf").ok());
    doc.SetModifiedFlag();
    doc.documentName = "Counter 2";
    // Import resets the settings to defaults, drops the path and flag, and takes the title from
    // documentName.
    EXPECT_TRUE(doc.ResetDefaultsForImport());
    EXPECT_EQ(doc.GetTitle(), "Counter 2");
    EXPECT_EQ(doc.proposedFileName(), "Counter 2.kbf");
    doc.SetTitle("v1.5 SHOP.KBF");
    // Neither the dot in "v1.5" nor the upper-case ".KBF" leads to a second extension; the title
    // is proposed as it stands.
    EXPECT_EQ(doc.proposedFileName(), "v1.5 SHOP.KBF");
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.indicationSettings.beepToneDuration, 8);
}

TEST(Document, FieldAccessByTable) {
    CBrindleDoc doc;
    // findField looks a field up by its dotted name, and word and text return writable references
    // to that member of the document.
    const FieldRef ref = *findField("upcESettings.upcE1");
    doc.word(ref) = 1;
    EXPECT_EQ(doc.upcESettings.upcE1, 1);
    // The escaped backslash stores the four characters backslash, x, 0, 2 unchanged; the test
    // expects no decoding.
    doc.text(*findField("stringSettings.prefix")) = "\\x02";
    EXPECT_EQ(doc.stringSettings.prefix, "\\x02");
}
