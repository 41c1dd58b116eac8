/*
 * SHA-256 in WebAssembly, for three jobs JavaScript does slowly.
 *
 * PBKDF2-HMAC-SHA-256 for pages without Web Crypto (a phone on plain http).
 * The whole iteration loop runs here: each iteration is two SHA-256
 * compressions on 32-bit words, from the inner and outer key states computed
 * once, so no byte is converted and nothing crosses into JavaScript between
 * iterations. JavaScript calls `iterer` in slices to keep the page painting.
 * One instance holds one derivation; parallel derivations use one instance
 * each (a worker or the same page).
 *
 * Digests of many short texts at once, for the journal check: JavaScript
 * writes the texts end to end with their end offsets, one call hashes them
 * all and writes each digest as 64 lowercase hex characters, the form the
 * journal stores, so the caller compares characters without building strings.
 *
 * One digest of a long stream (a downloaded file), where Web Crypto cannot
 * help: it digests only a whole buffer. JavaScript copies each
 * piece into the stream buffer and calls `flux_ajouter`; bytes short of a
 * whole block wait here for the next piece, so pieces may have any size.
 */
#include <stdint.h>

#define EXPORT(nom) __attribute__((export_name(nom)))

enum { MAX_SECRET = 4096, MAX_SEL = 1024 };
enum { LOT_OCTETS = 256 * 1024, LOT_TEXTES = 2048 };
enum { FLUX_OCTETS = 256 * 1024 };

static uint8_t secret[MAX_SECRET];
static uint8_t sel[MAX_SEL + 4];
static uint8_t sortie[32];

static uint8_t lot[LOT_OCTETS];
static uint32_t fins_lot[LOT_TEXTES];
static uint8_t hex_lot[LOT_TEXTES * 64];

static uint8_t flux[FLUX_OCTETS];
static uint32_t etat_flux[8];
static uint8_t attente_flux[64]; /* bytes short of a whole block */
static uint32_t n_attente_flux;
static uint64_t total_flux;

static uint32_t
    etat_interne[8]; /* SHA-256 state after the key xor ipad block */
static uint32_t
    etat_externe[8];  /* SHA-256 state after the key xor opad block */
static uint32_t u[8]; /* last HMAC output of the running block */
static uint32_t t[8]; /* xor of every output so far */

static const uint32_t K[64] = {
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

static const uint32_t H0[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#define ROTR(x, n) (((x) >> (n)) | ((x) << (32 - (n))))

/* One compression of the 16-word block `m` into `h`. */
static void compresser(uint32_t h[8], const uint32_t m[16]) {
  uint32_t w[64];
  for (int i = 0; i < 16; i++)
    w[i] = m[i];
#pragma clang loop unroll(full)
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = ROTR(w[i - 15], 7) ^ ROTR(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = ROTR(w[i - 2], 17) ^ ROTR(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6],
           k = h[7];
#pragma clang loop unroll(full)
  for (int i = 0; i < 64; i++) {
    uint32_t t1 = k + (ROTR(e, 6) ^ ROTR(e, 11) ^ ROTR(e, 25)) +
                  ((e & f) ^ (~e & g)) + K[i] + w[i];
    uint32_t t2 = (ROTR(a, 2) ^ ROTR(a, 13) ^ ROTR(a, 22)) +
                  ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

static uint32_t lire32(const uint8_t *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) |
         ((uint32_t)p[2] << 8) | p[3];
}

/* Compresses the whole blocks of `donnees` into `h`; returns the bytes used. */
static uint32_t compresser_blocs(uint32_t h[8], const uint8_t *donnees,
                                 uint32_t n) {
  uint32_t m[16];
  uint32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    for (int j = 0; j < 16; j++)
      m[j] = lire32(donnees + i + 4 * j);
    compresser(h, m);
  }
  return i;
}

/* Plain SHA-256 of a byte string, continuing from state `h` after `deja` bytes.
 */
static void sha256_suite(uint32_t h[8], const uint8_t *donnees, uint32_t n,
                         uint64_t deja) {
  uint32_t m[16];
  uint32_t i = compresser_blocs(h, donnees, n);
  uint8_t fin[128];
  uint32_t reste = n - i;
  for (uint32_t j = 0; j < 128; j++)
    fin[j] = 0;
  for (uint32_t j = 0; j < reste; j++)
    fin[j] = donnees[i + j];
  fin[reste] = 0x80;
  uint32_t taille = reste + 9 <= 64 ? 64 : 128;
  uint64_t bits = (deja + n) * 8;
  for (int j = 0; j < 8; j++)
    fin[taille - 1 - j] = (uint8_t)(bits >> (8 * j));
  for (uint32_t b = 0; b < taille; b += 64) {
    for (int j = 0; j < 16; j++)
      m[j] = lire32(fin + b + 4 * j);
    compresser(h, m);
  }
}

EXPORT("adresse_secret") uint8_t *adresse_secret(void) { return secret; }
EXPORT("adresse_sel") uint8_t *adresse_sel(void) { return sel; }
EXPORT("adresse_sortie") uint8_t *adresse_sortie(void) { return sortie; }
EXPORT("max_secret") uint32_t max_secret(void) { return MAX_SECRET; }
EXPORT("max_sel") uint32_t max_sel(void) { return MAX_SEL; }

/* Inner and outer key states from the secret's first `n` bytes. */
EXPORT("preparer") void preparer(uint32_t n) {
  uint8_t cle[64];
  for (int i = 0; i < 64; i++)
    cle[i] = 0;
  if (n > 64) {
    uint32_t h[8];
    for (int i = 0; i < 8; i++)
      h[i] = H0[i];
    sha256_suite(h, secret, n, 0);
    for (int i = 0; i < 8; i++) {
      cle[4 * i] = (uint8_t)(h[i] >> 24);
      cle[4 * i + 1] = (uint8_t)(h[i] >> 16);
      cle[4 * i + 2] = (uint8_t)(h[i] >> 8);
      cle[4 * i + 3] = (uint8_t)h[i];
    }
  } else {
    for (uint32_t i = 0; i < n; i++)
      cle[i] = secret[i];
  }
  uint32_t mi[16], mo[16];
  for (int j = 0; j < 16; j++) {
    uint32_t w = lire32(cle + 4 * j);
    mi[j] = w ^ 0x36363636u;
    mo[j] = w ^ 0x5c5c5c5cu;
  }
  for (int i = 0; i < 8; i++)
    etat_interne[i] = etat_externe[i] = H0[i];
  compresser(etat_interne, mi);
  compresser(etat_externe, mo);
}

/* HMAC of a 32-byte message given as 8 words: two compressions. */
static void hmac32(const uint32_t message[8], uint32_t resultat[8]) {
  uint32_t m[16];
  uint32_t h[8];
  for (int i = 0; i < 8; i++) {
    m[i] = message[i];
    h[i] = etat_interne[i];
  }
  m[8] = 0x80000000u;
  for (int i = 9; i < 15; i++)
    m[i] = 0;
  m[15] = (64 + 32) * 8;
  compresser(h, m);
  for (int i = 0; i < 8; i++) {
    m[i] = h[i];
    resultat[i] = etat_externe[i];
  }
  compresser(resultat, m);
}

/* First iteration of output block `indice`: U1 = HMAC(salt || INT(indice)). */
EXPORT("commencer_bloc") void commencer_bloc(uint32_t n_sel, uint32_t indice) {
  sel[n_sel] = (uint8_t)(indice >> 24);
  sel[n_sel + 1] = (uint8_t)(indice >> 16);
  sel[n_sel + 2] = (uint8_t)(indice >> 8);
  sel[n_sel + 3] = (uint8_t)indice;
  uint32_t h[8];
  for (int i = 0; i < 8; i++)
    h[i] = etat_interne[i];
  sha256_suite(h, sel, n_sel + 4, 64);
  uint32_t m[16];
  for (int i = 0; i < 8; i++) {
    m[i] = h[i];
    u[i] = etat_externe[i];
  }
  m[8] = 0x80000000u;
  for (int i = 9; i < 15; i++)
    m[i] = 0;
  m[15] = (64 + 32) * 8;
  compresser(u, m);
  for (int i = 0; i < 8; i++)
    t[i] = u[i];
}

/* The next `n` iterations of the running block. */
EXPORT("iterer") void iterer(uint32_t n) {
  for (uint32_t k = 0; k < n; k++) {
    hmac32(u, u);
    for (int i = 0; i < 8; i++)
      t[i] ^= u[i];
  }
}

/* Writes the running block's result, big-endian, to the output buffer. */
EXPORT("terminer_bloc") void terminer_bloc(void) {
  for (int i = 0; i < 8; i++) {
    sortie[4 * i] = (uint8_t)(t[i] >> 24);
    sortie[4 * i + 1] = (uint8_t)(t[i] >> 16);
    sortie[4 * i + 2] = (uint8_t)(t[i] >> 8);
    sortie[4 * i + 3] = (uint8_t)t[i];
  }
}

EXPORT("adresse_lot") uint8_t *adresse_lot(void) { return lot; }
EXPORT("adresse_fins_lot") uint32_t *adresse_fins_lot(void) { return fins_lot; }
EXPORT("adresse_hex_lot") uint8_t *adresse_hex_lot(void) { return hex_lot; }
EXPORT("max_octets_lot") uint32_t max_octets_lot(void) { return LOT_OCTETS; }
EXPORT("max_textes_lot") uint32_t max_textes_lot(void) { return LOT_TEXTES; }

/*
 * Hashes the first `n` texts of the batch: text k runs from the end of text
 * k - 1 (0 for the first) to fins_lot[k]. Returns 0 when an offset runs
 * backwards or past the buffer, and then writes nothing.
 */
EXPORT("hacher_lot") uint32_t hacher_lot(uint32_t n) {
  static const char HEX[] = "0123456789abcdef";
  if (n > LOT_TEXTES)
    return 0;
  uint32_t debut = 0;
  for (uint32_t k = 0; k < n; k++) {
    if (fins_lot[k] < debut || fins_lot[k] > LOT_OCTETS)
      return 0;
    debut = fins_lot[k];
  }
  debut = 0;
  for (uint32_t k = 0; k < n; k++) {
    uint32_t h[8];
    for (int i = 0; i < 8; i++)
      h[i] = H0[i];
    sha256_suite(h, lot + debut, fins_lot[k] - debut, 0);
    uint8_t *sortie_hex = hex_lot + 64 * k;
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++)
        sortie_hex[8 * i + j] = (uint8_t)HEX[(h[i] >> (28 - 4 * j)) & 0xf];
    debut = fins_lot[k];
  }
  return 1;
}

EXPORT("adresse_flux") uint8_t *adresse_flux(void) { return flux; }
EXPORT("max_flux") uint32_t max_flux(void) { return FLUX_OCTETS; }

EXPORT("flux_commencer") void flux_commencer(void) {
  for (int i = 0; i < 8; i++)
    etat_flux[i] = H0[i];
  n_attente_flux = 0;
  total_flux = 0;
}

/* Adds the first `n` bytes of the stream buffer; returns 0, adding nothing,
 * when `n` is larger than the buffer. */
EXPORT("flux_ajouter") uint32_t flux_ajouter(uint32_t n) {
  if (n > FLUX_OCTETS)
    return 0;
  total_flux += n;
  uint32_t i = 0;
  if (n_attente_flux > 0) {
    while (n_attente_flux < 64 && i < n)
      attente_flux[n_attente_flux++] = flux[i++];
    if (n_attente_flux < 64)
      return 1;
    compresser_blocs(etat_flux, attente_flux, 64);
    n_attente_flux = 0;
  }
  i += compresser_blocs(etat_flux, flux + i, n - i);
  while (i < n)
    attente_flux[n_attente_flux++] = flux[i++];
  return 1;
}

/* Pads the stream and writes its digest, big-endian, to the output buffer. */
EXPORT("flux_terminer") void flux_terminer(void) {
  sha256_suite(etat_flux, attente_flux, n_attente_flux,
               total_flux - n_attente_flux);
  for (int i = 0; i < 8; i++) {
    sortie[4 * i] = (uint8_t)(etat_flux[i] >> 24);
    sortie[4 * i + 1] = (uint8_t)(etat_flux[i] >> 16);
    sortie[4 * i + 2] = (uint8_t)(etat_flux[i] >> 8);
    sortie[4 * i + 3] = (uint8_t)etat_flux[i];
  }
}
