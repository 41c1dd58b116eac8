// Steps shared by the team e2e files that run inside their network namespace:
// the LAN API as a phone's client calls it, the snapshot a phone reads, a
// club whose owner shares it with collaborators already past their first
// access, and phone pages (Android, plain http on the LAN address) holding
// the session a sign-in would have left, driven through their real forms.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { expect } from 'vitest';
import { connecterLan } from './connexion-lan';
import {
  deposerDansBase,
  deverrouillerSiBesoin,
  ouvrirPageProprietaire,
  type CollaborateurDepose,
} from './fiches-outils';
import { ADRESSE_LAN } from './reseau-equipe';

export const URL_LAN = `http://${ADRESSE_LAN}:47820`;
export const JOUEURS = 'joueurs_quorvane';
export const AGENT_ANDROID =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';
/** Long enough for a loaded machine running several browser contexts. */
const DELAI_ATTENTE_MS = 30000;

/** One POST of the LAN API; status 0 when no answer came. */
export async function posterLan(
  chemin: string,
  corps: unknown,
  jeton = '',
): Promise<{ statut: number; corps: Record<string, unknown> }> {
  try {
    const r = await fetch(`${URL_LAN}${chemin}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
      body: JSON.stringify(corps),
      signal: AbortSignal.timeout(8000),
    });
    const texte = await r.text();
    return { statut: r.status, corps: texte ? (JSON.parse(texte) as Record<string, unknown>) : {} };
  } catch {
    return { statut: 0, corps: {} };
  }
}

export async function lireSnapshotLan(jeton: string): Promise<Record<string, unknown>> {
  const r = await fetch(`${URL_LAN}/api/wifi/snapshot`, {
    headers: { Authorization: `Bearer ${jeton}` },
  });
  expect(r.status).toBe(200);
  return (await r.json()) as Record<string, unknown>;
}

/** The snapshot a phone reads, once `accepte` holds. */
export async function sonderSnapshot(
  jeton: string,
  accepte: (s: Record<string, unknown>) => boolean,
  delaiMs = 20000,
): Promise<Record<string, unknown>> {
  let dernier: Record<string, unknown> = {};
  await expect
    .poll(
      async () => {
        dernier = await lireSnapshotLan(jeton);
        return accepte(dernier);
      },
      { timeout: delaiMs, interval: 250 },
    )
    .toBe(true);
  return dernier;
}

/** The shared copy of one record, as the server holds it (undefined when absent). */
export function ficheDuSnapshot(
  snapshot: Record<string, unknown>,
  id: string,
): Record<string, unknown> | undefined {
  const tables = (snapshot.tables ?? {}) as Record<string, Record<string, unknown>[]>;
  return (tables[JOUEURS] ?? []).find((f) => f.id === id);
}

/** The team screen with sharing on (adopted when a previous step left it running). */
export async function activerPartage(page: Page): Promise<void> {
  await page.getByTestId('nav-equipe').click();
  const bascule = page.getByTestId('btn-toggle-wifi');
  await bascule.waitFor();
  if ((await bascule.textContent())?.includes('Activer')) await bascule.click();
  await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });
}

export interface MembreEquipe extends CollaborateurDepose {
  /** The label the phone gives at sign-in, which names it in the owner's dialogs. */
  appareil: string;
}

export interface ClubPartage {
  page: Page;
  /** One session token per member, in the order given. */
  jetons: string[];
}

/**
 * A new owner's club on a 1280 px window with these players' records and
 * collaborators (past their first access), sharing on, and each member
 * signed in once over the LAN API with its device label.
 */
export async function preparerClubPartage(
  navigateur: Browser | BrowserContext,
  url: string,
  membres: readonly MembreEquipe[],
  fiches: readonly Record<string, unknown>[] = [],
): Promise<ClubPartage> {
  const page = await ouvrirPageProprietaire(navigateur, url, 1280);
  const empreintes = [];
  for (const [i, m] of membres.entries()) {
    empreintes.push((await deposerDansBase(page, i === 0 ? fiches : [], m)).empreinte);
  }
  await page.reload();
  await deverrouillerSiBesoin(page);
  await activerPartage(page);
  const jetons: string[] = [];
  for (const [i, m] of membres.entries()) {
    const corps = await connecterLan(
      async (c, b) => (await posterLan(c, b)).corps,
      m.identifiant,
      empreintes[i](m.pin),
      empreintes[i](m.motDePasse),
      m.appareil,
    );
    const jeton = String(corps.token ?? '');
    expect(jeton, JSON.stringify(corps)).toMatch(/^[0-9a-f]{64}$/);
    jetons.push(jeton);
  }
  return { page, jetons };
}

/** A phone page holding that session, on the players' list. */
export async function ouvrirTelephone(navigateur: Browser, jeton: string): Promise<Page> {
  const contexte = await navigateur.newContext({
    viewport: { width: 360, height: 740 },
    userAgent: AGENT_ANDROID,
    isMobile: true,
    hasTouch: true,
  });
  // The session a sign-in on this phone would have left behind.
  await contexte.addInitScript((t) => {
    if (!sessionStorage.getItem('kalvor-wifi-secondary-token')) {
      sessionStorage.setItem('kalvor-wifi-secondary-token', t);
    }
  }, jeton);
  const page = await contexte.newPage();
  await page.goto(`${URL_LAN}/`);
  await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: DELAI_ATTENTE_MS });
  await page.getByTestId('btn-nav-module1').click();
  await page.getByTestId('module-module1').waitFor();
  return page;
}

/** Phone: the players' list shows that name (after its own polls). */
export async function attendreSurTelephone(page: Page, nom: string): Promise<void> {
  await page
    .getByTestId('liste-module1')
    .getByText(nom, { exact: true })
    .first()
    .waitFor({ timeout: DELAI_ATTENTE_MS });
}

/** Phone: the record with that name opened for editing from the players' list. */
export async function ouvrirEditionTelephone(page: Page, nom: string): Promise<void> {
  await page.getByTestId('liste-module1').getByText(nom, { exact: true }).first().click();
  const menu = page.getByTestId('action-ouvrir-module1');
  if (await menu.isVisible().catch(() => false)) await menu.click();
  await page.getByTestId('modifier-fiche-module1').click();
  await page.getByTestId('bouton-enregistrer').waitFor();
}

/** Owner: the record with that name opened for editing from the players' list. */
export async function ouvrirEditionBureau(page: Page, nom: string): Promise<void> {
  await page
    .getByTestId('liste-module1')
    .locator('tr', { hasText: nom })
    .getByTestId('modifier-ligne-module1')
    .click();
  await page.getByTestId('bouton-enregistrer').waitFor();
}

/** The form's save pressed; once the form has closed, the module's message. */
export async function enregistrerFormulaire(page: Page): Promise<string> {
  await page.getByTestId('bouton-enregistrer').click();
  await expect
    .poll(
      async () =>
        (await page.getByTestId('bouton-enregistrer').count()) === 0 ||
        (await page.getByTestId('modal-conflits-sync').count()) > 0,
      { timeout: DELAI_ATTENTE_MS, interval: 100 },
    )
    .toBe(true);
  const message = page.getByTestId('message-info-module');
  return (await message.count()) > 0 ? ((await message.textContent()) ?? '') : '';
}
