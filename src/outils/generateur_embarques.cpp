// Build-time tool, always run on the build machine: compresses every file
// of the web build into one blob, and writes the C++ source that carries
// that blob and its index. Brotli by default; zlib deflate when built with
// KALVOR_EMBARQUES_DEFLATE (the Windows program: no Brotli for its
// compiler). `--pe` writes the blob's section for a Windows (PE/COFF)
// object instead of an ELF one.
// Usage: generateur [--pe] <sortie.cpp> <sortie.bin> <racine> <fichier>...
#include "main/politique_securite.h"

#ifdef KALVOR_EMBARQUES_DEFLATE
#include <zlib.h>
#else
#include <brotli/encode.h>
#endif
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#ifndef KALVOR_EMBARQUES_DEFLATE
constexpr int QUALITE_BROTLI = 11;
constexpr int FENETRE_BROTLI_LOG2 = 22;
#endif

std::string lireFichier(const fs::path &chemin) {
  std::ifstream flux(chemin, std::ios::binary);
  std::ostringstream contenu;
  contenu << flux.rdbuf();
  if (!flux.good() && !flux.eof()) {
    throw std::runtime_error("lecture impossible : " + chemin.string());
  }
  return contenu.str();
}

#ifdef KALVOR_EMBARQUES_DEFLATE
// A zlib stream (deflate with its header and Adler-32 check), at the
// strongest level: it is made once, at build time.
std::string compresser(const std::string &entree) {
  uLongf taille = compressBound(static_cast<uLong>(entree.size()));
  std::string sortie(taille, '\0');
  if (compress2(reinterpret_cast<Bytef *>(sortie.data()), &taille,
                reinterpret_cast<const Bytef *>(entree.data()),
                static_cast<uLong>(entree.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("compression deflate impossible");
  }
  sortie.resize(taille);
  return sortie;
}
#else
std::string compresser(const std::string &entree) {
  std::string sortie(BrotliEncoderMaxCompressedSize(entree.size()), '\0');
  std::size_t taille = sortie.size();
  if (!BrotliEncoderCompress(
          QUALITE_BROTLI, FENETRE_BROTLI_LOG2, BROTLI_MODE_GENERIC,
          entree.size(), reinterpret_cast<const uint8_t *>(entree.data()),
          &taille, reinterpret_cast<uint8_t *>(sortie.data()))) {
    throw std::runtime_error("compression Brotli impossible");
  }
  sortie.resize(taille);
  return sortie;
}
#endif

std::string litteralC(const std::string &texte) {
  std::string r = "\"";
  for (char c : texte) {
    if (c == '"' || c == '\\') {
      r += '\\';
    }
    r += c;
  }
  return r + "\"";
}

} // namespace

int main(int argc, char **argv) {
  // A PE/COFF object has no ELF visibility and names its read-only section
  // differently.
  bool pe = false;
  if (argc > 1 && std::string_view(argv[1]) == "--pe") {
    pe = true;
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::cerr << "usage : generateur [--pe] <sortie.cpp> <sortie.bin> "
                 "<racine> <fichier>...\n";
    return 2;
  }
  try {
    const fs::path sortieCpp = argv[1];
    const fs::path sortieBin = fs::absolute(argv[2]);
    const fs::path racine = fs::absolute(argv[3]);
    std::string blob;
    std::ostringstream entrees;
    std::size_t nombre = 0;
    for (int i = 4; i < argc; ++i) {
      fs::path fichier = fs::absolute(argv[i]);
      std::string chemin = "/" + fs::relative(fichier, racine).generic_string();
      std::string contenu = lireFichier(fichier);
      if (chemin == "/index.html") {
        contenu = kalvor::avecPolitiqueSecurite(contenu);
      }
      std::string compresse = compresser(contenu);
      entrees << "    {" << litteralC(chemin) << ", " << blob.size() << "u, "
              << compresse.size() << "u, " << contenu.size() << "u},\n";
      blob += compresse;
      ++nombre;
    }
    if (nombre == 0) {
      entrees << "    {\"\", 0u, 0u, 0u},\n";
    }
    std::ofstream(sortieBin, std::ios::binary) << blob;

    std::ofstream cpp(sortieCpp);
    cpp << "// Written by the build from the web build: do not edit.\n"
        << "#include \"main/fichiers_embarques_table.h\"\n\n"
        << (pe ? "asm(\".section .rdata,\\\"dr\\\"\\n.balign 16\\n"
               : "asm(\".section .rodata\\n.balign 16\\n")
        << ".global kalvor_blob_embarque\\n"
        << (pe ? "" : ".hidden kalvor_blob_embarque\\n")
        << "kalvor_blob_embarque:\\n.incbin \\\"" << sortieBin.generic_string()
        << "\\\"\\n.byte 0\\n"
        // COFF has no ".previous": back to the code section the compiler
        // expects after a top-level asm.
        << (pe ? ".text" : ".previous") << "\\n\");\n"
        << "extern \"C\" const unsigned char kalvor_blob_embarque[];\n\n"
        << "namespace kalvor::embarques::detail {\n"
        << "const EntreeEmbarquee ENTREES[] = {\n"
        << entrees.str() << "};\n"
        << "const std::size_t NOMBRE_ENTREES = " << nombre << "u;\n"
        << "const unsigned char *const DONNEES = kalvor_blob_embarque;\n"
        << "} // namespace kalvor::embarques::detail\n";
    if (!cpp.good()) {
      throw std::runtime_error("écriture impossible : " + sortieCpp.string());
    }
  } catch (const std::exception &e) {
    std::cerr << "generateur : " << e.what() << "\n";
    return 1;
  }
  return 0;
}
