// Two writers on one player record, through the real host and two phone
// pages on the LAN address, in a table of races. Each case starts from a
// record the owner creates in the form, lets the writers meet in its own
// order, then checks what every side ends with: the record the owner's
// store holds, the owner's conflict dialog and who it names, the phones'
// own dialogs and notices, and the journal entries of that record.
// Runs inside a network namespace of its own, like the rest of the team road.
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  attendreSurTelephone,
  enregistrerFormulaire,
  ficheDuSnapshot,
  JOUEURS,
  ouvrirEditionBureau,
  ouvrirEditionTelephone,
  ouvrirTelephone,
  preparerClubPartage,
  sonderSnapshot,
} from './equipe-outils';
import { creerJoueur, lireTable, ouvrirModule } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const MEMBRES = [
  {
    identifiant: 'kadi',
    nom_complet: 'Kadi Essai',
    role: 'gestionnaire',
    pin: '135790',
    motDePasse: 'kadi-essai',
    appareil: 'Téléphone de Kadi',
  },
  {
    identifiant: 'bena',
    nom_complet: 'Bena Essai',
    role: 'gestionnaire',
    pin: '246801',
    motDePasse: 'bena-essai',
    appareil: 'Téléphone de Bena',
  },
];
const MODIFIEE_ENTRE_TEMPS =
  'la fiche y avait été modifiée entre-temps. Ouvrez-la pour reprendre votre saisie.';
const SUPPRIMEE = 'la fiche y avait été supprimée.';
const CONFLIT_409 = 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.';
const attendre = <T>(lire: () => Promise<T> | T) =>
  expect.poll(lire, { timeout: 30000, interval: 150 });

interface Course {
  bureau: Page;
  telephones: Page[];
  jetons: string[];
  /** The case's record: its id and the name the owner gave it. */
  id: string;
  nom: string;
  /** While true, the owner's pulls of the phones' changes wait at the host's door. */
  retenirTirages(oui: boolean): void;
  dossier: string;
}

interface Issue {
  /** Members of the record the store ends with; null: no record (deleted). */
  stockee: Record<string, unknown> | null;
  /** The source the owner's conflict dialog names; null: no dialog. */
  sourceBureau: string | null;
  /** Per phone: the notices it shows, one per change set aside (part of their text). */
  avis: string[][];
  /** Per phone: the message of its own conflict dialog, null when none. */
  dialogueTelephone: (string | null)[];
  /** Entries journalled for the record, oldest first, as "ACTION:user". */
  journal: string[];
}

interface Cas {
  nom: string;
  jouer(c: Course): Promise<Record<string, string>>;
  attendu(c: Course): Issue;
}

/** Fills one field of the open form. */
async function remplir(page: Page, champ: string, valeur: string): Promise<void> {
  await page.getByTestId(`champ-${champ}`).fill(valeur);
}

/** The owner's list once the server copy has taken this record's version. */
async function attendreVersionServeur(c: Course, version: number | null): Promise<void> {
  await sonderSnapshot(c.jetons[0], (s) => {
    const f = ficheDuSnapshot(s, c.id);
    return version === null ? f === undefined : f?.version_enregistrement === version;
  });
}

const CAS: Cas[] = [
  {
    nom: 'le téléphone modifie, puis la saisie périmée du bureau est enregistrée',
    async jouer(c) {
      await ouvrirEditionBureau(c.bureau, c.nom);
      await remplir(c.bureau, 'observations', 'Bureau périmé');
      await ouvrirEditionTelephone(c.telephones[0], c.nom);
      await remplir(c.telephones[0], 'observations', 'Kadi a vu');
      const tel = await enregistrerFormulaire(c.telephones[0]);
      await attendre(async () =>
        (await lireTable(c.bureau, JOUEURS)).find((f) => f.id === c.id),
      ).toMatchObject({ observations: 'Kadi a vu' });
      const bureau = await enregistrerFormulaire(c.bureau);
      return { tel, bureau };
    },
    attendu: () => ({
      stockee: { observations: 'Kadi a vu', version_enregistrement: 2 },
      sourceBureau: 'Mis de côté · Appareil maître',
      avis: [[], []],
      dialogueTelephone: [null, null],
      journal: ['CREATION:capitaine', 'MODIFICATION:kadi', 'ECRITURE_ECARTEE:capitaine'],
    }),
  },
  {
    nom: 'le bureau supprime, puis le téléphone enregistre sa saisie périmée : rien ne revient',
    async jouer(c) {
      await ouvrirEditionTelephone(c.telephones[0], c.nom);
      await remplir(c.telephones[0], 'observations', 'Kadi après suppression');
      await c.bureau
        .getByTestId('liste-module1')
        .locator('tr', { hasText: c.nom })
        .getByText('Ouvrir')
        .click();
      await c.bureau.getByTestId('supprimer-fiche-module1').click();
      await c.bureau.getByTestId('confirmer-suppression').click();
      await attendre(() => c.bureau.getByTestId('message-info-module').textContent()).toContain(
        '1 élément(s) supprimé(s) définitivement.',
      );
      await attendreVersionServeur(c, null);
      const tel = await enregistrerFormulaire(c.telephones[0]);
      return { tel };
    },
    attendu: () => ({
      stockee: null,
      sourceBureau: 'Mis de côté · Téléphone de Kadi',
      avis: [[SUPPRIMEE], []],
      dialogueTelephone: [null, null],
      journal: ['CREATION:capitaine', 'SUPPRESSION_GROUPEE:capitaine', 'ECRITURE_ECARTEE:kadi'],
    }),
  },
  {
    nom: "le bureau modifie entre l'envoi du téléphone et le tirage, puis le téléphone modifie encore",
    async jouer(c) {
      c.retenirTirages(true);
      await ouvrirEditionTelephone(c.telephones[0], c.nom);
      await remplir(c.telephones[0], 'observations', 'Kadi premier');
      const tel1 = await enregistrerFormulaire(c.telephones[0]);
      await ouvrirEditionBureau(c.bureau, c.nom);
      await remplir(c.bureau, 'observations', 'Bureau entre deux');
      const bureau = await enregistrerFormulaire(c.bureau);
      // The phone, still on its own accepted version, edits again.
      await ouvrirEditionTelephone(c.telephones[0], c.nom);
      await remplir(c.telephones[0], 'buts_saison', '9');
      const tel2 = await enregistrerFormulaire(c.telephones[0]);
      c.retenirTirages(false);
      return { tel1, bureau, tel2 };
    },
    attendu: () => ({
      stockee: { observations: 'Bureau entre deux', buts_saison: 3 },
      sourceBureau: 'Mis de côté · Téléphone de Kadi',
      avis: [[MODIFIEE_ENTRE_TEMPS, MODIFIEE_ENTRE_TEMPS], []],
      dialogueTelephone: [null, null],
      journal: [
        'CREATION:capitaine',
        'MODIFICATION:capitaine',
        'ECRITURE_ECARTEE:kadi',
        'ECRITURE_ECARTEE:kadi',
      ],
    }),
  },
  {
    nom: 'deux téléphones sur la même fiche : le second apprend le conflit, rien ne passe dessus',
    async jouer(c) {
      await ouvrirEditionTelephone(c.telephones[0], c.nom);
      await ouvrirEditionTelephone(c.telephones[1], c.nom);
      await remplir(c.telephones[0], 'observations', 'Kadi la première');
      await remplir(c.telephones[1], 'observations', 'Bena la seconde');
      const tel1 = await enregistrerFormulaire(c.telephones[0]);
      const tel2 = await enregistrerFormulaire(c.telephones[1]);
      return { tel1, tel2 };
    },
    attendu: () => ({
      stockee: { observations: 'Kadi la première', version_enregistrement: 2 },
      sourceBureau: null,
      avis: [[], []],
      dialogueTelephone: [null, CONFLIT_409],
      journal: ['CREATION:capitaine', 'MODIFICATION:kadi'],
    }),
  },
  {
    nom: 'le brouillon hors ligne du téléphone, rejoué après une modification du bureau',
    async jouer(c) {
      const tel = c.telephones[1];
      await ouvrirEditionTelephone(tel, c.nom);
      await tel.context().setOffline(true);
      await remplir(tel, 'observations', 'Bena hors ligne');
      const horsLigne = await enregistrerFormulaire(tel);
      await ouvrirEditionBureau(c.bureau, c.nom);
      await remplir(c.bureau, 'observations', 'Bureau pendant la coupure');
      const bureau = await enregistrerFormulaire(c.bureau);
      await attendreVersionServeur(c, 2);
      await tel.context().setOffline(false);
      return { horsLigne, bureau };
    },
    attendu: () => ({
      stockee: { observations: 'Bureau pendant la coupure', version_enregistrement: 2 },
      sourceBureau: null,
      avis: [[], []],
      dialogueTelephone: [null, 'Conflit Wi-Fi (HTTP 409)'],
      journal: ['CREATION:capitaine', 'MODIFICATION:capitaine'],
    }),
  },
  {
    nom: "l'import d'un paquet de synchronisation pendant qu'une modification du téléphone attend",
    async jouer(c) {
      c.retenirTirages(true);
      await ouvrirEditionTelephone(c.telephones[0], c.nom);
      await remplir(c.telephones[0], 'observations', 'Kadi avant le paquet');
      const tel = await enregistrerFormulaire(c.telephones[0]);
      const [stockee] = (await lireTable(c.bureau, JOUEURS)).filter((f) => f.id === c.id);
      const chemin = join(c.dossier, `paquet-${c.id}.json`);
      writeFileSync(
        chemin,
        JSON.stringify({
          version_format: 1,
          tables: {
            [JOUEURS]: [
              {
                ...stockee,
                observations: 'Venu du paquet',
                version_enregistrement: 2,
                op_uuid: crypto.randomUUID(),
                modifie_le: new Date().toISOString(),
              },
            ],
          },
          tombstones: [],
        }),
      );
      await c.bureau.getByTestId('nav-equipe').click();
      await c.bureau.getByTestId('input-importer-paquet-sync').setInputFiles({
        name: 'paquet.json',
        mimeType: 'application/json',
        buffer: readFileSync(chemin),
      });
      await c.bureau.getByTestId('message-equipe').getByText('Synchronisation :').waitFor();
      const paquet = (await c.bureau.getByTestId('message-equipe').textContent()) ?? '';
      await ouvrirModule(c.bureau, 'module1');
      c.retenirTirages(false);
      return { tel, paquet };
    },
    attendu: () => ({
      stockee: { observations: 'Venu du paquet' },
      sourceBureau: 'Mis de côté · Téléphone de Kadi',
      avis: [[MODIFIEE_ENTRE_TEMPS], []],
      dialogueTelephone: [null, null],
      // Records merged from a package are written as received, with no
      // journal entry of their own.
      journal: ['CREATION:capitaine', 'ECRITURE_ECARTEE:kadi'],
    }),
  },
];

if (!dansEspaceReseau()) {
  it('courses entre écrivains : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename);
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 1200000);
} else {
  let hote: HoteLance;
  let navigateur: Browser;
  let bureau: Page;
  let telephones: Page[] = [];
  let jetons: string[] = [];
  let retenir = false;
  let liberer: () => void = () => undefined;
  let libere = Promise.resolve();

  const retenirTirages = (oui: boolean): void => {
    if (oui && !retenir) libere = new Promise<void>((ok) => (liberer = ok));
    if (!oui) liberer();
    retenir = oui;
  };

  beforeAll(async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    navigateur = await lancerChromium();
    ({ page: bureau, jetons } = await preparerClubPartage(navigateur, hote.url, MEMBRES));
    await bureau.context().route('**/__hote/commande', async (route) => {
      if (retenir && (route.request().postData() ?? '').includes('"tirer_mutations_wifi"')) {
        await libere;
      }
      await route.continue();
    });
    telephones = [];
    for (const jeton of jetons) telephones.push(await ouvrirTelephone(navigateur, jeton));
    await ouvrirModule(bureau, 'module1');
  }, 300000);

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  describe('courses entre deux écrivains sur une fiche', () => {
    // Whatever a case left open is put away before the next one starts.
    afterEach(async () => {
      retenirTirages(false);
      for (const page of [bureau, ...telephones]) {
        await page.context().setOffline(false);
        const dialogue = page.getByTestId('modal-conflits-sync');
        if ((await dialogue.count()) > 0) await page.getByTestId('conflit-reporter').click();
        await dialogue.waitFor({ state: 'detached' });
        const annuler = page.getByTestId('btn-abandonner-saisie');
        if ((await page.getByTestId('bouton-enregistrer').count()) > 0) {
          await page.getByTestId('btn-fermer-vue-module').click();
          if (await annuler.isVisible().catch(() => false)) await annuler.click();
        }
      }
      await ouvrirModule(bureau, 'module1');
    });

    it.each(CAS.map((c, i) => [c.nom, i] as const))(
      '%s',
      async (_nom, rang) => {
        const cas = CAS[rang];
        const nom = `Course ${rang + 1}`;
        await creerJoueur(bureau, nom, String(rang + 1));
        const id = String(
          (await lireTable(bureau, JOUEURS)).find((f) => f.nom_surnom === nom)?.id ?? '',
        );
        expect(id).not.toBe('');
        for (const t of telephones) await attendreSurTelephone(t, nom);
        const journalAvant = new Set((await lireTable(bureau, 'journal')).map((e) => e.id));
        const course: Course = {
          bureau,
          telephones,
          jetons,
          id,
          nom,
          retenirTirages,
          dossier: hote.dossierTemporaire,
        };
        const messages = await cas.jouer(course);
        const attendu = cas.attendu(course);

        // The store's record, once the owner's cycles have taken every change.
        await attendre(async () => {
          const f = (await lireTable(bureau, JOUEURS)).find((e) => e.id === id);
          return f === undefined ? null : f;
        }).toEqual(attendu.stockee === null ? null : expect.objectContaining(attendu.stockee));

        // The owner's dialog, and who it names.
        const dialogue = bureau.getByTestId('modal-conflits-sync');
        if (attendu.sourceBureau === null) {
          // Settled: the server's copy shows what the store holds.
          const version = (await lireTable(bureau, JOUEURS)).find(
            (e) => e.id === id,
          )?.version_enregistrement;
          await sonderSnapshot(jetons[0], (s) => {
            const f = ficheDuSnapshot(s, id);
            return attendu.stockee === null
              ? f === undefined
              : f?.version_enregistrement === version;
          });
          expect(await dialogue.count(), JSON.stringify(messages)).toBe(0);
        } else {
          await dialogue.waitFor({ timeout: 30000 });
          expect(await dialogue.textContent(), JSON.stringify(messages)).toContain(
            attendu.sourceBureau,
          );
        }

        // The phones: a notice naming the record, or their own dialog.
        for (const [i, t] of telephones.entries()) {
          const avis = t.getByTestId('avis-refus-wifi');
          const attendus = attendu.avis[i];
          await attendre(() => avis.count()).toBe(attendus.length);
          for (const [j, morceau] of attendus.entries()) {
            const texte = await avis.nth(j).textContent();
            expect(texte).toContain(`Votre modification de « Joueurs · `);
            expect(texte).toContain(` ${nom} »`);
            expect(texte).toContain(morceau);
          }
          while ((await avis.count()) > 0) {
            await t.getByTestId('btn-fermer-avis-refus-wifi').first().click();
          }
          const dialogueTel = t.getByTestId('modal-conflits-sync');
          const attenduDialogue = attendu.dialogueTelephone[i];
          if (attenduDialogue !== null) {
            await dialogueTel.waitFor({ timeout: 30000 });
            const texte = `${await dialogueTel.textContent()} ${await t.getByTestId('message-info-module').textContent()}`;
            expect(texte).toContain(
              attenduDialogue === CONFLIT_409 ? 'Conflit Wi-Fi (HTTP 409)' : attenduDialogue,
            );
            await t.getByTestId('conflit-reporter').click();
          }
          // What each phone shows is the store's record (or its absence).
          await t.getByTestId('btn-nav-module1').click();
          if (attendu.stockee === null) {
            await attendre(() =>
              t.getByTestId('liste-module1').getByText(nom, { exact: true }).count(),
            ).toBe(0);
          } else {
            await attendreSurTelephone(t, nom);
          }
        }

        // The journal of that record.
        const entrees = (await lireTable(bureau, 'journal'))
          .filter(
            (e) =>
              e.cible === `${JOUEURS}:${id}` || (e.cible === JOUEURS && !journalAvant.has(e.id)),
          )
          .sort((a, b) => String(a.horodatage).localeCompare(String(b.horodatage)))
          .map((e) => `${String(e.action)}:${String(e.utilisateur)}`);
        expect(entrees).toEqual(attendu.journal);
      },
      240000,
    );
  });
}
