// The maker's addresses, in one place: a deployment changes them here and
// nowhere else. The page builds its links and update addresses from the
// same names, and the allow-lists of the link and update commands derive
// from them.
#pragma once

#include <array>
#include <string_view>

namespace kalvor::deploiement {

// The maker's web site (official pages, links) and its bare domain.
inline constexpr std::string_view HOTE_SITE_PRINCIPAL = "www.kalvor.cg";
inline constexpr std::string_view HOTE_SITE_NU = "kalvor.cg";

// The update server answers under the same two names.
inline constexpr std::string_view HOTE_MAJ_PRINCIPAL = HOTE_SITE_PRINCIPAL;
inline constexpr std::string_view HOTE_MAJ_NU = HOTE_SITE_NU;

// Links the page may ask the host to open (prefix match, case-sensitive).
inline constexpr std::string_view PREFIXE_WHATSAPP = "https://wa.me/";
inline constexpr std::string_view PREFIXE_SITE = "https://www.kalvor.cg/";

inline constexpr std::array<std::string_view, 2> CHEMINS_MANIFESTE = {
    "/wp-json/kalvor/v2/update/manifest",
    "/index.php?rest_route=/kalvor/v2/update/manifest",
};

// Fixed port of browser mode: the browser keys the page's storage by
// origin, so it must not move between launches.
inline constexpr unsigned short PORT_NAVIGATEUR = 47821;

} // namespace kalvor::deploiement
