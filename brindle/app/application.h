#pragma once
// The program-wide values of Brindle that every part reads: the
// installation folder, the model catalogue, the Imaging window's image file
// and auto-save flag, and the interface-language code. One object for the
// whole run; Qt-free apart from path texts.

#include <QString>

#include "app/model_catalogue.h"
#include "app/profile.h"
#include "platform/clock.h"

namespace brindle {

class CBrindleApp {
public:
    // Registers the object as the program's application (one at a time).
    CBrindleApp();
    ~CBrindleApp();
    CBrindleApp(const CBrindleApp&) = delete;
    CBrindleApp& operator=(const CBrindleApp&) = delete;

    // The registered application; null outside its lifetime.
    static CBrindleApp* instance();

    // Start-up steps that need no window: the installation folder from the
    // machine settings (else the current folder) and the model catalogue
    // from its scan.ini (else the built-in catalogue).
    void loadFolderAndCatalogue();

    // The folder in which File > Open starts: main path + "KBF" the first
    // time after start-up, empty (the dialog's own choice) afterwards.
    QString takeOpenStartFolder();

    QString mainPath;  // installation folder, ending with "/"
    // The Imaging window's image file and auto-save flag (imagePath,
    // autoSaveImage), loaded and saved by the document.
    ImageSettings imageSettings;
    int firstOpen = 0;         // 1 until the first File > Open
    int languageCode = 0;      // interface language (main frame)
    ModelCatalogue catalogue;  // ModelNameTable and ModelEnableTable
    // Why a scan.ini that is there could not be read ("%1" marks the file's
    // name, catalogueFile), empty when it was read or is absent.
    std::string catalogueProblem;
    std::string catalogueFile;
    // The clock the program's transfers wait on; tests may put their own.
    platform::Clock* clock = &platform::steadyClock();
};

}  // namespace brindle
