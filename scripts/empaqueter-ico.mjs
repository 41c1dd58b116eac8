// Packs PNG images into one .ico container (PNG-in-ICO, read by every
// current browser and by Windows since Vista).
// Usage: node empaqueter-ico.mjs sortie.ico a.png b.png ...
import { readFileSync, writeFileSync } from 'node:fs';

const [sortie, ...entrees] = process.argv.slice(2);
if (!sortie || entrees.length === 0) {
  console.error('Usage : node empaqueter-ico.mjs sortie.ico image.png...');
  process.exit(2);
}
const SIGNATURE_PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const TAILLE_ENTETE = 6;
const TAILLE_ENTREE = 16;

const images = entrees.map((chemin) => {
  const donnees = readFileSync(chemin);
  if (!donnees.subarray(0, 8).equals(SIGNATURE_PNG)) throw new Error(`${chemin} n'est pas un PNG`);
  // Width and height sit in the IHDR chunk, right after the signature.
  return { donnees, largeur: donnees.readUInt32BE(16), hauteur: donnees.readUInt32BE(20) };
});

const entete = Buffer.alloc(TAILLE_ENTETE);
entete.writeUInt16LE(0, 0);
entete.writeUInt16LE(1, 2);
entete.writeUInt16LE(images.length, 4);
let decalage = TAILLE_ENTETE + TAILLE_ENTREE * images.length;
const repertoire = images.map(({ donnees, largeur, hauteur }) => {
  const e = Buffer.alloc(TAILLE_ENTREE);
  e.writeUInt8(largeur >= 256 ? 0 : largeur, 0);
  e.writeUInt8(hauteur >= 256 ? 0 : hauteur, 1);
  e.writeUInt8(0, 2);
  e.writeUInt8(0, 3);
  e.writeUInt16LE(1, 4);
  e.writeUInt16LE(32, 6);
  e.writeUInt32LE(donnees.length, 8);
  e.writeUInt32LE(decalage, 12);
  decalage += donnees.length;
  return e;
});
writeFileSync(sortie, Buffer.concat([entete, ...repertoire, ...images.map((i) => i.donnees)]));
