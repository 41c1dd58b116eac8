// The host's envelope rule answers the shared cases exactly as the page's
// store does (web/core/enveloppe.test.ts reads the same file).
#include "lan/enveloppe_fiche.h"
#include "lan/texte.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using kalvor::lan::AvantEcriture;
using nlohmann::json;

json lireCas() {
  // The build supplies the path. If the file cannot be read the text is empty, json::parse throws
  // and the test fails.
  std::ifstream fichier(KALVOR_CAS_ENVELOPPE);
  std::stringstream texte;
  texte << fichier.rdbuf();
  return json::parse(texte.str());
}

TEST(EnveloppeFiche, RepondAuxCasPartagesCommeLaPage) {
  const json cas = lireCas();
  // Without this, an empty list would let the loop pass having checked nothing.
  ASSERT_GT(cas["cas"].size(), 0U);
  const std::string opUuid = cas["op_uuid"];
  const std::string maintenant = cas["maintenant"];
  for (const auto &c : cas["cas"]) {
    const json &entree = c["entree"];
    AvantEcriture avant;
    const auto itStockee = entree.find("stockee");
    // An absent or null record leaves avant.stockee at its default. Otherwise it points into
    // `cas`, which outlives the loop.
    if (itStockee != entree.end() && itStockee->is_object()) {
      avant.stockee = &*itStockee;
    }
    avant.versionSupprimee =
        kalvor::lan::entierPositifDans(entree, "versionSupprimee");
    avant.versionBase = kalvor::lan::entierPositifDans(entree, "versionBase");
    // The record already carries a version, so the check shows what estampillerEnveloppe makes of
    // an incoming value.
    json fiche = {{"id", "f1"}, {"version_enregistrement", 99}};
    kalvor::lan::estampillerEnveloppe(fiche, avant, opUuid, maintenant);
    const std::string nom = c["nom"];
    EXPECT_EQ(fiche["version_enregistrement"],
              c["attendu"]["version_enregistrement"])
        << nom;
    EXPECT_EQ(fiche["cree_le"], c["attendu"]["cree_le"]) << nom;
    EXPECT_EQ(fiche["modifie_le"], maintenant) << nom;
    EXPECT_EQ(fiche["op_uuid"], opUuid) << nom;
  }
}

} // namespace
