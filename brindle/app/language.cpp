/*
 * Maps the Language menu's commands and the saved profile codes to interface languages, and reads
 * the user's default language from the system locale.
 */
#include "app/language.h"

#include <QLocale>
#include <iterator>

#include "res/ids.h"

namespace brindle {
namespace {

using res::Language;
namespace cmd = res::cmd;

// Code 2 has no row; commandForSavedLanguageCode returns 0 for it. The Auto row follows the
// system, and its fixed language is English.
constexpr LanguageChoice kChoices[] = {
    {0, cmd::kLanguageAuto, true, Language::English},
    {1, cmd::kLanguageEnglish, false, Language::English},
    {3, cmd::kLanguageGerman, false, Language::German},
    {4, cmd::kLanguageItalian, false, Language::Italian},
    {5, cmd::kLanguageSpanish, false, Language::Spanish},
};

}  // namespace

std::span<const LanguageChoice> languageChoices() {
    return kChoices;
}

// The result is nullptr for any command that has no row, and it points into static storage
// otherwise.
const LanguageChoice* languageChoiceForCommand(int commandId) {
    for (const LanguageChoice& c : kChoices)
        if (c.commandId == commandId)
            return &c;
    return nullptr;
}

res::Language systemLanguage() {
    switch (QLocale::system().language()) {
        case QLocale::German:
            return Language::German;
        case QLocale::Italian:
            return Language::Italian;
        case QLocale::Spanish:
            return Language::Spanish;
        default:
            return Language::English;
    }
}

// Code 0, negative codes and any code above 5 all restore Auto.
int commandForSavedLanguageCode(int code) {
    switch (code) {
        case 1:
            return cmd::kLanguageEnglish;
        case 2:
            return 0;
        case 3:
            return cmd::kLanguageGerman;
        case 4:
            return cmd::kLanguageItalian;
        case 5:
            return cmd::kLanguageSpanish;
        default:
            return cmd::kLanguageAuto;
    }
}

}  // namespace brindle
