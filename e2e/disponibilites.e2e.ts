// Teammates answer for a coming match from their phones, through the real
// host inside a network namespace of its own: one phone page (a reader,
// linked to its player's sheet) changes its answer twice, two more phones
// answer over the team API; the owner's home tile and the match's sheet
// show the counts and the names, and a backup restore and a sync package
// both bring the answers back.
import { randomUUID } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { connecterLan } from './connexion-lan';
import {
  deposerDansBase,
  deverrouillerSiBesoin,
  fichiersSous,
  lireTable,
  NOM_BASE,
  ouvrirModule,
  ouvrirPageProprietaire,
} from './fiches-outils';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const PHRASE = 'phrase de secours du club';
const CAPTURES = resolve(import.meta.dirname, '..', 'build', 'captures-e2e');

interface Reponse {
  compte_id: string;
  identifiant: string;
  reponse: string;
  note: string;
  version_enregistrement: number;
}

const sonder = <T>(lire: () => Promise<T> | T, timeout = 30000) =>
  expect.poll(lire, { timeout, interval: 200 });

/** A local date `jours` days from today, as the fields hold it. */
function dateDans(jours: number): string {
  const d = new Date();
  d.setDate(d.getDate() + jours);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
}

function enveloppe(id: string): Record<string, unknown> {
  const maintenant = new Date().toISOString();
  return {
    id,
    op_uuid: randomUUID(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
  };
}

/** Writes records straight into one table of the page's store, as a fixture. */
async function deposerDans(page: Page, table: string, fiches: unknown[]): Promise<void> {
  await page.evaluate(
    ([base, nomTable, lot]) =>
      new Promise<void>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const t = r.result.transaction(nomTable, 'readwrite');
          for (const f of lot) t.objectStore(nomTable).put(f);
          t.oncomplete = () => {
            r.result.close();
            ok();
          };
          t.onerror = () => ko(t.error);
        };
      }),
    [NOM_BASE, table, fiches] as const,
  );
}

/** Empties the answers table behind the page's back: what a lost store looks like. */
async function viderReponses(page: Page): Promise<void> {
  await page.evaluate(
    (base) =>
      new Promise<void>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const t = r.result.transaction('disponibilites', 'readwrite');
          t.objectStore('disponibilites').clear();
          t.oncomplete = () => {
            r.result.close();
            ok();
          };
          t.onerror = () => ko(t.error);
        };
      }),
    NOM_BASE,
  );
}

const parCompte = (liste: Reponse[]) =>
  Object.fromEntries(liste.map((d) => [d.identifiant, `${d.reponse}|${d.note}`]));

if (!dansEspaceReseau()) {
  it('disponibilités : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename);
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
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

  it("trois téléphones répondent ; l'accueil et la fiche du match le montrent ; sauvegarde et paquet les gardent", async () => {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    const matchId = randomUUID();
    const joueurId = randomUUID();
    const comptes = [
      { identifiant: 'kadi', nom_complet: 'Kadi Mbemba', role: 'lecteur' },
      { identifiant: 'awa', nom_complet: 'Awa Okemba', role: 'operateur' },
      { identifiant: 'ben', nom_complet: 'Ben Ngoma', role: 'gestionnaire' },
    ];
    const empreintes: Record<string, (t: string) => string> = {};
    for (const [i, c] of comptes.entries()) {
      const fiches =
        i === 0
          ? [
              {
                ...enveloppe(joueurId),
                code_joueur: 'JQ-0101',
                date_arrivee: '01/09/2026',
                nom_surnom: 'Kadi « La Flèche »',
                poste_terrain: 'Ailier',
                pied_fort: 'Droitier',
                statut: 'Titulaire apte',
                telephone_joueur: '+242 06 555 00 01',
                numero_maillot: 11,
                buts_saison: 0,
              },
            ]
          : [];
      const { empreinte } = await deposerDansBase(page, fiches, {
        ...c,
        pin: '135790',
        motDePasse: `${c.identifiant}-secret`,
      });
      empreintes[c.identifiant] = empreinte;
    }
    await deposerDans(page, 'matchs_tournois_foot', [
      {
        ...enveloppe(matchId),
        code_match: 'MAT-E2E-01',
        date_match: dateDans(3),
        adversaire_nom: 'Étoile de Poto-Poto',
        nom_tournoi: 'Tournoi inter-quartiers',
        terrain_lieu: 'Stade Marchand',
        schema_tactique: '4-4-2 Classique',
        statut: 'À disputer',
      },
    ]);
    await page.reload();
    await deverrouillerSiBesoin(page);

    // Kadi's account carries the roster's name from its player's sheet.
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('select-joueur-kadi').selectOption(joueurId);
    await page.getByTestId('liens-joueurs').getByText('lié à la fiche de').waitFor();
    const bascule = page.getByTestId('btn-toggle-wifi');
    if ((await bascule.textContent())?.includes('Activer')) await bascule.click();
    await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });

    // Kadi, a reader, on a phone page: answers, then changes twice.
    const contexte = await navigateur.newContext({
      viewport: { width: 390, height: 844 },
      isMobile: true,
      hasTouch: true,
    });
    const tel = await contexte.newPage();
    await tel.goto(`${URL_LAN}/`);
    await tel.getByTestId('onglet-connexion-directe').click();
    await tel.getByTestId('wifi-login-identifiant').fill('kadi');
    await tel.getByTestId('wifi-login-mdp').fill('kadi-secret');
    await tel.getByTestId('wifi-login-pin').fill('135790');
    // The accounts reach the server with the owner's next push.
    await sonder(async () => {
      if ((await tel.getByTestId('banniere-wifi-secondaire').count()) > 0) return true;
      await tel.getByTestId('btn-connexion-collaborateur-wifi').click();
      await tel
        .getByTestId('banniere-wifi-secondaire')
        .waitFor({ timeout: 5000 })
        .catch(() => undefined);
      return (await tel.getByTestId('banniere-wifi-secondaire').count()) > 0;
    }, 90000).toBe(true);
    const ligne = tel.getByTestId(`repondre-${matchId}`);
    await ligne.waitFor({ timeout: 20000 });
    expect(await ligne.textContent()).toContain('Étoile de Poto-Poto');
    const repondreSurTel = async (reponse: string, libelle: string): Promise<void> => {
      await tel.getByTestId(`btn-dispo-${reponse}-${matchId}`).click();
      await sonder(() => tel.getByTestId(`ma-reponse-${matchId}`).textContent()).toContain(
        `Votre réponse : ${libelle}`,
      );
    };
    await repondreSurTel('present', 'Présent');
    await tel.getByTestId(`note-dispo-${matchId}`).fill('Arrive à 15 h');
    await repondreSurTel('incertain', 'Incertain');
    await repondreSurTel('absent', 'Absent');
    expect(await tel.getByTestId(`message-dispo-${matchId}`).textContent()).toBe(
      'Réponse enregistrée.',
    );
    mkdirSync(CAPTURES, { recursive: true });
    await ligne.screenshot({ path: join(CAPTURES, 'disponibilite-telephone-390.png') });

    // Two more phones answer over the team API, each with its own session.
    const poster = async (chemin: string, corps: unknown, jeton = '') => {
      const r = await fetch(`${URL_LAN}${chemin}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
        body: JSON.stringify(corps),
      });
      return { statut: r.status, corps: (await r.json()) as Record<string, unknown> };
    };
    for (const [identifiant, note] of [
      ['awa', ''],
      ['ben', 'Avec les maillots'],
    ]) {
      const session = await connecterLan(
        async (c, b) => (await poster(c, b)).corps,
        identifiant,
        empreintes[identifiant]('135790'),
        empreintes[identifiant](`${identifiant}-secret`),
        `Téléphone de ${identifiant}`,
      );
      const jeton = String(session.token ?? '');
      expect(jeton).not.toBe('');
      const r = await poster(
        '/api/wifi/disponibilite',
        {
          op_uuid: randomUUID(),
          evenement_table: 'matchs_tournois_foot',
          evenement_id: matchId,
          reponse: 'present',
          note,
        },
        jeton,
      );
      expect(r.statut, JSON.stringify(r.corps)).toBe(200);
    }

    // The owner's home tile: counts and names, the roster's for Kadi.
    await page.getByTestId('nav-accueil').click();
    const tuile = `dispo-${matchId}`;
    await sonder(() => page.getByTestId(`${tuile}-comptes`).textContent()).toBe(
      '2 présents · 1 absent · 0 incertain',
    );
    expect(await page.getByTestId(`${tuile}-present`).textContent()).toBe(
      'Présent Awa Okemba, Ben Ngoma (Avec les maillots)',
    );
    expect(await page.getByTestId(`${tuile}-absent`).textContent()).toBe(
      'Absent Kadi « La Flèche » (Arrive à 15 h)',
    );
    await page
      .getByTestId('tuile-disponibilites')
      .screenshot({ path: join(CAPTURES, 'tuile-disponibilites-1280.png') });
    // The answer changed twice is stored once, at its third version.
    const attendu = {
      kadi: 'absent|Arrive à 15 h',
      awa: 'present|',
      ben: 'present|Avec les maillots',
    };
    const stockees = await lireTable<Reponse>(page, 'disponibilites');
    expect(parCompte(stockees)).toEqual(attendu);
    expect(stockees.find((d) => d.identifiant === 'kadi')?.version_enregistrement).toBe(3);

    // The match's sheet says the same.
    await ouvrirModule(page, 'module2');
    await page.getByTestId('liste-module2').getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module2').waitFor();
    await sonder(() => page.getByTestId('dispo-fiche-comptes').textContent()).toBe(
      '2 présents · 1 absent · 0 incertain',
    );

    // A backup made now gives the answers back to an emptied table.
    await page.getByTestId('bouton-parametres').click();
    await page.getByTestId('ecran-parametres').waitFor();
    const avant = new Set(fichiersSous(hote.dossierDocuments));
    await page.getByTestId('btn-exporter-sauvegarde').click();
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    await page.getByTestId('input-phrase-confirmation').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    await sonder(() => page.getByTestId('message-parametres').textContent(), 60000).toContain(
      'Sauvegarde chiffrée AES-256-GCM créée.',
    );
    const sauvegarde = fichiersSous(hote.dossierDocuments).find(
      (f) => !avant.has(f) && /qvn-sauvegarde-\d{13}\.kalvor\.json$/.test(f),
    );
    expect(sauvegarde).toBeDefined();
    await viderReponses(page);
    expect(await lireTable(page, 'disponibilites')).toEqual([]);
    await page.getByTestId('input-restaurer-sauvegarde').setInputFiles(sauvegarde!);
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    await sonder(
      async () => parCompte(await lireTable<Reponse>(page, 'disponibilites')),
      60000,
    ).toEqual(attendu);

    // So does a sync package.
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('actions-paquets-sync').waitFor();
    const avantPaquet = new Set(fichiersSous(hote.dossierDocuments));
    await page.getByTestId('btn-exporter-paquet-sync').click();
    await page
      .getByTestId('message-equipe')
      .getByText('Paquet de synchronisation exporté')
      .waitFor();
    const paquet = fichiersSous(hote.dossierDocuments).find(
      (f) => !avantPaquet.has(f) && /sync-qvn-\d+\.json$/.test(f),
    );
    expect(paquet).toBeDefined();
    await viderReponses(page);
    await page.getByTestId('input-importer-paquet-sync').setInputFiles(paquet!);
    await page.getByTestId('message-equipe').getByText('Synchronisation :').waitFor();
    expect(parCompte(await lireTable<Reponse>(page, 'disponibilites'))).toEqual(attendu);
    await page.getByTestId('nav-accueil').click();
    await sonder(() => page.getByTestId(`${tuile}-comptes`).textContent()).toBe(
      '2 présents · 1 absent · 0 incertain',
    );
    await contexte.close();
  }, 600000);
}
