// The resource tables of the shell: strings, menus, toolbars, commands and
// language codes, and the recent-file list of the profile.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <set>

#include "app/command_table.h"
#include "app/language.h"
#include "app/qt_profile.h"
#include "res/ids.h"
#include "res/menus.h"
#include "res/strings.h"

using namespace brindle;
using res::Language;

// Spanish has no text of its own for kScannerSelected, so its case expects the English text back;
// the case with id 4242 expects an empty string.
TEST(StringTable, TextsByLanguageWithEnglishFallback) {
    struct Case {
        int id;
        Language language;
        const char* text;
    };
    const Case cases[] = {
        {res::str::kScannerSelected, Language::English, "Scanner selected : %s"},
        {res::str::kScannerSelected, Language::German, "Gewählter Scanner: %s"},
        {res::str::kScannerSelected, Language::Italian, "Scanner Selezionato: %s"},
        {res::str::kScannerSelected, Language::Spanish, "Scanner selected : %s"},
        {res::str::kNoParametersToPrint, Language::Spanish,
         "No hay parámetros configurados en escaner."},
        {res::str::kCancelButton, Language::Italian, "Cancella"},
        {res::str::kAppTitle, Language::German, "Fennick"},
        {4242, Language::English, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(res::stringUtf8(c.id, c.language), c.text) << c.id;
}

// formatString puts the argument in place of %s. loadStringBytes gives the raw Windows-1252 bytes,
// where ä is the single byte 0xE4 rather than two bytes as in UTF-8.
TEST(StringTable, FormattingAndWindows1252Bytes) {
    EXPECT_EQ(res::formatString(res::str::kScannerSelected, Language::German, "Voskar "),
              QString::fromUtf8("Gewählter Scanner: Voskar "));
    EXPECT_EQ(res::loadStringBytes(res::str::kScannerSelected, Language::German),
              "Gew\xE4hlter Scanner: %s");
    // The interface language is global state that loadString reads.
    res::setInterfaceLanguage(Language::Spanish);
    EXPECT_EQ(res::loadString(res::str::kOkButton), "Aceptar");
    // Sets it back to English so that later tests in the same process read English texts.
    res::setInterfaceLanguage(Language::English);
}

namespace {
// Gathers each command id the menu tree can send. It walks down into submenus. A RecentFiles node
// stands for kRecentFileCount ids in a row, starting at its own id. Any other node kind adds
// nothing.
void collectMenuIds(std::span<const res::MenuNode> nodes, std::set<int>& ids) {
    for (const res::MenuNode& n : nodes) {
        if (n.kind == res::MenuNode::Kind::Command)
            ids.insert(n.id);
        if (n.kind == res::MenuNode::Kind::Submenu)
            collectMenuIds(n.children, ids);
        if (n.kind == res::MenuNode::Kind::RecentFiles)
            for (int i = 0; i < res::cmd::kRecentFileCount; ++i)
                ids.insert(n.id + i);
    }
}
}  // namespace

TEST(Menus, EveryMenuItemAndButtonIsARoutedCommandWithAText) {
    std::set<int> ids;
    collectMenuIds(res::mainMenu(), ids);
    // Toolbar entries of 0 are skipped, not checked as commands.
    for (int toolbar : {res::kToolbarStandard, res::kToolbarModel20})
        for (int id : res::toolbarButtons(toolbar))
            if (id != 0)
                ids.insert(id);
    for (int id : ids) {
        EXPECT_NE(findCommand(id), nullptr) << id;
        // Ids in [kFileMruFirst, kFileMruFirst + kRecentFileCount) take their text from the
        // recent-file list, so only ids outside that range must have a command text.
        const bool mru = id >= res::cmd::kFileMruFirst &&
                         id < res::cmd::kFileMruFirst + res::cmd::kRecentFileCount;
        if (!mru) {
            EXPECT_NE(res::commandText(id), nullptr) << id;
        }
    }
    // Commands reached only by accelerator or help key need no menu item.
    for (const CommandInfo& c : commandTable()) {
        // A command that is in the table but on no menu or toolbar must be one of the four allowed
        // below.
        if (ids.count(c.id))
            continue;
        EXPECT_TRUE(c.id == res::cmd::kFilePrint || c.id == res::cmd::kFilePrintPreview ||
                    c.id == res::cmd::kHelp || c.id == res::cmd::kDefaultHelp)
            << c.id;
    }
}

TEST(Menus, DownloadQuillonSitsWhereTheLanguageSwitchRemovesIt) {
    // The position constants are plain indexes. The English texts pin each one to its item, so
    // reordering the menu without updating them fails here.
    const auto& tool = res::mainMenu()[res::kToolMenuPosition];
    const auto& download = tool.children[res::kDownloadFirmwarePosition];
    const auto& quillon = download.children[res::kDownloadQuillonPosition];
    EXPECT_EQ(std::string(tool.text.en), "&Tool");
    EXPECT_EQ(std::string(download.text.en), "&Download Firmware...");
    EXPECT_EQ(std::string(quillon.text.en), "Download Quillon");
    ASSERT_EQ(quillon.children.size(), 2u);
    EXPECT_EQ(quillon.children[0].id, res::cmd::kDownloadQuillonIbm);
    EXPECT_EQ(quillon.children[1].id, res::cmd::kDownloadQuillonUsb);
}

TEST(Menus, PlainTextDropsMarkersAcceleratorAndEllipsis) {
    // The & marker, the tab with the accelerator after it, and a trailing "..." are dropped. The
    // next two cases show that a "..." inside parentheses stays, and so does a parenthesis with no
    // space before it.
    EXPECT_EQ(res::plainCommandText("&Open...\tCtrl+O"), "Open");
    EXPECT_EQ(res::plainCommandText("Export Config (from Host...)"),
              "Export Config (from Host...)");
    EXPECT_EQ(res::plainCommandText("Download All(Cradle)"), "Download All(Cradle)");
}

TEST(LanguageCodes, SavedCodeRestoresItsLanguage) {
    struct Case {
        int code;
        int command;
    };
    // Only codes 1 to 5 choose a language. Code 0, and codes out of range such as 6 and -1,
    // restore Auto. Code 2 gives 0, that is, no command.
    const Case cases[] = {{0, res::cmd::kLanguageAuto},
                          {1, res::cmd::kLanguageEnglish},
                          {2, 0},
                          {3, res::cmd::kLanguageGerman},
                          {4, res::cmd::kLanguageItalian},
                          {5, res::cmd::kLanguageSpanish},
                          {6, res::cmd::kLanguageAuto},
                          {-1, res::cmd::kLanguageAuto}};
    for (const Case& c : cases)
        EXPECT_EQ(commandForSavedLanguageCode(c.code), c.command) << c.code;
    // Each choice goes from its command back to its code unchanged.
    for (const LanguageChoice& choice : languageChoices()) {
        ASSERT_NE(languageChoiceForCommand(choice.commandId), nullptr);
        EXPECT_EQ(languageChoiceForCommand(choice.commandId)->code, choice.code);
    }
}

TEST(RecentFileList, NewestFirstWithoutDuplicatesAndAtMostTen) {
    QTemporaryDir dir;
    RecentFileList list;
    // After twelve adds only the newest ten are kept, f11 down to f2.
    for (int i = 0; i < 12; ++i)
        list.add(dir.filePath(QString("f%1.kbf").arg(i)));
    // Adding f5 again moves it to the front instead of adding a second entry, so f11 comes second
    // and f1 stays gone.
    list.add(dir.filePath("f5.kbf"));
    ASSERT_EQ(list.files().size(), 10);
    EXPECT_EQ(list.files()[0], dir.filePath("f5.kbf"));
    EXPECT_EQ(list.files()[1], dir.filePath("f11.kbf"));
    EXPECT_EQ(list.files().count(dir.filePath("f5.kbf")), 1);
    EXPECT_FALSE(list.files().contains(dir.filePath("f1.kbf")));

    QSettings profile(dir.filePath("profile.ini"), QSettings::IniFormat);
    list.save(profile);
    // Keys are numbered from File1, newest first.
    EXPECT_EQ(profile.value("Recent File List/File1").toString(), dir.filePath("f5.kbf"));
    RecentFileList again;
    again.load(profile);
    EXPECT_EQ(again.files(), list.files());

    list.remove(0);
    list.save(profile);
    again.load(profile);
    EXPECT_EQ(again.files().size(), 9);
    // Saving nine files removes the File10 key left by the earlier save of ten, so loading gives
    // no stale entry.
    EXPECT_FALSE(profile.contains("Recent File List/File10"));
}
