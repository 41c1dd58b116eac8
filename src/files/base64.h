// Decoding the page's base64 text (standard alphabet) into bytes.
#pragma once

#include "commun/resultat.h"

#include <string>
#include <string_view>

namespace kalvor::fichiers {

// Skips space, tab, line feed, form feed and carriage return; stops at the
// first "="; any other character outside A-Z a-z 0-9 + / fails with
// "Caractère base64 invalide". Leftover bits that do not fill a byte are
// dropped.
[[nodiscard]] Resultat<std::string> decoderBase64(std::string_view texte);

} // namespace kalvor::fichiers
