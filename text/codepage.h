// The one place where room text meets a character set: names are 8-bit bytes
// shown in Western code page 1252. The mapping comes from ICU through Qt.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace marrowick {

// Code page 1252 bytes as text.
QString FromCodePage(std::string_view bytes);

// Code page 1252 bytes as UTF-8, for a terminal.
std::string CodePageToUtf8(std::string_view bytes);

}  // namespace marrowick
