/*
 * Keeps one registered application at a time: the first object built registers itself, later ones
 * do not, and only the registered one clears the pointer when it dies.
 */
#include "app/application.h"

#include "app/qt_profile.h"

namespace brindle {
namespace {
CBrindleApp* theApp = nullptr;
}

CBrindleApp::CBrindleApp() {
    // A second object built while one is registered stays unregistered, and instance() keeps
    // returning the first.
    if (!theApp)
        theApp = this;
}

CBrindleApp::~CBrindleApp() {
    if (theApp == this)
        theApp = nullptr;
}

CBrindleApp* CBrindleApp::instance() {
    return theApp;
}

void CBrindleApp::loadFolderAndCatalogue() {
    mainPath = resolveMainPath();
    catalogue = ModelCatalogue::load(mainPath, &catalogueProblem, &catalogueFile);
}

QString CBrindleApp::takeOpenStartFolder() {
    QString folder;
    if (firstOpen == 1)
        folder = mainPath + QStringLiteral("KBF");
    // Cleared on every call, so only the first call after firstOpen is set to 1 yields the folder.
    firstOpen = 0;
    return folder;
}

}  // namespace brindle
