/*
 * Checks the web files built into the program: lookup by absolute path, decompression on first
 * demand, content types, and which paths count as page routes. Decompressed files are remembered
 * for the whole process, so the first test must look for a file in memory before anything has
 * asked for it. It therefore has to run ahead of the test that loads every path, as the order of
 * definition gives.
 */
#include "http/statique.h"
#include "main/fichiers_embarques.h"
#include "main/source_web.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kalvor {
namespace {

// A file is decompressed when first asked for; the reader that must not
// wait (the LAN event loop) gets nothing before, the same bytes after.
TEST(FichiersEmbarques, DecompressesALaPremiereDemande) {
  const auto chemins = embarques::chemins();
  const auto autre =
      std::find_if(chemins.begin(), chemins.end(),
                   [](const std::string &c) { return c != "/index.html"; });
  ASSERT_NE(autre, chemins.end());
  EXPECT_FALSE(embarques::fichierDejaDecompresse(*autre).has_value());
  const SourceWeb source;
  EXPECT_FALSE(source.lireEnMemoire(*autre).has_value());
  const auto contenu = embarques::fichier(*autre);
  ASSERT_TRUE(contenu.has_value());
  EXPECT_EQ(embarques::fichierDejaDecompresse(*autre), contenu);
  EXPECT_EQ(source.lireEnMemoire(*autre), std::string(*contenu));
  // An unknown path gives the same empty answer as a known file not yet decompressed.
  EXPECT_FALSE(embarques::fichierDejaDecompresse("/absent.js").has_value());
}

TEST(FichiersEmbarques, PageEntreeAvecPolitiqueEtCheminsAbsolus) {
  auto page = embarques::fichier("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("http-equiv=\"Content-Security-Policy\""),
            std::string_view::npos);
  // Only the start of the list is fixed here; the hosts after it may change.
  EXPECT_NE(page->find("connect-src 'self' https://"), std::string_view::npos);
  const auto chemins = embarques::chemins();
  ASSERT_FALSE(chemins.empty());
  for (const auto &chemin : chemins) {
    EXPECT_EQ(chemin.front(), '/') << chemin;
    EXPECT_TRUE(embarques::fichier(chemin).has_value()) << chemin;
  }
  // The leading slash is part of the key: lookup does not add a missing one.
  EXPECT_FALSE(embarques::fichier("index.html").has_value());
  EXPECT_FALSE(embarques::fichier("/absent.js").has_value());
  auto total = embarques::decompresserToutSansCache();
  ASSERT_TRUE(total.has_value());
  EXPECT_GT(*total, page->size());
}

TEST(FichiersEmbarques, TypesDeContenu) {
  struct Cas {
    const char *chemin;
    const char *type;
  };
  // The extension is matched whatever its case (".JS"), and a dot in a folder name, as in
  // "/v1.2/", does not start one. Types outside the table fall back to application/octet-stream.
  for (const auto &c : std::vector<Cas>{
           {"/index.html", "text/html; charset=utf-8"},
           {"/assets/a.JS", "application/javascript; charset=utf-8"},
           {"/a.mjs", "application/javascript; charset=utf-8"},
           {"/a.css", "text/css; charset=utf-8"},
           {"/icones/x.svg", "image/svg+xml"},
           {"/a.png", "image/png"},
           {"/a.jpeg", "image/jpeg"},
           {"/a.json", "application/json; charset=utf-8"},
           {"/f.woff2", "font/woff2"},
           {"/favicon.ico", "image/x-icon"},
           {"/a.wasm", "application/octet-stream"},
           {"/v1.2/sans-extension", "application/octet-stream"},
       }) {
    EXPECT_EQ(http::typeContenuPour(c.chemin), c.type) << c.chemin;
  }
}

TEST(SourceWeb, RoutesDePage) {
  // The empty path counts as a page, and the dot of "/v1.2/page" does not make it a file: the last
  // segment decides.
  for (const char *chemin :
       {"/", "", "/module/joueurs", "/v1.2/page", "/rejoindre-equipe"}) {
    EXPECT_TRUE(http::estRouteDePage(chemin)) << chemin;
  }
  for (const char *chemin : {"/index.html", "/assets/a.js", "/x/y.png"}) {
    EXPECT_FALSE(http::estRouteDePage(chemin)) << chemin;
  }
}

} // namespace
} // namespace kalvor
