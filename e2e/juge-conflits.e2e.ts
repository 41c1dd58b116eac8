// The captain's store judges a phone's change against the owner's open form,
// through the real host: the phone's change arrives over the LAN server, the
// open form says the record changed underneath, its now stale save lands in
// the conflict dialog instead of over the phone's change, and the list shows
// the phone's value. The form is looked at on a 1280 px screen and a 320 px
// one. Runs in its own network namespace, like the team road.
import { premierAccesLan } from './connexion-lan';
import { randomUUID } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import {
  deposerDansBase,
  deverrouillerSiBesoin,
  lireTable,
  ouvrirModule,
  ouvrirPageProprietaire,
} from './fiches-outils';
import { dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';
import { JOUEURS, posterLan, sonderSnapshot, URL_LAN } from './equipe-outils';

const CAPTURES = resolve(import.meta.dirname, '..', 'build', 'captures-e2e');
const poster = posterLan;

/** Width of the page's content beyond the window, in CSS pixels (0: nothing sticks out). */
async function debordement(page: Page): Promise<number> {
  return await page.evaluate(
    () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
  );
}

if (!dansEspaceReseau()) {
  it('juge des conflits : dans un espace réseau isolé', async () => {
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
    mkdirSync(CAPTURES, { recursive: true });
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  /** Awa's record (v1) and Kadi's account in a new owner's store, sharing on, Kadi signed in. */
  async function preparer(): Promise<{ page: Page; awa: Record<string, unknown>; jeton: string }> {
    const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
    const maintenant = new Date().toISOString();
    const awa = {
      id: randomUUID(),
      op_uuid: randomUUID(),
      version_enregistrement: 1,
      cree_le: maintenant,
      modifie_le: maintenant,
      est_exemple: false,
      est_formation: false,
      code_joueur: 'JQ-0042',
      date_arrivee: '01/09/2026',
      nom_surnom: 'Awa',
      poste_terrain: 'Gardien de but',
      pied_fort: 'Droitier',
      statut: 'Titulaire apte',
      telephone_joueur: '+242 06 555 12 34',
      numero_maillot: 7,
      buts_saison: 2,
      observations: '',
    };
    const { empreinte } = await deposerDansBase(page, [awa], {
      identifiant: 'kadi',
      nom_complet: 'Kadi Essai',
      role: 'gestionnaire',
      pin: '135790',
      motDePasse: 'kadi-essai',
      codeInvitation: '482913',
    });
    await page.reload();
    await deverrouillerSiBesoin(page);
    await page.getByTestId('nav-equipe').click();
    // An earlier case may have left the host's server running: it is adopted.
    const bascule = page.getByTestId('btn-toggle-wifi');
    if ((await bascule.textContent())?.includes('Activer')) await bascule.click();
    await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });
    const comptes = page.getByTestId('table-comptes');
    expect(await comptes.textContent()).toContain('À personnaliser');
    // Kadi's first sign-in sets a personal PIN and password.
    const corps = await premierAccesLan(async (c, b) => (await poster(c, b)).corps, {
      identifiant: 'kadi',
      pinHash: empreinte('135790'),
      mdpHash: empreinte('kadi-essai'),
      codeInvite: '482913',
      nouveauSel: '00'.repeat(16),
      nouveauPinHash: empreinte('246801'),
      nouveauMdpHash: empreinte('kadi-perso'),
      libelle: 'Téléphone de Kadi',
    });
    const jeton = String(corps.token ?? '');
    expect(jeton).not.toBe('');
    // The team screen's device rows and first-access badge follow the
    // server and the store without reopening it.
    await page
      .getByTestId('carte-partage-wifi')
      .getByText('Téléphone de Kadi')
      .waitFor({ timeout: 20000 });
    await expect
      .poll(async () => await comptes.textContent(), { timeout: 20000 })
      .toContain('Personnalisé');
    // The server holds Awa as this owner's store does before anything starts.
    await sonderSnapshot(jeton, (s) => JSON.stringify(s.tables).includes(String(awa.id)));
    return { page, awa, jeton };
  }

  it('la saisie périmée du bureau va au dialogue de conflit, jamais sur la modification du téléphone', async () => {
    const { page, awa, jeton } = await preparer();

    // The coach opens Awa's record and starts typing.
    await ouvrirModule(page, 'module1');
    await page.getByTestId('modifier-ligne-module1').first().click();
    await page.getByTestId('champ-observations').fill('Pointure 42');

    // Meanwhile the phone renames her, from the version the coach opened.
    const mutation = await poster(
      '/api/wifi/mutate',
      {
        op_uuid: randomUUID(),
        type: 'upsert',
        table: JOUEURS,
        record: { ...awa, nom_surnom: 'Awa Tél' },
        base_version: 1,
      },
      jeton,
    );
    expect(mutation.statut).toBe(200);

    // The open form says so, within a sharing period or two.
    const avis = page.getByTestId('avis-fiche-modifiee');
    await avis.waitFor({ timeout: 15000 });
    expect(await avis.textContent()).toContain(
      'Cette fiche a été modifiée par Téléphone de Kadi (kadi) pendant votre saisie.',
    );
    await expect
      .poll(async () => (await lireTable(page, JOUEURS))[0]?.nom_surnom, { timeout: 10000 })
      .toBe('Awa Tél');
    await page.screenshot({ path: join(CAPTURES, 'formulaire-modifie-1280.png'), fullPage: true });
    expect(await debordement(page)).toBe(0);
    await page.setViewportSize({ width: 320, height: 700 });
    await avis.scrollIntoViewIfNeeded();
    const cadre = await avis.boundingBox();
    expect(cadre && cadre.x >= 0 && cadre.x + cadre.width <= 320).toBe(true);
    expect(await page.getByTestId('btn-recharger-fiche').isVisible()).toBe(true);
    await page.screenshot({ path: join(CAPTURES, 'formulaire-modifie-320.png'), fullPage: true });
    expect(await debordement(page)).toBe(0);
    await page.setViewportSize({ width: 1280, height: 900 });

    // The coach saves anyway: the stale save is set aside, not written.
    await page.getByTestId('bouton-enregistrer').click();
    const dialogue = page.getByTestId('modal-conflits-sync');
    await dialogue.waitFor({ timeout: 10000 });
    expect(await dialogue.textContent()).toContain('Mis de côté · Appareil maître');
    expect(await page.getByTestId('table-conflit-champs').textContent()).toContain('Pointure 42');
    const stockees = await lireTable(page, JOUEURS);
    expect(stockees).toHaveLength(1);
    expect(stockees[0]).toMatchObject({ nom_surnom: 'Awa Tél', observations: '' });
    const journal = await lireTable(page, 'journal');
    expect(journal.map((e) => e.action)).toContain('ECRITURE_ECARTEE');

    // The list behind the dialog shows the phone's value.
    await expect
      .poll(async () => await page.getByTestId('liste-module1').textContent(), { timeout: 10000 })
      .toContain('Awa Tél');
    await page.screenshot({ path: join(CAPTURES, 'conflit-1280.png') });

    // Keeping the coach's version writes it above both sides.
    await page.getByTestId('conflit-garder-local').click();
    await dialogue.waitFor({ state: 'detached', timeout: 10000 });
    await expect
      .poll(async () => (await lireTable(page, JOUEURS))[0], { timeout: 10000 })
      .toMatchObject({ observations: 'Pointure 42', nom_surnom: 'Awa', version_enregistrement: 3 });
    await page.context().close();
  }, 240000);

  it("une modification du bureau entre l'envoi et le tirage : le téléphone est mis de côté et l'apprend", async () => {
    const { page, awa, jeton } = await preparer();
    // The owner's pulls wait at the host's door, so the owner's own edit
    // lands after the server accepted the phone's and before the principal
    // takes it: the server's copy cannot see the clash, only the store can.
    let retenir = true;
    let liberer: () => void = () => undefined;
    const libere = new Promise<void>((ok) => (liberer = ok));
    await page.context().route('**/__hote/commande', async (route) => {
      if (retenir && (route.request().postData() ?? '').includes('"tirer_mutations_wifi"')) {
        await libere;
      }
      await route.continue();
    });
    const op = randomUUID();
    const mutation = await poster(
      '/api/wifi/mutate',
      {
        op_uuid: op,
        type: 'upsert',
        table: JOUEURS,
        record: { ...awa, nom_surnom: 'Awa Tél' },
        base_version: 1,
      },
      jeton,
    );
    expect(mutation.statut).toBe(200);

    await ouvrirModule(page, 'module1');
    await page.getByTestId('modifier-ligne-module1').first().click();
    await page.getByTestId('champ-observations').fill('Capitaine');
    await page.getByTestId('bouton-enregistrer').click();
    await expect
      .poll(async () => await page.getByTestId('message-info-module').textContent(), {
        timeout: 10000,
      })
      .toContain('Modifications enregistrées.');

    retenir = false;
    liberer();
    const dialogue = page.getByTestId('modal-conflits-sync');
    await dialogue.waitFor({ timeout: 20000 });
    expect(await dialogue.textContent()).toContain('Mis de côté · Téléphone de Kadi');
    expect(await page.getByTestId('table-conflit-champs').textContent()).toContain('Awa Tél');
    const [stockee] = await lireTable(page, JOUEURS);
    expect(stockee).toMatchObject({ nom_surnom: 'Awa', observations: 'Capitaine' });
    const journal = await lireTable(page, 'journal');
    expect(journal.some((e) => e.action === 'ECRITURE_ECARTEE' && e.utilisateur === 'kadi')).toBe(
      true,
    );

    // The phone's next refresh says its change was set aside, and shows the
    // owner's record.
    const snapshot = await sonderSnapshot(jeton, (s) =>
      JSON.stringify(s.refus_mutations ?? []).includes(op),
    );
    expect(snapshot.refus_mutations).toEqual([
      {
        op_uuid: op,
        table: JOUEURS,
        fiche_id: awa.id,
        libelle: 'Joueurs · JQ-0042 Awa Tél',
        raison: 'conflit',
        horodatage: expect.any(Number) as number,
      },
    ]);
    const tables = snapshot.tables as Record<string, Record<string, unknown>[]>;
    expect(tables[JOUEURS].find((f) => f.id === awa.id)).toMatchObject({
      nom_surnom: 'Awa',
      observations: 'Capitaine',
    });
    await page.screenshot({ path: join(CAPTURES, 'conflit-telephone-1280.png') });
    await page.context().close();
  }, 240000);
}
