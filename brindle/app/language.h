#pragma once
// Interface-language codes as kept in the profile ("Settings"/"Multilingual")
// and the commands of the Language menu.

#include <span>

#include "res/strings.h"

namespace brindle {

struct LanguageChoice {
    int code;
    int commandId;
    bool followsSystem;      // "Auto": the user's default language
    res::Language language;  // the fixed language when not followsSystem
};

inline constexpr int kLanguageAutoCode = 0;

std::span<const LanguageChoice> languageChoices();
const LanguageChoice* languageChoiceForCommand(int commandId);

// The user's default interface language, from the system locale; English
// for any language the program has no texts for.
res::Language systemLanguage();

// The language command that restores a saved code at start-up, or 0 when
// the code restores nothing (code 2: the menu stays as first built).
int commandForSavedLanguageCode(int code);

}  // namespace brindle
