// QR Code (model 2) drawn offline for invitation links: versions 1 to 8,
// error correction L, byte mode and the single mask 0. A link never needs
// more, and a fixed mask keeps the output identical on every device.

/** Level L figures per version: size, data codewords, EC per block, blocks, alignment centres. */
interface Version {
  readonly numero: number;
  readonly taille: number;
  readonly donnees: number;
  readonly correctionParBloc: number;
  readonly blocs: number;
  readonly alignements: readonly number[];
}

const VERSIONS: readonly Version[] = [
  { numero: 1, taille: 21, donnees: 19, correctionParBloc: 7, blocs: 1, alignements: [] },
  { numero: 2, taille: 25, donnees: 34, correctionParBloc: 10, blocs: 1, alignements: [6, 18] },
  { numero: 3, taille: 29, donnees: 55, correctionParBloc: 15, blocs: 1, alignements: [6, 22] },
  { numero: 4, taille: 33, donnees: 80, correctionParBloc: 20, blocs: 1, alignements: [6, 26] },
  { numero: 5, taille: 37, donnees: 108, correctionParBloc: 26, blocs: 1, alignements: [6, 30] },
  { numero: 6, taille: 41, donnees: 136, correctionParBloc: 18, blocs: 2, alignements: [6, 34] },
  {
    numero: 7,
    taille: 45,
    donnees: 156,
    correctionParBloc: 20,
    blocs: 2,
    alignements: [6, 22, 38],
  },
  {
    numero: 8,
    taille: 49,
    donnees: 194,
    correctionParBloc: 24,
    blocs: 2,
    alignements: [6, 24, 42],
  },
];

/** Bytes past this are dropped: the largest version here holds 192. */
export const CAPACITE_MAX_OCTETS = 192;
export const TAILLE_QR_DEFAUT_PX = 220;
const ZONE_CALME_MODULES = 4;
/** Level L with mask 0, BCH-coded and masked already. */
const MOT_FORMAT = 30660;
const MOTS_VERSION: Readonly<Record<number, number>> = { 7: 31892, 8: 34236 };
const MODE_OCTETS = 0b0100;
const OCTETS_BOURRAGE = [236, 17] as const;

// GF(256) on x^8 + x^4 + x^3 + x^2 + 1. The exponent table is doubled so a
// product is exp[log a + log b] without reducing the sum modulo 255.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 285;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];
}

function produit(a: number, b: number): number {
  return a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]];
}

const generateurs = new Map<number, Uint8Array>();

/** Coefficients of the product of (x - 2^i), i < n, highest degree first, leading 1 left out. */
function generateur(n: number): Uint8Array {
  const connu = generateurs.get(n);
  if (connu) return connu;
  // poly[0] is the coefficient of x^n's successor; built by multiplying in each root.
  const poly = new Uint8Array(n);
  poly[n - 1] = 1;
  let racine = 1;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) {
      poly[j] = produit(poly[j], racine) ^ (j + 1 < n ? poly[j + 1] : 0);
    }
    racine = produit(racine, 2);
  }
  generateurs.set(n, poly);
  return poly;
}

/** Remainder of the block times x^n divided by the generator: the n EC codewords. */
export function correctionReedSolomon(bloc: Uint8Array, n: number): Uint8Array {
  const gen = generateur(n);
  const reste = new Uint8Array(n);
  for (const octet of bloc) {
    const facteur = octet ^ reste[0];
    reste.copyWithin(0, 1);
    reste[n - 1] = 0;
    for (let j = 0; j < n; j++) reste[j] ^= produit(gen[j], facteur);
  }
  return reste;
}

export function versionPour(nombreOctets: number): Version {
  return VERSIONS.find((v) => v.donnees >= nombreOctets + 2) ?? VERSIONS[VERSIONS.length - 1];
}

/** Data codewords: header, bytes, terminator, byte alignment, then alternating pad bytes. */
function motsDonnees(octets: Uint8Array, version: Version): Uint8Array {
  const bits: number[] = [];
  const ajouter = (valeur: number, longueur: number): void => {
    for (let i = longueur - 1; i >= 0; i--) bits.push((valeur >>> i) & 1);
  };
  ajouter(MODE_OCTETS, 4);
  ajouter(octets.length, 8);
  for (const o of octets) ajouter(o, 8);
  const capaciteBits = version.donnees * 8;
  for (let i = 0; i < 4 && bits.length < capaciteBits; i++) bits.push(0);
  while (bits.length % 8 !== 0) bits.push(0);
  const mots = new Uint8Array(version.donnees);
  let n = 0;
  for (; n < bits.length / 8; n++) {
    let octet = 0;
    for (let b = 0; b < 8; b++) octet = (octet << 1) | bits[n * 8 + b];
    mots[n] = octet;
  }
  for (let k = 0; n < version.donnees; n++, k++) mots[n] = OCTETS_BOURRAGE[k % 2];
  return mots;
}

/** Data then EC codewords, each interleaved across the blocks. */
function motsEntrelaces(donnees: Uint8Array, version: Version): Uint8Array {
  const longueurBloc = donnees.length / version.blocs;
  const blocs: Uint8Array[] = [];
  const corrections: Uint8Array[] = [];
  for (let b = 0; b < version.blocs; b++) {
    const bloc = donnees.subarray(b * longueurBloc, (b + 1) * longueurBloc);
    blocs.push(bloc);
    corrections.push(correctionReedSolomon(bloc, version.correctionParBloc));
  }
  const sortie: number[] = [];
  for (let i = 0; i < longueurBloc; i++) for (const bloc of blocs) sortie.push(bloc[i]);
  for (let i = 0; i < version.correctionParBloc; i++)
    for (const c of corrections) sortie.push(c[i]);
  return Uint8Array.from(sortie);
}

/** The module grid: true is dark. `fonction` marks cells kept off data placement. */
export interface MatriceQr {
  readonly version: number;
  readonly taille: number;
  readonly sombre: boolean[][];
  readonly fonction: boolean[][];
}

function nouvelleMatrice(version: Version): MatriceQr {
  const n = version.taille;
  return {
    version: version.numero,
    taille: n,
    sombre: Array.from({ length: n }, () => new Array<boolean>(n).fill(false)),
    fonction: Array.from({ length: n }, () => new Array<boolean>(n).fill(false)),
  };
}

function poser(m: MatriceQr, ligne: number, colonne: number, sombre: boolean): void {
  m.sombre[ligne][colonne] = sombre;
  m.fonction[ligne][colonne] = true;
}

function motifRepere(m: MatriceQr, ligneCentre: number, colonneCentre: number): void {
  // 9 × 9 around the centre: the 7 × 7 pattern plus its light separator, clipped at the edges.
  for (let dl = -4; dl <= 4; dl++) {
    for (let dc = -4; dc <= 4; dc++) {
      const l = ligneCentre + dl;
      const c = colonneCentre + dc;
      if (l < 0 || l >= m.taille || c < 0 || c >= m.taille) continue;
      const distance = Math.max(Math.abs(dl), Math.abs(dc));
      poser(m, l, c, distance !== 2 && distance !== 4);
    }
  }
}

function motifAlignement(m: MatriceQr, ligneCentre: number, colonneCentre: number): void {
  for (let dl = -2; dl <= 2; dl++) {
    for (let dc = -2; dc <= 2; dc++) {
      poser(m, ligneCentre + dl, colonneCentre + dc, Math.max(Math.abs(dl), Math.abs(dc)) !== 1);
    }
  }
}

function bit(valeur: number, i: number): boolean {
  return ((valeur >>> i) & 1) === 1;
}

function motifsFonction(m: MatriceQr, version: Version): void {
  const n = m.taille;
  for (let i = 8; i <= n - 9; i++) {
    poser(m, 6, i, i % 2 === 0);
    poser(m, i, 6, i % 2 === 0);
  }
  motifRepere(m, 3, 3);
  motifRepere(m, 3, n - 4);
  motifRepere(m, n - 4, 3);
  const centres = version.alignements;
  for (const l of centres) {
    for (const c of centres) {
      const surRepere =
        (l === 6 && c === 6) || (l === 6 && c === n - 7) || (l === n - 7 && c === 6);
      if (!surRepere) motifAlignement(m, l, c);
    }
  }
  // Format areas are reserved now and written once the data is placed.
  for (let i = 0; i <= 8; i++) {
    if (i === 6) continue;
    poser(m, 8, i, false);
    poser(m, i, 8, false);
  }
  for (let i = 0; i < 8; i++) {
    poser(m, 8, n - 1 - i, false);
    poser(m, n - 1 - i, 8, false);
  }
  poser(m, n - 8, 8, true);
  const motVersion = MOTS_VERSION[version.numero];
  if (motVersion !== undefined) {
    for (let i = 0; i < 18; i++) {
      const ligne = Math.floor(i / 3);
      const colonne = n - 11 + (i % 3);
      poser(m, ligne, colonne, bit(motVersion, i));
      poser(m, colonne, ligne, bit(motVersion, i));
    }
  }
}

function placerDonnees(m: MatriceQr, mots: Uint8Array): void {
  const n = m.taille;
  const totalBits = mots.length * 8;
  let i = 0;
  let montant = true;
  for (let droite = n - 1; droite >= 1; droite -= 2) {
    // The vertical timing column is never part of a pair.
    if (droite === 6) droite = 5;
    for (let pas = 0; pas < n; pas++) {
      const ligne = montant ? n - 1 - pas : pas;
      for (let j = 0; j < 2; j++) {
        const colonne = droite - j;
        if (m.fonction[ligne][colonne]) continue;
        const valeur = i < totalBits ? ((mots[i >>> 3] >>> (7 - (i & 7))) & 1) === 1 : false;
        i++;
        // Mask 0 inverts every data cell whose row + column is even.
        m.sombre[ligne][colonne] = valeur !== ((ligne + colonne) % 2 === 0);
      }
    }
    montant = !montant;
  }
}

function ecrireFormat(m: MatriceQr): void {
  const n = m.taille;
  for (let i = 0; i <= 5; i++) m.sombre[i][8] = bit(MOT_FORMAT, i);
  m.sombre[7][8] = bit(MOT_FORMAT, 6);
  m.sombre[8][8] = bit(MOT_FORMAT, 7);
  m.sombre[8][7] = bit(MOT_FORMAT, 8);
  for (let i = 9; i <= 14; i++) m.sombre[8][14 - i] = bit(MOT_FORMAT, i);
  for (let i = 0; i <= 7; i++) m.sombre[8][n - 1 - i] = bit(MOT_FORMAT, i);
  for (let i = 8; i <= 14; i++) m.sombre[n - 15 + i][8] = bit(MOT_FORMAT, i);
}

const encodeur = new TextEncoder();

/** The module grid of a text's UTF-8 bytes (the first 192 when longer). */
export function matriceQr(texte: string): MatriceQr {
  const octets = encodeur.encode(texte).subarray(0, CAPACITE_MAX_OCTETS);
  const version = versionPour(octets.length);
  const m = nouvelleMatrice(version);
  motifsFonction(m, version);
  placerDonnees(m, motsEntrelaces(motsDonnees(octets, version), version));
  ecrireFormat(m);
  return m;
}

/** The QR Code of a text as an SVG data URL, usable directly as an image source. */
export function qrCodeSvg(texte: string, taille: number = TAILLE_QR_DEFAUT_PX): string {
  const m = matriceQr(texte);
  const cote = m.taille + 2 * ZONE_CALME_MODULES;
  let chemin = '';
  for (let l = 0; l < m.taille; l++) {
    for (let c = 0; c < m.taille; c++) {
      if (m.sombre[l][c]) {
        chemin += `M${c + ZONE_CALME_MODULES},${l + ZONE_CALME_MODULES}h1v1h-1z`;
      }
    }
  }
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${taille}" height="${taille}" ` +
    `viewBox="0 0 ${cote} ${cote}">` +
    `<rect width="100%" height="100%" fill="#FFFFFF"/>` +
    `<path fill="#111318" d="${chemin}"/></svg>`;
  // encodeURIComponent keeps exactly A-Z a-z 0-9 - _ . ! ~ * ' ( ) and escapes UTF-8 bytes.
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}
