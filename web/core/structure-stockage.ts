// The club identity in the store. Its pictures (data URLs of up to a few
// megabytes each) are kept in rows of their own and rewritten only when they
// change: saving the name or a setting then writes a few hundred bytes, not
// the logo, signature and stamp again. A row written with the pictures
// inline, as earlier versions did, still reads as it is.
import { db as baseParDefaut, type BaseKalvor } from './base';
import { uuid } from './identifiants';
import { estObjet } from '../commun';

export const CLE_STRUCTURE = 'structure';
export const CHAMPS_IMAGES_STRUCTURE = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'];
/** Member of the identity row naming the version of each picture row. */
const MEMBRE_VERSIONS = 'versions_images';

export function cleImageStructure(champ: string): string {
  return `${CLE_STRUCTURE}.${champ}`;
}

/**
 * The picture each row of a store held when this page last read or wrote it,
 * with the row's version. A version is drawn at random at each write, so a
 * row another page rewrote never matches what is remembered here.
 */
const connues = new WeakMap<BaseKalvor, Map<string, { version: string; valeur: string }>>();

function memoire(base: BaseKalvor): Map<string, { version: string; valeur: string }> {
  let m = connues.get(base);
  if (!m) {
    m = new Map();
    connues.set(base, m);
  }
  return m;
}

function versions(ligne: unknown): Record<string, unknown> {
  return estObjet(ligne) && estObjet(ligne[MEMBRE_VERSIONS]) ? ligne[MEMBRE_VERSIONS] : {};
}

/**
 * Stores the identity. Runs inside a read-write transaction over
 * `parametres` (the caller's, so the identity lands with the rest of its
 * work). A picture equal to the one its row holds is not written again.
 */
export async function ecrireStructureDansTransaction(
  base: BaseKalvor,
  structure: unknown,
): Promise<void> {
  const avant = versions((await base.parametres.get(CLE_STRUCTURE))?.valeur);
  const connuesIci = memoire(base);
  const images: Record<string, string> = {};
  let ligne = structure;
  if (estObjet(structure)) {
    const copie: Record<string, unknown> = { ...structure };
    delete copie[MEMBRE_VERSIONS];
    for (const champ of CHAMPS_IMAGES_STRUCTURE) {
      const valeur = structure[champ];
      if (typeof valeur !== 'string' || valeur === '') continue;
      delete copie[champ];
      const version = avant[champ];
      const connue = connuesIci.get(champ);
      if (typeof version === 'string' && connue?.version === version && connue.valeur === valeur) {
        images[champ] = version;
        continue;
      }
      const nouvelle = uuid();
      await base.parametres.put({ cle: cleImageStructure(champ), valeur });
      connuesIci.set(champ, { version: nouvelle, valeur });
      images[champ] = nouvelle;
    }
    if (Object.keys(images).length > 0) copie[MEMBRE_VERSIONS] = images;
    ligne = copie;
  }
  for (const champ of CHAMPS_IMAGES_STRUCTURE) {
    if (avant[champ] !== undefined && images[champ] === undefined) {
      await base.parametres.delete(cleImageStructure(champ));
      connuesIci.delete(champ);
    }
  }
  await base.parametres.put({ cle: CLE_STRUCTURE, valeur: ligne });
}

/** Stores the identity in a transaction of its own. */
export async function ecrireStructure(
  structure: unknown,
  base: BaseKalvor = baseParDefaut,
): Promise<void> {
  await base.transaction('rw', base.parametres, () =>
    ecrireStructureDansTransaction(base, structure),
  );
}

/**
 * The stored identity with its pictures back in place, or undefined when
 * none was stored. Works inside a transaction over `parametres` as well.
 */
export async function lireStructureStockee(base: BaseKalvor = baseParDefaut): Promise<unknown> {
  const ligne = (await base.parametres.get(CLE_STRUCTURE))?.valeur;
  const numeros = versions(ligne);
  if (!estObjet(ligne) || Object.keys(numeros).length === 0) return ligne;
  const structure: Record<string, unknown> = { ...ligne };
  delete structure[MEMBRE_VERSIONS];
  const connuesIci = memoire(base);
  for (const champ of CHAMPS_IMAGES_STRUCTURE) {
    const version = numeros[champ];
    if (typeof version !== 'string') continue;
    const valeur = (await base.parametres.get(cleImageStructure(champ)))?.valeur;
    if (typeof valeur !== 'string') continue;
    structure[champ] = valeur;
    connuesIci.set(champ, { version, valeur });
  }
  return structure;
}
