// Steps shared by the records end-to-end tests and benchmarks: a fresh device
// with its owner account, the way to a module at a given window width, a
// store table as the page holds it, and the files and PDFs the host wrote.
import { execFileSync } from 'node:child_process';
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';

export const NOM_BASE = 'kalvor_com_kalvor_quorvane';

/** The five module tables, in the catalogue's order (as a backup lists them). */
export const TABLES_MODULES = [
  'joueurs_quorvane',
  'matchs_tournois_foot',
  'seances_entrainement_foot',
  'materiel_quorvane',
  'caisse_quorvane',
];

export const PIN_PROPRIETAIRE = '246810';

export async function ouvrirPageProprietaire(
  cible: Browser | BrowserContext,
  url: string,
  largeur: number,
  hauteur = 900,
): Promise<Page> {
  // A context given as it is keeps its own window size.
  const contexte =
    'newContext' in cible
      ? await cible.newContext({
          viewport: { width: largeur, height: hauteur },
          acceptDownloads: true,
        })
      : cible;
  const page = await contexte.newPage();
  await page.goto(url);
  // A host that already kept another test's club offers it to this fresh
  // profile: this owner starts a club of their own instead.
  const assistant = page.getByTestId('champ-identifiant');
  await assistant.or(page.getByTestId('ecran-copie-club')).first().waitFor();
  if ((await assistant.count()) === 0) await page.getByTestId('btn-ignorer-copie-club').click();
  await page.getByTestId('champ-identifiant').fill('capitaine');
  await page.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE);
  await page.getByTestId('champ-pin-confirmation').fill(PIN_PROPRIETAIRE);
  await page.getByTestId('bouton-etape-suivante').click();
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('btn-code-secours-note').click();
  await page.getByTestId(largeur < 640 ? 'barre-navigation-bas' : 'kalvor-sidebar').waitFor();
  return page;
}

/** Phone: a new player saved from the players' list, back on the list. */
export async function creerSurTelephone(page: Page, nom: string, buts: string): Promise<void> {
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-nom_surnom').fill(nom);
  await page.getByTestId('champ-telephone_joueur').fill('+242 06 555 12 34');
  await page.getByTestId('champ-numero_maillot').fill('7');
  await page.getByTestId('champ-buts_saison').fill(buts);
  await page.getByTestId('bouton-enregistrer').click();
  await page.getByTestId('liste-module1').waitFor();
}

/** After a reload: the owner signs in again when the lock screen shows. */
export async function deverrouillerSiBesoin(page: Page): Promise<void> {
  await page
    .getByTestId('ecran-connexion')
    .or(page.getByTestId('kalvor-sidebar'))
    .first()
    .waitFor();
  if ((await page.getByTestId('ecran-connexion').count()) === 0) return;
  const choix = page.getByTestId('login-identifiant');
  if ((await choix.evaluate((e) => e.tagName)) === 'SELECT') await choix.selectOption('capitaine');
  else await choix.fill('capitaine');
  await page.getByTestId('login-pin').fill(PIN_PROPRIETAIRE);
  await page.getByTestId('bouton-deverrouiller').click();
  await page.getByTestId('kalvor-sidebar').waitFor();
}

/** Opens a module from the side bar (wide windows) or the bottom bar / drawer (phones). */
export async function ouvrirModule(page: Page, moduleId: string): Promise<void> {
  const largeur = page.viewportSize()?.width ?? 1280;
  if (largeur >= 640) {
    await page.getByTestId(`nav-${moduleId}`).click();
  } else if (['module1', 'module2', 'module3'].includes(moduleId)) {
    await page.getByTestId(`btn-nav-${moduleId}`).click();
  } else {
    await page.getByTestId('btn-nav-plus').click();
    await page.getByTestId(`drawer-plus-${moduleId}`).click();
  }
  await page.getByTestId(`module-${moduleId}`).waitFor();
}

/** A player created through the module's form, waiting for the saved message. */
export async function creerJoueur(page: Page, nom: string, maillot: string): Promise<void> {
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-nom_surnom').fill(nom);
  await page.getByTestId('champ-telephone_joueur').fill('+242 06 555 12 34');
  await page.getByTestId('champ-numero_maillot').fill(maillot);
  await page.getByTestId('champ-buts_saison').fill('3');
  await page.getByTestId('bouton-enregistrer').click();
  // Every save is a journalled transaction: on a loaded machine it can take seconds.
  await expect
    .poll(() => page.getByTestId('message-info-module').textContent(), {
      timeout: 20_000,
      interval: 100,
    })
    .toContain('Enregistrement créé avec succès.');
}

/** Every record of a store table, read straight from the page's IndexedDB. */
export async function lireTable<T = Record<string, unknown>>(
  page: Page,
  table: string,
): Promise<T[]> {
  return await page.evaluate(
    ([base, nomTable]) =>
      new Promise<T[]>((ok, ko) => {
        const requete = indexedDB.open(base);
        requete.onerror = () => ko(requete.error);
        requete.onsuccess = () => {
          const lecture = requete.result.transaction(nomTable).objectStore(nomTable).getAll();
          lecture.onsuccess = () => {
            requete.result.close();
            ok(lecture.result as T[]);
          };
          lecture.onerror = () => ko(lecture.error);
        };
      }),
    [NOM_BASE, table] as const,
  );
}

/** Every file below a folder, sub-folders included. */
export function fichiersSous(dossier: string): string[] {
  return readdirSync(dossier).flatMap((nom) => {
    const chemin = join(dossier, nom);
    return statSync(chemin).isDirectory() ? fichiersSous(chemin) : [chemin];
  });
}

/** Page size in points and page count, as poppler's pdfinfo reads them. */
export function pdfInfo(chemin: string): { taille: string; pages: number } {
  const info = execFileSync('pdfinfo', [chemin]).toString();
  return {
    taille: /Page size:\s+([\d.]+ x [\d.]+) pts/.exec(info)?.[1] ?? '',
    pages: Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? 0),
  };
}

/** Saves the document open in the viewer and returns the one new file the host wrote. */
export async function enregistrerPdfDuVisualiseur(
  page: Page,
  dossier: string,
  motif: RegExp,
): Promise<string> {
  const avant = new Set(fichiersSous(dossier));
  await page.getByTestId('apercu-telecharger-pdf').click();
  const statut = page.getByTestId('barre-doc-inferieure').getByRole('status');
  await expect
    .poll(async () => await statut.textContent(), { timeout: 60000 })
    .toContain('Fichier enregistré dans');
  const nouveaux = fichiersSous(dossier).filter((f) => !avant.has(f));
  expect(nouveaux).toHaveLength(1);
  expect(nouveaux[0]).toMatch(motif);
  return nouveaux[0];
}

export interface CollaborateurDepose {
  identifiant: string;
  nom_complet: string;
  role: string;
  pin: string;
  motDePasse: string;
  /** An active invitation for this account, whose first access is then pending. */
  codeInvitation?: string;
}

/**
 * Records and one collaborator account written straight into the page's
 * store, in one transaction, as a fixture: no journal entry and no form.
 * The account's PIN and password are hashed as the application hashes them;
 * the returned function hashes a text with the account's salt, as a sign-in
 * sends it.
 */
export async function deposerDansBase(
  page: Page,
  fiches: readonly Record<string, unknown>[],
  collaborateur: CollaborateurDepose,
): Promise<{ empreinte: (texte: string) => string }> {
  const sel = randomBytes(16);
  const empreinte = (s: string) => pbkdf2Sync(s, sel, 600000, 32, 'sha256').toString('hex');
  const compte = {
    id: randomUUID(),
    identifiant: collaborateur.identifiant,
    nom_complet: collaborateur.nom_complet,
    role: collaborateur.role,
    sel_hex: sel.toString('hex'),
    pin_hash_hex: empreinte(collaborateur.pin),
    mot_de_passe_hash_hex: empreinte(collaborateur.motDePasse),
    actif: true,
    premier_acces: collaborateur.codeInvitation !== undefined,
    cree_le: new Date().toISOString(),
  };
  const invitation = collaborateur.codeInvitation && {
    code: collaborateur.codeInvitation,
    collaborateur_id: compte.id,
    identifiant: compte.identifiant,
    statut: 'active',
    cree_le: compte.cree_le,
    expire_le_ms: Date.now() + 15 * 60 * 1000,
  };
  await page.evaluate(
    ([base, lot, c, invitation]) =>
      new Promise<void>((ok, ko) => {
        const r = indexedDB.open(base);
        r.onerror = () => ko(r.error);
        r.onsuccess = () => {
          const t = r.result.transaction(['joueurs_quorvane', 'comptes', 'meta'], 'readwrite');
          for (const f of lot) t.objectStore('joueurs_quorvane').put(f);
          t.objectStore('comptes').put(c);
          if (invitation) {
            // Added to the invitations already there.
            const meta = t.objectStore('meta');
            const lu = meta.get('invitations_equipe');
            lu.onsuccess = () => {
              const avant = (lu.result as { valeur?: unknown[] } | undefined)?.valeur ?? [];
              meta.put({ cle: 'invitations_equipe', valeur: [...avant, invitation] });
            };
          }
          t.oncomplete = () => {
            r.result.close();
            ok();
          };
          t.onerror = () => ko(t.error);
        };
      }),
    [NOM_BASE, fiches, compte, invitation || null] as const,
  );
  return { empreinte };
}

/**
 * A CSV file chosen in a module's import tool, its preview confirmed, and the
 * import's closing message waited for.
 */
export async function importerCsv(
  page: Page,
  moduleId: string,
  fichier: string | { name: string; mimeType: string; buffer: Buffer },
  attendu = 'ligne(s) importée(s) depuis le fichier CSV.',
  delaiMs = 60_000,
): Promise<void> {
  await page
    .getByTestId(`csv-import-${moduleId}`)
    .locator('input[type=file]')
    .setInputFiles(fichier);
  await page.getByTestId('btn-confirmer-import-csv').click({ timeout: delaiMs });
  // Waited for by the page, not by expect: setup steps call this too.
  await page
    .getByTestId('message-info-module')
    .getByText(attendu, { exact: false })
    .waitFor({ timeout: delaiMs });
}
