/*
 * Tests how the model list is read from scan.ini text and how the start-up folder that holds it is
 * chosen. ModelCatalogue::fromIniText looks up each model's name and "_Enable" flag by key through
 * LookupIniValue and parseLeadingInt, which are also tested on their own. ModelCatalogue::builtIn
 * is the fallback list. The StartUpFolder fixture redirects system-scope INI settings into a
 * temporary folder, so MAINPATH can be set or removed without touching the machine. It also
 * restores the working folder after tests that change it.
 */
#include "app/model_catalogue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "app/application.h"
#include "app/qt_profile.h"

using namespace brindle;

namespace {

// A scan.ini naming every model "<Key> Name" with its enable flag, lines
// ending in CR LF.
std::string fullIni(const std::array<int, kModelCount>& enable) {
    // All names come first and all flags after. A model's two lines are therefore apart, which
    // still works because lookup searches the whole text by key. For model 0 the lines are
    // "Ozzandel=Ozzandel Name" and, later, "Ozzandel_Enable=0" or whatever the flag is.
    std::string text = "[Models]\r\n";
    for (int m = 0; m < kModelCount; ++m)
        text += std::string(kModelKeyWords[m]) + "=" + std::string(kModelKeyWords[m]) + " Name\r\n";
    for (int m = 0; m < kModelCount; ++m)
        text += std::string(kModelKeyWords[m]) + "_Enable=" + std::to_string(enable[m]) + "\r\n";
    return text;
}

// ASSERT_TRUE in a void helper returns only from the helper, so a failed open records a failure
// but the calling test goes on.
void writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

// Built-ins enable every model and use the key words as names, except model 15, whose name has a
// trailing blank.
TEST(ModelCatalogue, BuiltInNamesAllEnabledAndVoskarKeepsItsTrailingBlank) {
    const ModelCatalogue c = ModelCatalogue::builtIn();
    for (int m = 0; m < kModelCount; ++m) {
        EXPECT_TRUE(c.isEnabled(m)) << m;
        // Model 15 is skipped here because its name differs from its key word by that blank.
        if (m != 15) {
            EXPECT_EQ(c.ModelNameTable[m], kModelKeyWords[m]);
        }
    }
    EXPECT_EQ(c.ModelNameTable[15], "Voskar ");
    EXPECT_EQ(c.ModelNameTable[0], "Ozzandel");
    EXPECT_EQ(c.ModelNameTable[26], "Tavrik");
    // Model 0 is enabled, so it is the start model.
    EXPECT_EQ(c.startModel(), 0);
}

TEST(ModelCatalogue, FullFileGivesNamesAndFlags) {
    std::array<int, kModelCount> enable{};
    // The flags 1, 7 and -1 are all taken as enabled: any nonzero value counts.
    enable[3] = 1;
    enable[10] = 7;
    enable[26] = -1;
    const ModelCatalogue c = ModelCatalogue::fromIniText(fullIni(enable));
    for (int m = 0; m < kModelCount; ++m) {
        EXPECT_EQ(c.ModelNameTable[m], std::string(kModelKeyWords[m]) + " Name") << m;
        EXPECT_EQ(c.isEnabled(m), m == 3 || m == 10 || m == 26) << m;
    }
    // The raw flag value is kept in the table, not reduced to 0 or 1.
    EXPECT_EQ(c.ModelEnableTable[10], 7);
    // The start model is the lowest enabled index: 3, ahead of 10 and 26.
    EXPECT_EQ(c.startModel(), 3);
}

TEST(ModelCatalogue, PartialFileLeavesOtherModelsNamelessAndDisabled) {
    // Lumivo (17) has a flag but no name, and Quesny (24) has a name but flag 0. Tavrik's last
    // value runs to the end of the text. Models not mentioned get an empty name and stay disabled,
    // with no fallback to the built-ins.
    const ModelCatalogue c = ModelCatalogue::fromIniText(
        "Sildane=  Sildane Pro \r\nSildane_Enable=1\r\nQuesny=Quesny\r\nQuesny_Enable=0\r\n"
        "Lumivo_Enable=1\r\nTavrik=Tavrik\r\nTavrik_Enable=1");  // no line end at all
    for (int m = 0; m < kModelCount; ++m) {
        const bool named = m == 6 || m == 24 || m == 26;
        EXPECT_EQ(c.ModelNameTable[m].empty(), !named) << m;
        EXPECT_EQ(c.isEnabled(m), m == 6 || m == 17 || m == 26) << m;
    }
    EXPECT_EQ(c.ModelNameTable[6], "  Sildane Pro ");  // blanks kept on both sides
    EXPECT_EQ(c.startModel(), 6);
}

TEST(ModelCatalogue, NoEnabledModelStartsWithModelZero) {
    // With no model enabled, startModel falls back to 0 even though model 0 is disabled.
    const ModelCatalogue c = ModelCatalogue::fromIniText("Ozzandel=O\r\nOzzandel_Enable=0\r\n");
    EXPECT_FALSE(c.isEnabled(0));
    EXPECT_EQ(c.startModel(), 0);
}

TEST(LookupIniValue, Cases) {
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"A=1\r\nB=2\r\n", "B=", "2"},
        {"A=1\nB=2\n", "A=", "1"},                    // LF alone ends a value
        {"A=1\rB=2", "A=", "1"},                      // so does CR alone
        {"A=last", "A=", "last"},                     // up to the end of the text
        {"A=\r\n", "A=", ""},                         // empty value
        {"A= x \r\n", "A=", " x "},                   // not trimmed
        {"XA=first\r\nA=second\r\n", "A=", "first"},  // first occurrence, anywhere
        {"B=1\r\n", "A=", ""},                        // missing key
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupIniValue(c.text, c.key), c.value) << c.text;
}

TEST(ParseLeadingInt, ReadsLikeAtoi) {
    struct Case {
        const char* text;
        int value;
    };
    // Overflow clamps to the int limits, and a sign followed by a blank reads as 0, the way
    // atoi-style parsing behaves.
    const Case cases[] = {{"1", 1},
                          {"  42", 42},
                          {"-3", -3},
                          {"+5x", 5},
                          {"12abc", 12},
                          {"abc", 0},
                          {"", 0},
                          {"- 1", 0},
                          {"99999999999", 2147483647},
                          {"-99999999999", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(parseLeadingInt(c.text), c.value) << c.text;
}

TEST(ModelCatalogue, TextBehindAZeroByteIsNotSeen) {
    // The explicit length keeps the zero byte and the text behind it inside the std::string. The
    // catalogue still stops at that byte, so Falquin (model 1) gets no name and no flag.
    const std::string text("Ozzandel=O\r\n\0Falquin=F\r\nFalquin_Enable=1", 39);
    const ModelCatalogue c = ModelCatalogue::fromIniText(text);
    EXPECT_EQ(c.ModelNameTable[0], "O");
    EXPECT_EQ(c.ModelNameTable[1], "");
    EXPECT_FALSE(c.isEnabled(1));
}

class StartUpFolder : public ::testing::Test {
protected:
    // The system-scope path points at machine_, so setMainPath writes only there. The working
    // folder is saved because some tests change it.
    void SetUp() override {
        ASSERT_TRUE(machine_.isValid() && install_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine_.path());
        previous_ = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    void setMainPath(const QString& value) {
        // A null value removes MAINPATH, while an empty string stores it empty. The cases below
        // expect an empty value to behave like a missing one.
        QSettings s(QSettings::IniFormat, QSettings::SystemScope, "VELMORA", "Fennick V2.22");
        if (value.isNull())
            s.remove("MAINPATH");
        else
            s.setValue("MAINPATH", value);
    }

    QTemporaryDir machine_;
    QTemporaryDir install_;
    QString previous_;
};

TEST_F(StartUpFolder, MainPathFromMachineSettingsGetsATrailingSeparator) {
    writeFile(install_.path() + "/scan.ini", "Hessaly=H\r\nHessaly_Enable=1\r\n");
    // The path with and without its slash must both end in exactly one separator.
    for (const QString& value : {install_.path(), install_.path() + "/"}) {
        setMainPath(value);
        CBrindleApp app;
        app.loadFolderAndCatalogue();
        EXPECT_EQ(app.mainPath, install_.path() + "/");
        // Index 3 is Hessaly, the only model this scan.ini enables.
        EXPECT_EQ(app.catalogue.ModelNameTable[3], "H");
        EXPECT_EQ(app.catalogue.startModel(), 3);
    }
}

TEST_F(StartUpFolder, WithoutMainPathTheCurrentFolderServesAndNoIniGivesBuiltIns) {
    setMainPath(QString());
    QDir::setCurrent(install_.path());
    CBrindleApp app;
    app.loadFolderAndCatalogue();
    // The paths are compared canonically, so links in the temporary path do not cause a mismatch.
    EXPECT_EQ(QDir(app.mainPath).canonicalPath(), QDir(install_.path()).canonicalPath());
    EXPECT_TRUE(app.mainPath.endsWith('/'));
    EXPECT_EQ(app.catalogue.ModelNameTable[15], "Voskar ");
    EXPECT_TRUE(app.catalogue.isEnabled(26));
}

// Without MAINPATH an installed program takes its data folder (found beside
// its own folder) when that holds an installation folder's files; the
// current folder is the last resort.
TEST_F(StartUpFolder, InstallationFolderIsMainPathElseTheDataFolderElseTheCurrentOne) {
    const QString data = install_.path() + "/share/fennick";
    const QString current = install_.path() + "/elsewhere";
    const QString configured = install_.path() + "/configured";
    const struct {
        const char* what;
        QString mainPath;              // null: absent
        std::vector<const char*> has;  // what the data folder holds; empty: no folder
        QString expected;
    } cases[] = {
        {"MAINPATH set", configured, {"scan.bmp"}, configured + "/"},
        {"MAINPATH with its slash", configured + "/", {}, configured + "/"},
        {"picture installed", QString(), {"scan.bmp"}, data + "/"},
        {"model list only", QString(), {"scan.ini"}, data + "/"},
        {"empty MAINPATH", QString(""), {"scan.bmp", "scan.ini"}, data + "/"},
        {"data folder without either", QString(), {"help/brindle.html"}, current + "/"},
        {"a folder named like the picture", QString(), {"scan.bmp/"}, current + "/"},
        {"no data folder", QString(), {}, current + "/"},
    };
    for (const auto& c : cases) {
        // Each case starts with no data folder and creates only what it lists.
        QDir(data).removeRecursively();
        for (const char* file : c.has) {
            const QString path = data + "/" + file;
            // An entry ending in '/' is created as a folder. A folder named scan.bmp does not
            // count as the picture.
            if (path.endsWith('/')) {
                ASSERT_TRUE(QDir().mkpath(path));
            } else {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                writeFile(path, "x");
            }
        }
        setMainPath(c.mainPath);
        // mainPathIn takes the settings, the data folder and the current folder as arguments, so
        // the choice is tested without a CBrindleApp.
        EXPECT_EQ(mainPathIn(*openMachineSettings(), data, current), c.expected) << c.what;
    }
}

TEST_F(StartUpFolder, AnOversizedScanIniGivesBuiltInsAndSaysWhy) {
    std::string text = "Hessaly=H\r\nHessaly_Enable=1\r\n";
    // With the two model lines in front, the blanks push the file past kMaxScanIniSize. The file
    // is rejected as a whole, even though its first lines are valid.
    text += std::string(kMaxScanIniSize, ' ');
    writeFile(install_.path() + "/scan.ini", text);
    setMainPath(install_.path());
    CBrindleApp app;
    app.loadFolderAndCatalogue();
    EXPECT_EQ(app.catalogue.ModelNameTable, ModelCatalogue::builtIn().ModelNameTable);
    EXPECT_EQ(app.catalogueProblem,
              "The model list \"%1\" cannot be read: Larger than 256 KiB. The built-in "
              "models are offered.");
    // The message keeps %1 for the file name, which is held separately in catalogueFile as the
    // encoded path.
    EXPECT_EQ(app.catalogueFile, QFile::encodeName(install_.path() + "/scan.ini").toStdString());
}

TEST_F(StartUpFolder, FirstOpenStartsInKbfFolderOnlyOnce) {
    setMainPath(install_.path());
    CBrindleApp app;
    app.loadFolderAndCatalogue();
    // Setting firstOpen makes the first call return mainPath's KBF folder and any later call a
    // null string.
    app.firstOpen = 1;
    EXPECT_EQ(app.takeOpenStartFolder(), install_.path() + "/KBF");
    EXPECT_EQ(app.takeOpenStartFolder(), QString());
}
