#pragma once
// The string table: resource id -> text in the four interface languages.
// Texts are UTF-8 in the table; English stands in where a language has no
// text of its own. The current interface language is program-wide, like the
// thread locale that picks a resource language.

#include <QString>
#include <string>
#include <string_view>

namespace brindle::res {

enum class Language { English, German, Italian, Spanish };

// One text in the four languages; null members fall back to English.
struct Text {
    const char* en = "";
    const char* de = nullptr;
    const char* it = nullptr;
    const char* es = nullptr;

    std::string_view in(Language language) const;
};

Language interfaceLanguage();
void setInterfaceLanguage(Language language);

// UTF-8 text of string `id`; empty for an unknown id.
std::string_view stringUtf8(int id, Language language);
bool hasString(int id);

// Text of string `id` in the current interface language.
QString loadString(int id);
QString loadString(int id, Language language);
// The same as Windows-1252 bytes, for the interaction seam.
std::string loadStringBytes(int id);
std::string loadStringBytes(int id, Language language);

// A string with one "%s", filled in the way printf would.
QString formatString(int id, const QString& arg);
QString formatString(int id, Language language, const QString& arg);

}  // namespace brindle::res
