// Races between the owner's desktop, phones and packages, played on the
// real store: each write names its base, and the store alone decides. A
// stale write ends in the conflict queue (with the journal saying so, and
// the phone's notice in the snapshot), never over the stored record.
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  appliquerEntreeBoite,
  deposerLotRecu,
  enregistrerFiche,
  enregistrerFicheJugee,
  lireBoiteReception,
  lireDonneesPartagees,
  lireJournal,
  lireTombstones,
  SOURCE_APPAREIL_MAITRE,
  supprimerFiches,
  verifierChaine,
  type Fiche,
} from '../core';
import { baseEssai as db } from '../core/base-essai.fixture';
import { conflitDepuisEcartee, FileConflits, relierRefusMutations } from './conflits';
import { importerPaquetSync, textePaquet } from './paquet-sync';
import type { ConflitSync } from './fusion-paquet';

const J = 'joueurs_quorvane';
const JOUEUR = {
  id: 'j1',
  code_joueur: 'J-001',
  nom_surnom: 'Awa',
  buts_saison: 2,
  observations: '',
};

let file: FileConflits;
let arret: () => void;

beforeEach(async () => {
  await Promise.all(db.tables.map((t) => t.clear()));
  file = new FileConflits();
  // The shell's wiring: phones' changes set aside reach the owner's queue.
  arret = relierRefusMutations(file);
  await enregistrerFiche(J, JOUEUR, 'proprietaire');
});
afterEach(() => arret());

const stockee = async () => (await db.tableFiches(J).get('j1')) as Fiche | undefined;

/** A phone's upsert as the LAN server queues it: stamped one above its copy. */
function upsertTelephone(
  op: string,
  valeurs: Record<string, unknown>,
  base: number,
  utilisateur = 'gest1',
  appareil?: string,
): Record<string, unknown> {
  return {
    op_uuid: op,
    type: 'upsert',
    table: J,
    record: { ...JOUEUR, ...valeurs, op_uuid: op, version_enregistrement: base + 1 },
    base_version: base,
    utilisateur,
    ...(appareil ? { appareil } : {}),
  };
}

/** Pulls a batch into the inbox and applies it as the principal's cycle does. */
async function appliquerDuServeur(...mutations: Record<string, unknown>[]) {
  await deposerLotRecu({ mutations });
  const issues = [];
  for (const entree of (await lireBoiteReception()).entrees) {
    issues.push(await appliquerEntreeBoite(entree));
  }
  return issues;
}

/** The owner's form save, as the module screen makes it. */
async function saisieBureau(valeurs: Record<string, unknown>, versionBase: number) {
  const r = await enregistrerFicheJugee(
    J,
    { ...JOUEUR, ...valeurs, id: 'j1', est_exemple: false },
    'proprietaire',
    { versionBase, source: SOURCE_APPAREIL_MAITRE },
  );
  if (!r.ok) file.ajouter([conflitDepuisEcartee(r.ecartee, versionBase)]);
  return r;
}

async function actionsJournal(): Promise<string[]> {
  const journal = await lireJournal();
  expect(verifierChaine(journal).intact).toBe(true);
  return journal.map((e) => `${e.action} ${e.cible}`);
}

async function attendreFile(n: number): Promise<readonly ConflitSync[]> {
  await vi.waitFor(() => expect(file.liste).toHaveLength(n));
  return file.liste;
}

describe('le magasin du capitaine juge seul les écritures concurrentes', () => {
  it('modification du téléphone puis enregistrement périmé du bureau : le bureau va en conflit', async () => {
    expect(await appliquerDuServeur(upsertTelephone('op-tel', { buts_saison: 3 }, 1))).toEqual([
      { statut: 'appliquee', cle: 'op-tel' },
    ]);
    // The desktop form was opened at v1 and only changes the notes.
    const r = await saisieBureau({ observations: 'Pointure 42' }, 1);
    expect(r.ok).toBe(false);
    expect(await stockee()).toMatchObject({
      buts_saison: 3,
      observations: '',
      version_enregistrement: 2,
    });
    const [conflit] = await attendreFile(1);
    expect(conflit).toMatchObject({
      id: 'j1',
      origine: 'Appareil maître',
      local: { observations: 'Pointure 42', buts_saison: 2, version_enregistrement: 1 },
      distant: { buts_saison: 3, version_enregistrement: 2 },
    });
    expect(await actionsJournal()).toEqual([
      `CREATION ${J}:j1`,
      `MODIFICATION ${J}:j1`,
      `ECRITURE_ECARTEE ${J}:j1`,
    ]);
    // The desktop's own refusal is told in its form, not to the phones.
    expect((await lireDonneesPartagees()).refus_mutations).toEqual([]);
  });

  it('suppression au bureau puis modification périmée du téléphone : la fiche ne revient pas', async () => {
    await supprimerFiches(J, ['j1'], 'proprietaire');
    expect(await appliquerDuServeur(upsertTelephone('op-tel', { buts_saison: 5 }, 1))).toEqual([
      { statut: 'ecartee', cle: 'op-tel', motif: 'supprimee' },
    ]);
    expect(await stockee()).toBeUndefined();
    // The tombstone counts above what the server gave the set-aside write.
    expect(await lireTombstones()).toMatchObject([{ id: 'j1', version_enregistrement: 2 }]);
    const [conflit] = await attendreFile(1);
    expect(conflit).toMatchObject({
      supprimee: 'local',
      origine: 'gest1',
      distant: { buts_saison: 5 },
    });
    // Handed over again (a pull not acknowledged): the inbox already holds
    // it, so it is neither judged nor journalled a second time.
    expect(await appliquerDuServeur(upsertTelephone('op-tel', { buts_saison: 5 }, 1))).toEqual([]);
    expect(await actionsJournal()).toEqual([
      `CREATION ${J}:j1`,
      `SUPPRESSION_GROUPEE ${J}`,
      `ECRITURE_ECARTEE ${J}:j1`,
    ]);
    expect(file.liste).toHaveLength(1);
    expect((await lireDonneesPartagees()).refus_mutations).toEqual([
      {
        op_uuid: 'op-tel',
        table: J,
        fiche_id: 'j1',
        libelle: 'Joueurs · J-001 Awa',
        raison: 'supprimee',
        horodatage: expect.any(Number) as number,
      },
    ]);
  });

  it("modification du bureau après le dernier envoi puis écriture périmée d'un téléphone", async () => {
    expect((await saisieBureau({ observations: 'Capitaine' }, 1)).ok).toBe(true);
    // The server's copy still held v1, so its own check let the phone through.
    expect(await appliquerDuServeur(upsertTelephone('op-tel', { buts_saison: 9 }, 1))).toEqual([
      { statut: 'ecartee', cle: 'op-tel', motif: 'conflit' },
    ]);
    // Raised above the server's stamp (2), so a write built on it is caught too.
    expect(await stockee()).toMatchObject({
      observations: 'Capitaine',
      buts_saison: 2,
      version_enregistrement: 3,
    });
    const [conflit] = await attendreFile(1);
    expect(conflit).toMatchObject({
      local: { observations: 'Capitaine' },
      distant: { buts_saison: 9 },
      origine: 'gest1',
    });
    expect(await appliquerDuServeur(upsertTelephone('op-suite', { buts_saison: 10 }, 2))).toEqual([
      { statut: 'ecartee', cle: 'op-suite', motif: 'conflit' },
    ]);
    expect((await stockee())?.observations).toBe('Capitaine');
    expect((await lireDonneesPartagees()).refus_mutations.map((r) => r.op_uuid)).toEqual([
      'op-tel',
      'op-suite',
    ]);
    expect((await actionsJournal()).filter((a) => a.startsWith('ECRITURE_ECARTEE'))).toHaveLength(
      2,
    );
  });

  it('deux téléphones sur la même fiche depuis la même version : le second est mis de côté', async () => {
    const issues = await appliquerDuServeur(
      upsertTelephone('op-a', { buts_saison: 4 }, 1, 'gest1'),
      upsertTelephone('op-b', { nom_surnom: 'Awa D.' }, 1, 'oper2', 'Téléphone de Binta'),
    );
    expect(issues.map((i) => i.statut)).toEqual(['appliquee', 'ecartee']);
    expect(await stockee()).toMatchObject({ buts_saison: 4, nom_surnom: 'Awa' });
    const [conflit] = await attendreFile(1);
    expect(conflit).toMatchObject({
      origine: 'Téléphone de Binta',
      distant: { nom_surnom: 'Awa D.' },
    });
    expect((await lireDonneesPartagees()).refus_mutations).toMatchObject([
      { op_uuid: 'op-b', raison: 'conflit', libelle: 'Joueurs · J-001 Awa D.' },
    ]);
    expect(await actionsJournal()).toEqual([
      `CREATION ${J}:j1`,
      `MODIFICATION ${J}:j1`,
      `ECRITURE_ECARTEE ${J}:j1`,
    ]);
  });

  it('brouillon hors ligne rejoué après que le bureau a changé la fiche', async () => {
    expect((await saisieBureau({ buts_saison: 6 }, 1)).ok).toBe(true);
    expect((await saisieBureau({ buts_saison: 7 }, 2)).ok).toBe(true);
    // The draft was made offline at v1; the server's copy was still at v1.
    expect(
      await appliquerDuServeur(upsertTelephone('op-brouillon', { statut: 'Blessé' }, 1)),
    ).toEqual([{ statut: 'ecartee', cle: 'op-brouillon', motif: 'conflit' }]);
    expect(await stockee()).toMatchObject({ buts_saison: 7, version_enregistrement: 3 });
    expect((await stockee())?.statut).not.toBe('Blessé');
    const [conflit] = await attendreFile(1);
    expect(conflit).toMatchObject({ local: { buts_saison: 7 }, distant: { statut: 'Blessé' } });
    expect((await lireDonneesPartagees()).refus_mutations).toMatchObject([
      { op_uuid: 'op-brouillon', raison: 'conflit' },
    ]);
  });

  it("import d'un paquet contre une modification de téléphone en attente", async () => {
    // The phone's change waits in the inbox while a package from another
    // device brings its own edit of the same record (v2).
    await deposerLotRecu({ mutations: [upsertTelephone('op-tel', { buts_saison: 8 }, 1)] });
    const autre = { ...(await stockee())!, nom_surnom: 'Awa (paquet)', version_enregistrement: 2 };
    const paquet = textePaquet({ tables: { [J]: [autre] }, tombstones: [] }, 'autre', new Date());
    expect((await importerPaquetSync(paquet, 'proprietaire')).remplaces).toBe(1);
    const [entree] = (await lireBoiteReception()).entrees;
    expect(await appliquerEntreeBoite(entree)).toEqual({
      statut: 'ecartee',
      cle: 'op-tel',
      motif: 'conflit',
    });
    expect(await stockee()).toMatchObject({ nom_surnom: 'Awa (paquet)', buts_saison: 2 });
    const [conflit] = await attendreFile(1);
    expect(conflit).toMatchObject({
      distant: { buts_saison: 8 },
      local: { nom_surnom: 'Awa (paquet)' },
    });
    expect((await lireDonneesPartagees()).refus_mutations).toMatchObject([{ op_uuid: 'op-tel' }]);
    expect((await actionsJournal()).at(-1)).toBe(`ECRITURE_ECARTEE ${J}:j1`);
  });

  it('un paquet ne fait pas revenir une fiche supprimée ici, et une re-création compte au-dessus', async () => {
    const avant = (await stockee())!;
    await supprimerFiches(J, ['j1'], 'proprietaire');
    // The same version as was deleted: the deleted record, left out silently.
    const memes = textePaquet({ tables: { [J]: [avant] }, tombstones: [] }, 'autre', new Date());
    expect((await importerPaquetSync(memes, 'proprietaire')).ajoutes).toBe(0);
    expect(await stockee()).toBeUndefined();
    // Edited elsewhere after: the user decides.
    const apres = { ...avant, buts_saison: 11, version_enregistrement: 2 };
    const plus = textePaquet({ tables: { [J]: [apres] }, tombstones: [] }, 'autre', new Date());
    const r = await importerPaquetSync(plus, 'proprietaire');
    expect(r.conflits).toMatchObject([
      { id: 'j1', supprimee: 'local', distant: { buts_saison: 11 } },
    ]);
    expect(await stockee()).toBeUndefined();
    // A deliberate re-creation continues above the deleted version.
    expect((await enregistrerFiche(J, JOUEUR, 'proprietaire')).version_enregistrement).toBe(2);
  });

  it("la suppression d'un paquet ne passe pas sur une modification faite ici après", async () => {
    // Device A deleted v1; here the record was edited to v2 since.
    expect((await saisieBureau({ buts_saison: 12 }, 1)).ok).toBe(true);
    const tombstone = {
      table: J,
      id: 'j1',
      deleted_at: new Date().toISOString(),
      deleted_by: 'autre',
      version_enregistrement: 1,
    };
    const paquet = textePaquet({ tables: {}, tombstones: [tombstone] }, 'autre', new Date());
    const r = await importerPaquetSync(paquet, 'proprietaire');
    expect([r.supprimes, r.conflits.length]).toEqual([0, 1]);
    expect(r.conflits[0]).toMatchObject({ supprimee: 'distant', local: { buts_saison: 12 } });
    expect(await stockee()).toMatchObject({ buts_saison: 12, version_enregistrement: 2 });
    expect(await lireTombstones()).toEqual([]);
    expect((await actionsJournal()).at(-1)).toBe(`ECRITURE_ECARTEE ${J}:j1`);
  });

  it("suppression d'un téléphone contre une modification du bureau faite après le dernier envoi", async () => {
    expect((await saisieBureau({ observations: 'Blessure' }, 1)).ok).toBe(true);
    // The server deleted the v1 it held and names that version.
    const suppression = {
      op_uuid: 'op-sup',
      type: 'delete',
      table: J,
      id: 'j1',
      base_version: 1,
      utilisateur: 'gest1',
    };
    expect(await appliquerDuServeur(suppression)).toEqual([
      { statut: 'ecartee', cle: 'op-sup', motif: 'conflit' },
    ]);
    expect(await stockee()).toMatchObject({ observations: 'Blessure' });
    expect(await lireTombstones()).toEqual([]);
    const [conflit] = await attendreFile(1);
    expect(conflit).toMatchObject({ supprimee: 'distant', local: { observations: 'Blessure' } });
    expect((await lireDonneesPartagees()).refus_mutations).toMatchObject([
      { op_uuid: 'op-sup', raison: 'conflit' },
    ]);
  });
});
