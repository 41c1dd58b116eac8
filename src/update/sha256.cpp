/*
 * Computes SHA-256 digests from input that may arrive in pieces. Input goes through ajouter, which
 * hands whole 64-byte blocks to compresser and keeps the remainder in tampon_ until later input
 * completes it; terminer sends the padding down that same path, then writes the state out
 * big-endian. At run time compresser picks one of two block routines, plain C++ or the x86 SHA
 * instructions; both read and write the eight state words in the same order, so the choice does
 * not alter a digest. Nothing resets the state, so each message needs a fresh object.
 */
#include "update/sha256.h"

#include <cstring>

// Clang (only the fuzz targets use it) knows no "sha" for
// __builtin_cpu_supports before version 16: it takes the portable path.
#if defined(__x86_64__) &&                                                     \
    (defined(__clang__) ? __clang_major__ >= 16 : defined(__GNUC__))
#include <immintrin.h>
// Says only that the compiler can build the accelerated routine; shaNiDisponible still asks the
// processor before it is used.
#define KALVOR_SHA_NI 1
#endif

namespace kalvor::maj {

namespace {

// The accelerated routine loads these four at a time from K.data() + 4 * r, so order and
// contiguity matter to both routines.
constexpr std::array<std::uint32_t, 64> K = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> ETAT_INITIAL = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must stay within 1 to 31: a shift by 32 is undefined. The callers pass constants from 2 to 25.
inline std::uint32_t rotd(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// Building the word by shifts works on any host byte order and alignment: bytes 61 62 63 80 give
// 0x61626380.
inline std::uint32_t lireGrosBout(const std::uint8_t *p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) |
         (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void compresserPortable(std::uint32_t *etat, const std::uint8_t *blocs,
                        std::size_t nombre) {
  for (; nombre > 0; --nombre, blocs += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = lireGrosBout(blocs + 4 * i);
    }
    // Each word needs earlier ones, so the loop must run upward: w[16] comes from w[0], w[1], w[9]
    // and w[14].
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 =
          rotd(w[i - 15], 7) ^ rotd(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 =
          rotd(w[i - 2], 17) ^ rotd(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = etat[0], b = etat[1], c = etat[2], d = etat[3],
                  e = etat[4], f = etat[5], g = etat[6], h = etat[7];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t S1 = rotd(e, 6) ^ rotd(e, 11) ^ rotd(e, 25);
      std::uint32_t ch = (e & f) ^ (~e & g);
      std::uint32_t t1 = h + S1 + ch + K[i] + w[i];
      std::uint32_t S0 = rotd(a, 2) ^ rotd(a, 13) ^ rotd(a, 22);
      std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      std::uint32_t t2 = S0 + maj;
      // Shifting from h down to a reads each variable before it is overwritten; e must take d
      // before d receives c.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Added to the incoming state, not stored over it: this chains the blocks. The unsigned sums
    // wrap modulo 2^32 as the algorithm requires.
    etat[0] += a;
    etat[1] += b;
    etat[2] += c;
    etat[3] += d;
    etat[4] += e;
    etat[5] += f;
    etat[6] += g;
    etat[7] += h;
  }
}

#ifdef KALVOR_SHA_NI
// The processor's SHA extensions do four rounds per instruction pair; this
// is the usual arrangement of the state as (ABEF, CDGH) register halves.
__attribute__((target("sha,sse4.1,ssse3"))) void
compresserShaNi(std::uint32_t *etat, const std::uint8_t *blocs,
                std::size_t nombre) {
  // Reverses the bytes inside each 32-bit lane (result byte 0 comes from byte 3), the vector form
  // of lireGrosBout.
  const __m128i MASQUE =
      _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(etat));
  __m128i etat1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(etat + 4));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);             // CDAB
  etat1 = _mm_shuffle_epi32(etat1, 0x1B);         // EFGH
  __m128i etat0 = _mm_alignr_epi8(tmp, etat1, 8); // ABEF
  etat1 = _mm_blend_epi16(etat1, tmp, 0xF0);      // CDGH

  for (; nombre > 0; --nombre, blocs += 64) {
    const __m128i sauve0 = etat0;
    const __m128i sauve1 = etat1;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(blocs + 16 * i)),
          MASQUE);
    }
    // Sixteen groups of four rounds; m is a ring holding the last sixteen schedule words.
    for (int r = 0; r < 16; ++r) {
      __m128i &courant = m[r % 4];
      __m128i message = _mm_add_epi32(
          courant,
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(K.data() + 4 * r)));
      // Two rounds use the low two message words. The result is the new ABEF and the old ABEF
      // serves as CDGH, so the registers swap roles here and swap back in the second call.
      etat1 = _mm_sha256rnds2_epu32(etat1, etat0, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      etat0 = _mm_sha256rnds2_epu32(etat0, etat1, message);
      // Group r produces the words of group r + 4, so r = 11 yields the last ones, w[60] to w[63].
      if (r < 12) {
        // Next schedule words for the group four steps ahead.
        __m128i &suivant = m[r % 4];
        __m128i t = _mm_sha256msg1_epu32(suivant, m[(r + 1) % 4]);
        // Adds the w[i-7] terms, which straddle two registers: for r = 0 these are w[9] to w[12].
        t = _mm_add_epi32(t,
                          _mm_alignr_epi8(m[(r + 3) % 4], m[(r + 2) % 4], 4));
        suivant = _mm_sha256msg2_epu32(t, m[(r + 3) % 4]);
      }
    }
    etat0 = _mm_add_epi32(etat0, sauve0);
    etat1 = _mm_add_epi32(etat1, sauve1);
  }

  tmp = _mm_shuffle_epi32(etat0, 0x1B);      // FEBA
  etat1 = _mm_shuffle_epi32(etat1, 0xB1);    // DCHG
  etat0 = _mm_blend_epi16(tmp, etat1, 0xF0); // DCBA
  etat1 = _mm_alignr_epi8(etat1, tmp, 8);    // ABEF -> HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i *>(etat), etat0);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(etat + 4), etat1);
}

bool shaNiDisponible() {
  // Asked once, then remembered. SSSE3 and SSE4.1 are checked too because the routine's byte
  // shuffles and blends need them.
  static const bool disponible = __builtin_cpu_supports("sha") &&
                                 __builtin_cpu_supports("sse4.1") &&
                                 __builtin_cpu_supports("ssse3");
  return disponible;
}
#endif

} // namespace

Sha256::Sha256() : etat_(ETAT_INITIAL) {}

void Sha256::compresser(const std::uint8_t *blocs, std::size_t nombre) {
#ifdef KALVOR_SHA_NI
  if (shaNiDisponible()) {
    compresserShaNi(etat_.data(), blocs, nombre);
    return;
  }
#endif
  compresserPortable(etat_.data(), blocs, nombre);
}

void Sha256::ajouter(const void *donnees, std::size_t taille) {
  const auto *octets = static_cast<const std::uint8_t *>(donnees);
  longueurOctets_ += taille;
  if (remplissage_ > 0) {
    // With 50 bytes pending and 20 arriving, n is 14: the block is completed and compressed, and 6
    // bytes remain for the code below.
    std::size_t n = std::min(taille, tampon_.size() - remplissage_);
    std::memcpy(tampon_.data() + remplissage_, octets, n);
    remplissage_ += n;
    octets += n;
    taille -= n;
    if (remplissage_ < tampon_.size()) {
      return;
    }
    compresser(tampon_.data(), 1);
    remplissage_ = 0;
  }
  if (taille >= 64) {
    // Whole blocks are compressed straight from the caller's memory, without passing through
    // tampon_.
    compresser(octets, taille / 64);
    octets += taille / 64 * 64;
    taille %= 64;
  }
  std::memcpy(tampon_.data(), octets, taille);
  remplissage_ = taille;
}

std::array<std::uint8_t, 32> Sha256::terminer() {
  // Taken before the padding is added, since ajouter counts those bytes in longueurOctets_ as
  // well.
  const std::uint64_t longueurBits = longueurOctets_ * 8;
  std::uint8_t fin[72] = {0x80};
  // Brings the length to 56 modulo 64, leaving 8 bytes for the bit count. With 3 bytes pending it
  // is 53; with 60 there is no room left, so it is 60 and a second block is used. The maximum, 64,
  // plus 8 gives the size of fin.
  std::size_t bourrage =
      (remplissage_ < 56 ? 56 - remplissage_ : 120 - remplissage_);
  for (int i = 0; i < 8; ++i) {
    fin[bourrage + i] = static_cast<std::uint8_t>(longueurBits >> (56 - 8 * i));
  }
  ajouter(fin, bourrage + 8);
  std::array<std::uint8_t, 32> empreinte{};
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 4; ++k) {
      empreinte[4 * i + k] =
          static_cast<std::uint8_t>(etat_[i] >> (24 - 8 * k));
    }
  }
  return empreinte;
}

std::string enHex(const std::array<std::uint8_t, 32> &empreinte) {
  static constexpr char CHIFFRES[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (auto o : empreinte) {
    hex.push_back(CHIFFRES[o >> 4]);
    hex.push_back(CHIFFRES[o & 0x0f]);
  }
  return hex;
}

std::string sha256Hex(std::string_view donnees) {
  Sha256 sha;
  sha.ajouter(donnees);
  return enHex(sha.terminer());
}

} // namespace kalvor::maj
