// A team day: eight phone pages on the LAN address edit the same few players
// through their real forms for a minute and a half, each cut off from the
// network now and then, while the owner's page shares the club through the
// real host, which is killed (SIGKILL) and started again half-way. Every
// change the server answered 200 reaches the owner's store exactly once, as
// the journal entry of the version it was given; the journal chain holds;
// every phone ends up showing the owner's records; and the conflicts the
// phones were shown are exactly the answers where a writer's base had been
// overtaken by another writer's accepted change.
// Runs inside a network namespace of its own.
import { resolve } from 'node:path';
import type { Browser, Page, Response } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import {
  activerPartage,
  JOUEURS,
  ouvrirTelephone,
  preparerClubPartage,
  type MembreEquipe,
} from './equipe-outils';
import { deverrouillerSiBesoin, lireTable } from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const TELEPHONES = 8;
const DUREE_JOURNEE_MS = 90_000;
/** When the host is killed, from the start of the day. */
const COUPURE_HOTE_MS = 45_000;
const HOTE_ARRETE_MS = 3_000;
/** Chance, at each edit, that the phone loses its network for a moment. */
const CHANCE_HORS_LIGNE = 0.12;
const ATTENTE_MS = 90_000;
const NOMS = ['Joueur A', 'Joueur B', 'Joueur C', 'Joueur D', 'Joueur E', 'Joueur F'];

const MEMBRES: MembreEquipe[] = Array.from({ length: TELEPHONES }, (_, i) => ({
  identifiant: `tel${i + 1}`,
  nom_complet: `Joueuse ${i + 1}`,
  role: 'gestionnaire',
  pin: '135790',
  motDePasse: `depart-${i + 1}`,
  appareil: `Téléphone ${i + 1}`,
}));

/** One answer of the LAN server to a phone's change, as the phone's page saw it. */
interface Envoi {
  telephone: number;
  op: string;
  fiche: string;
  base: number | undefined;
  statut: number;
  /** The version the server stamped, for a 200 that stored the change. */
  version?: number;
  idempotent: boolean;
  /** For a 409: the stored record's op_uuid and version. */
  courantOp?: string;
  courantVersion?: number;
}

interface Telephone {
  rang: number;
  page: Page;
  conflitsMontres: number;
  avisRefus: number;
  sorties: number;
  erreurs: string[];
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

function joueurInitial(nom: string, i: number): Record<string, unknown> {
  const maintenant = new Date().toISOString();
  return {
    id: `journee-${i}`,
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
    code_joueur: `JQ-00${i}`,
    date_arrivee: '01/09/2026',
    nom_surnom: nom,
    poste_terrain: 'Gardien de but',
    pied_fort: 'Droitier',
    statut: 'Titulaire apte',
    telephone_joueur: '+242 06 555 12 34',
    numero_maillot: i + 1,
    buts_saison: 0,
    observations: '',
  };
}

const motifNom = (nom: string) => new RegExp(`^${nom}( · .*)?$`);

if (!dansEspaceReseau()) {
  it('journée d’équipe : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename);
    expect(r.code, r.sortie.slice(-6000)).toBe(0);
  }, 1200000);
} else {
  let hote: HoteLance;
  let navigateur: Browser;

  beforeAll(async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    navigateur = await lancerChromium();
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  it('huit téléphones, des coupures et un hôte tué : rien de perdu, rien en double, des conflits là où deux écrivains se sont croisés', async () => {
    const initiaux = NOMS.map(joueurInitial);
    const { page: bureau, jetons } = await preparerClubPartage(
      navigateur,
      hote.url,
      MEMBRES,
      initiaux,
    );

    const envois: Envoi[] = [];
    const lectures: Promise<void>[] = [];
    const noter = (rang: number, reponse: Response): void => {
      const requete = reponse.request();
      if (requete.method() !== 'POST' || !reponse.url().includes('/api/wifi/mutate')) return;
      lectures.push(
        (async () => {
          const corps = JSON.parse(requete.postData() ?? '{}') as Record<string, unknown>;
          const j = (await reponse.json().catch(() => ({}))) as Record<string, unknown>;
          const enregistre = (j.record ?? {}) as Record<string, unknown>;
          const courant = (j.current ?? {}) as Record<string, unknown>;
          const record = (corps.record ?? {}) as Record<string, unknown>;
          envois.push({
            telephone: rang,
            op: String(corps.op_uuid),
            fiche: String(record.id ?? corps.id),
            base: typeof corps.base_version === 'number' ? corps.base_version : undefined,
            statut: reponse.status(),
            version:
              typeof enregistre.version_enregistrement === 'number'
                ? enregistre.version_enregistrement
                : undefined,
            idempotent: j.idempotent === true,
            courantOp: typeof courant.op_uuid === 'string' ? courant.op_uuid : undefined,
            courantVersion:
              typeof courant.version_enregistrement === 'number'
                ? courant.version_enregistrement
                : undefined,
          });
        })(),
      );
    };

    const telephones: Telephone[] = [];
    for (const [rang, jeton] of jetons.entries()) {
      const page = await ouvrirTelephone(navigateur, jeton);
      page.on('response', (r) => noter(rang, r));
      for (const nom of NOMS) {
        await page
          .getByTestId('liste-module1')
          .getByText(nom, { exact: true })
          .waitFor({ timeout: ATTENTE_MS });
      }
      telephones.push({ rang, page, conflitsMontres: 0, avisRefus: 0, sorties: 0, erreurs: [] });
    }

    /** Settles what the phone shows: its conflicts one by one (the other side kept), its notices. */
    const ranger = async (t: Telephone): Promise<void> => {
      const dialogue = t.page.getByTestId('modal-conflits-sync');
      while ((await dialogue.count()) > 0) {
        await t.page.getByTestId('conflit-prendre-distant').click();
        t.conflitsMontres++;
        await pause(150);
      }
      const avis = t.page.getByTestId('avis-refus-wifi');
      while ((await avis.count()) > 0) {
        await t.page.getByTestId('btn-fermer-avis-refus-wifi').first().click();
        t.avisRefus++;
      }
    };
    /** Waits until the phone holds no draft, settling its dialogs meanwhile. */
    const viderBrouillons = async (t: Telephone, delaiMs = ATTENTE_MS): Promise<void> => {
      const fin = Date.now() + delaiMs;
      while ((await t.page.getByTestId('compteur-brouillons-wifi').count()) > 0) {
        if (Date.now() > fin) throw new Error(`Téléphone ${t.rang + 1} : brouillons en attente`);
        await ranger(t);
        await pause(300);
      }
      await ranger(t);
    };
    const fermerFormulaire = async (page: Page): Promise<void> => {
      if ((await page.getByTestId('bouton-enregistrer').count()) === 0) return;
      await page.getByTestId('btn-fermer-vue-module').click();
      const abandon = page.getByTestId('btn-abandonner-saisie');
      if (await abandon.isVisible().catch(() => false)) await abandon.click();
    };

    /** One edit through the phone's form: a new nickname for one of the players. */
    const editer = async (t: Telephone, n: number): Promise<void> => {
      const { page } = t;
      const nom = NOMS[Math.floor(Math.random() * NOMS.length)];
      await page.getByTestId('btn-nav-module1').click();
      await page.getByTestId('liste-module1').getByText(motifNom(nom)).first().click();
      const menu = page.getByTestId('action-ouvrir-module1');
      if (await menu.isVisible().catch(() => false)) await menu.click();
      await page.getByTestId('modifier-fiche-module1').click();
      const horsLigne = Math.random() < CHANCE_HORS_LIGNE;
      if (horsLigne) {
        await page.context().setOffline(true);
        t.sorties++;
      }
      await page.getByTestId('champ-nom_surnom').fill(`${nom} · t${t.rang + 1}-${n}`);
      await page.getByTestId('bouton-enregistrer').click();
      const fin = Date.now() + 30_000;
      while (
        (await page.getByTestId('bouton-enregistrer').count()) > 0 &&
        (await page.getByTestId('modal-conflits-sync').count()) === 0
      ) {
        if (Date.now() > fin) throw new Error('formulaire resté ouvert');
        await pause(100);
      }
      if (horsLigne) {
        await pause(1000 + Math.random() * 3000);
        await page.context().setOffline(false);
      }
      // A draft (offline, or the host away) leaves before the next edit, so
      // no later save takes it over.
      await viderBrouillons(t);
    };

    const debut = Date.now();
    let hoteTue = false;
    const journee = telephones.map(async (t) => {
      let n = 0;
      while (Date.now() - debut < DUREE_JOURNEE_MS) {
        try {
          await editer(t, ++n);
        } catch (e) {
          t.erreurs.push(String(e).slice(0, 200));
          await t.page.context().setOffline(false);
          await ranger(t).catch(() => undefined);
          await fermerFormulaire(t.page).catch(() => undefined);
        }
        await pause(Math.random() * 400);
      }
    });
    const coupure = (async () => {
      await pause(COUPURE_HOTE_MS);
      const fin = new Promise((ok) => hote.processus.once('exit', ok));
      hote.processus.kill('SIGKILL');
      await fin;
      hoteTue = true;
      await pause(HOTE_ARRETE_MS);
      hote = await demarrerHote({
        reprise: { dossierTemporaire: hote.dossierTemporaire, port: hote.port, jeton: hote.jeton },
      });
      await bureau.reload();
      await deverrouillerSiBesoin(bureau);
      await activerPartage(bureau);
    })();
    await Promise.all([...journee, coupure]);
    expect(hoteTue).toBe(true);

    // The day is over: every phone online, every draft gone.
    for (const t of telephones) {
      await t.page.context().setOffline(false);
      await viderBrouillons(t);
    }
    await Promise.all(lectures);

    const acceptes = new Map<string, Envoi>();
    for (const e of envois) {
      if (e.statut !== 200) continue;
      const deja = acceptes.get(e.op);
      if (!deja || (deja.version === undefined && e.version !== undefined)) acceptes.set(e.op, e);
    }
    const utilisateurs = new Set(MEMBRES.map((m) => m.identifiant));
    const modificationsTelephones = async () =>
      (await lireTable(bureau, 'journal')).filter(
        (e) => e.action === 'MODIFICATION' && utilisateurs.has(String(e.utilisateur)),
      );
    // The owner's cycles take whatever is still queued.
    await expect
      .poll(async () => (await modificationsTelephones()).length, { timeout: ATTENTE_MS })
      .toBeGreaterThanOrEqual(acceptes.size);
    await pause(5000);

    // Nothing accepted lost or taken twice: one journal entry per accepted
    // change, carrying the version the server gave it.
    const journal = await lireTable(bureau, 'journal');
    const entrees = journal
      .filter((e) => e.action === 'MODIFICATION' && utilisateurs.has(String(e.utilisateur)))
      .map((e) => `${String(e.utilisateur)} ${String(e.cible)} ${String(e.details)}`);
    const attendues = [...acceptes.values()]
      .filter((e) => e.version !== undefined)
      .map((e) => `tel${e.telephone + 1} ${JOUEURS}:${e.fiche} version=${e.version}`);
    const sansVersion = [...acceptes.values()].filter((e) => e.version === undefined);
    const restantes = [...entrees];
    const manquantes: string[] = [];
    for (const a of attendues) {
      const i = restantes.indexOf(a);
      if (i < 0) manquantes.push(a);
      else restantes.splice(i, 1);
    }
    expect(manquantes).toEqual([]);
    // Accepted changes whose first answer was lost (only the replay's
    // "already applied" came back) match the entries left, writer by writer.
    const parCible = (liste: string[]) =>
      liste.map((l) => l.split(' ').slice(0, 2).join(' ')).sort();
    expect(parCible(restantes)).toEqual(
      parCible(sansVersion.map((e) => `tel${e.telephone + 1} ${JOUEURS}:${e.fiche} x`)),
    );
    expect(journal.filter((e) => e.action === 'ECRITURE_ECARTEE')).toEqual([]);

    // Per record, the accepted changes follow one another: each stood on the
    // version just before its own, so none went over another unseen, and the
    // store holds the last one.
    const fiches = await lireTable(bureau, JOUEURS);
    for (const [i, nom] of NOMS.entries()) {
      const id = `journee-${i}`;
      const chaine = [...acceptes.values()]
        .filter((e) => e.fiche === id && e.version !== undefined)
        .sort((a, b) => a.version! - b.version!);
      for (const e of chaine) expect(e.base, `${id} v${e.version}`).toBe(e.version! - 1);
      expect(new Set(chaine.map((e) => e.version)).size).toBe(chaine.length);
      const stockee = fiches.find((f) => f.id === id);
      const derniere = chaine.at(-1);
      if (derniere && sansVersion.every((e) => e.fiche !== id)) {
        expect(stockee?.version_enregistrement, id).toBe(derniere.version);
      }
      expect(String(stockee?.nom_surnom)).toMatch(motifNom(nom));
    }

    // Conflicts exactly where two writers met: a 409 shows a record another
    // writer's accepted change had moved past the base; the phones showed
    // one dialog entry for each such answer, and nothing else.
    const refus = envois.filter((e) => e.statut === 409);
    const propres = (rang: number) =>
      new Set([...acceptes.values()].filter((e) => e.telephone === rang).map((e) => e.op));
    const rencontres = refus.filter((e) => !propres(e.telephone).has(e.courantOp ?? ''));
    for (const e of rencontres) {
      const auteur = acceptes.get(e.courantOp ?? '');
      const initial = initiaux.some((f) => f.op_uuid === e.courantOp);
      expect(auteur !== undefined || initial, JSON.stringify(e)).toBe(true);
      expect(e.courantVersion ?? 0, JSON.stringify(e)).toBeGreaterThan(e.base ?? -1);
    }
    expect(telephones.map((t) => t.conflitsMontres)).toEqual(
      telephones.map((t) => rencontres.filter((e) => e.telephone === t.rang).length),
    );
    expect(telephones.map((t) => t.avisRefus)).toEqual(telephones.map(() => 0));

    // Every phone shows the owner's records.
    for (const t of telephones) {
      await t.page.getByTestId('btn-nav-module1').click();
      for (const f of fiches) {
        await t.page
          .getByTestId('liste-module1')
          .getByText(String(f.nom_surnom), { exact: true })
          .waitFor({ timeout: ATTENTE_MS });
      }
    }

    // The journal's chain holds.
    await bureau.getByTestId('nav-journal').click();
    await bureau.getByTestId('btn-verifier-journal').click();
    await expect
      .poll(() => bureau.getByTestId('resultat-journal').textContent(), { timeout: 60000 })
      .toMatch(/^Chaîne SHA-256 intacte \(\d+ entrées\)\.$/);

    console.log(
      `journée : ${acceptes.size} modifications acceptées (${sansVersion.length} connues par leur seule reprise), ` +
        `${refus.length} réponses 409 dont ${rencontres.length} rencontres, ` +
        `${telephones.reduce((s, t) => s + t.sorties, 0)} coupures réseau, ` +
        `erreurs d'interface : ${JSON.stringify(telephones.map((t) => t.erreurs))}`,
    );
  }, 900000);
}
