// Lays an 8-bit RGBA PNG over white and writes it back as RGB. The maker's
// pictures sit on white paper and a white card anyway; without an alpha
// channel the PDF library embeds their compressed data as it is, instead of
// decoding, splitting and recompressing every pixel at each certificate.
// Usage: node scripts/aplatir-png.mjs file.png [...]
import { readFileSync, writeFileSync } from 'node:fs';
import { crc32, deflateSync, inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function morceaux(png) {
  if (!png.subarray(0, 8).equals(SIGNATURE)) throw new Error('pas un PNG');
  const liste = [];
  for (let i = 8; i < png.length;) {
    const longueur = png.readUInt32BE(i);
    liste.push({
      type: png.toString('latin1', i + 4, i + 8),
      donnees: png.subarray(i + 8, i + 8 + longueur),
    });
    i += 12 + longueur;
  }
  return liste;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** The raw RGBA rows of a non-interlaced 8-bit RGBA PNG. */
function pixelsRgba(png) {
  const liste = morceaux(png);
  const ihdr = liste.find((m) => m.type === 'IHDR').donnees;
  const largeur = ihdr.readUInt32BE(0);
  const hauteur = ihdr.readUInt32BE(4);
  if (ihdr[8] !== 8 || ihdr[9] !== 6 || ihdr[12] !== 0) {
    throw new Error('PNG RGBA 8 bits non entrelacé attendu');
  }
  const brut = inflateSync(
    Buffer.concat(liste.filter((m) => m.type === 'IDAT').map((m) => m.donnees)),
  );
  const ligne = largeur * 4;
  const pixels = Buffer.alloc(ligne * hauteur);
  for (let y = 0; y < hauteur; y++) {
    const filtre = brut[y * (ligne + 1)];
    const source = brut.subarray(y * (ligne + 1) + 1, (y + 1) * (ligne + 1));
    for (let x = 0; x < ligne; x++) {
      const gauche = x >= 4 ? pixels[y * ligne + x - 4] : 0;
      const haut = y > 0 ? pixels[(y - 1) * ligne + x] : 0;
      const hautGauche = x >= 4 && y > 0 ? pixels[(y - 1) * ligne + x - 4] : 0;
      const predit = [0, gauche, haut, (gauche + haut) >> 1, paeth(gauche, haut, hautGauche)][
        filtre
      ];
      if (predit === undefined) throw new Error(`filtre PNG inconnu : ${filtre}`);
      pixels[y * ligne + x] = (source[x] + predit) & 0xff;
    }
  }
  return { largeur, hauteur, pixels };
}

function morceau(type, donnees) {
  const entete = Buffer.alloc(8);
  entete.writeUInt32BE(donnees.length, 0);
  entete.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type, 'latin1'), donnees])) >>> 0, 0);
  return Buffer.concat([entete, donnees, crc]);
}

function surBlanc({ largeur, hauteur, pixels }) {
  const lignes = Buffer.alloc((largeur * 3 + 1) * hauteur);
  for (let y = 0; y < hauteur; y++) {
    lignes[y * (largeur * 3 + 1)] = 0;
    for (let x = 0; x < largeur; x++) {
      const s = (y * largeur + x) * 4;
      const alpha = pixels[s + 3] / 255;
      for (let c = 0; c < 3; c++) {
        lignes[y * (largeur * 3 + 1) + 1 + x * 3 + c] = Math.round(
          pixels[s + c] * alpha + 255 * (1 - alpha),
        );
      }
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(largeur, 0);
  ihdr.writeUInt32BE(hauteur, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([
    SIGNATURE,
    morceau('IHDR', ihdr),
    morceau('IDAT', deflateSync(lignes, { level: 9 })),
    morceau('IEND', Buffer.alloc(0)),
  ]);
}

for (const fichier of process.argv.slice(2)) {
  writeFileSync(fichier, surBlanc(pixelsRgba(readFileSync(fichier))));
}
