// The team road on real parts: the owner's Chromium on the host's browser
// mode shares the club's records over the LAN server; a phone (a second
// browser context, Android user agent, plain http on the LAN address, so
// no Web Crypto) joins with an invitation code, saves, works offline, meets
// a version conflict, is revoked, and keeps its drafts across a restart of
// the host. Runs inside a network namespace the file sets up itself.
import { randomUUID } from 'node:crypto';
import { resolve } from 'node:path';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { demarrerHote, lancerChromium, type HoteLance } from './harness';
import { creerSurTelephone, deverrouillerSiBesoin, ouvrirPageProprietaire } from './fiches-outils';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from './reseau-equipe';

const NOM_BASE = 'kalvor_com_kalvor_quorvane';
const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const AGENT_ANDROID =
  'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';
const CODE_INVITATION = '482913';
const OPERATEUR = { identifiant: 'awa', nom: 'Awa Okemba', mdp: 'depart1', pin: '135790' };
const PERSONNEL = { mdp: 'terrain77', pin: '975310' };
const LECTEUR = { identifiant: 'ines', nom: 'Inès Mabiala', mdp: 'tribune9', pin: '864209' };

async function sonder<T>(
  lire: () => Promise<T>,
  accepte: (v: T) => boolean,
  delaiMs = 10000,
): Promise<T> {
  const fin = Date.now() + delaiMs;
  let derniere = await lire();
  while (!accepte(derniere)) {
    if (Date.now() > fin)
      throw new Error(`Attente dépassée ; dernière valeur : ${String(derniere)}`);
    await new Promise((r) => setTimeout(r, 100));
    derniere = await lire();
  }
  return derniere;
}

async function lireStore(page: Page, store: string): Promise<Record<string, unknown>[]> {
  return await page.evaluate(
    ([base, nom]) =>
      new Promise<Record<string, unknown>[]>((ok, ko) => {
        const requete = indexedDB.open(base);
        requete.onerror = () => ko(requete.error);
        requete.onsuccess = () => {
          const lecture = requete.result.transaction(nom).objectStore(nom).getAll();
          lecture.onsuccess = () => {
            requete.result.close();
            ok(lecture.result as Record<string, unknown>[]);
          };
          lecture.onerror = () => ko(lecture.error);
        };
      }),
    [NOM_BASE, store] as const,
  );
}

/**
 * An operator account with a password, a PIN and an invitation code, written
 * into the owner's store the way the team screen stores them (salted
 * PBKDF2-SHA256 hashes, first access pending).
 */
async function creerOperateur(
  page: Page,
  personne = OPERATEUR,
  role = 'operateur',
  code: string | null = CODE_INVITATION,
): Promise<void> {
  await page.evaluate(
    async ([base, op, code, role]) => {
      const hex = (o: ArrayBuffer | Uint8Array): string =>
        [...new Uint8Array(o)].map((b) => b.toString(16).padStart(2, '0')).join('');
      const sel = crypto.getRandomValues(new Uint8Array(16));
      const deriver = async (secret: string): Promise<string> => {
        const cle = await crypto.subtle.importKey(
          'raw',
          new TextEncoder().encode(secret),
          'PBKDF2',
          false,
          ['deriveBits'],
        );
        return hex(
          await crypto.subtle.deriveBits(
            { name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations: 600000 },
            cle,
            256,
          ),
        );
      };
      const compte = {
        id: crypto.randomUUID(),
        identifiant: op.identifiant,
        nom_complet: op.nom,
        role,
        sel_hex: hex(sel),
        pin_hash_hex: await deriver(op.pin),
        mot_de_passe_hash_hex: await deriver(op.mdp),
        actif: true,
        premier_acces: code !== null,
        cree_le: new Date().toISOString(),
      };
      const invitation = {
        code,
        collaborateur_id: compte.id,
        identifiant: op.identifiant,
        statut: 'active',
        cree_le: new Date().toISOString(),
        expire_le_ms: Date.now() + 15 * 60 * 1000,
      };
      await new Promise<void>((ok, ko) => {
        const requete = indexedDB.open(base);
        requete.onerror = () => ko(requete.error);
        requete.onsuccess = () => {
          const t = requete.result.transaction(['comptes', 'meta'], 'readwrite');
          t.objectStore('comptes').put(compte);
          if (code !== null) {
            t.objectStore('meta').put({ cle: 'invitations_equipe', valeur: [invitation] });
          }
          t.oncomplete = () => {
            requete.result.close();
            ok();
          };
          t.onerror = () => ko(t.error);
        };
      });
    },
    [NOM_BASE, personne, code, role] as const,
  );
}

async function ouvrirEquipe(page: Page): Promise<void> {
  await page.getByTestId('nav-equipe').click();
  await page.getByTestId('carte-partage-wifi').waitFor();
}

async function texte(page: Page, testId: string): Promise<string> {
  const l = page.getByTestId(testId);
  return (await l.count()) > 0 ? ((await l.first().textContent()) ?? '') : '';
}

/** Phone: the module list's record with that name, opened for editing. */
async function modifierSurTelephone(page: Page, nom: string): Promise<void> {
  await page.getByTestId('liste-module1').getByText(nom).first().click();
  const menu = page.getByTestId('action-ouvrir-module1');
  if (await menu.isVisible().catch(() => false)) await menu.click();
  await page.getByTestId('modifier-fiche-module1').click();
}

async function joueursPrincipal(page: Page): Promise<Record<string, unknown>[]> {
  return await lireStore(page, 'joueurs_quorvane');
}

/** Journal targets of the collaborator's creations, oldest first. */
async function creationsCollaborateur(page: Page): Promise<string[]> {
  const journal = await lireStore(page, 'journal');
  return journal
    .filter((e) => e.action === 'CREATION' && e.utilisateur === OPERATEUR.identifiant)
    .sort((a, b) => String(a.horodatage).localeCompare(String(b.horodatage)))
    .map((e) => String(e.cible));
}

async function nomsParId(page: Page): Promise<Map<string, string>> {
  return new Map(
    (await joueursPrincipal(page)).map((f) => [
      `joueurs_quorvane:${String(f.id)}`,
      String(f.nom_surnom),
    ]),
  );
}

if (!dansEspaceReseau()) {
  describe('route équipe Wi-Fi', () => {
    it('se déroule dans un espace réseau isolé', async () => {
      const r = await relancerDansEspaceReseau(import.meta.filename);
      expect(r.code, r.sortie.slice(-4000)).toBe(0);
    }, 900000);
  });
} else {
  let hote: HoteLance;
  let navigateur: Browser;
  let principal: Page;
  let contexteTel: BrowserContext;
  let tel: Page;

  beforeAll(async () => {
    hote = await demarrerHote({
      dossierWeb: process.env.KALVOR_E2E_DOSSIER_WEB
        ? resolve(process.env.KALVOR_E2E_DOSSIER_WEB)
        : undefined,
    });
    navigateur = await lancerChromium();
  });

  afterAll(async () => {
    await navigateur?.close();
    await hote?.arreter();
  });

  describe('route équipe Wi-Fi', () => {
    it('partage, invitation, premier accès et enregistrement reçu par le principal', async () => {
      principal = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
      await creerOperateur(principal);
      await principal.reload();
      await principal.getByTestId('kalvor-sidebar').waitFor();
      await ouvrirEquipe(principal);
      expect(await texte(principal, 'badge-serveur-wifi')).toBe('Serveur Wi-Fi arrêté');
      await principal.getByTestId('btn-toggle-wifi').click();
      await sonder(
        () => texte(principal, 'badge-serveur-wifi'),
        (t) => t.includes(URL_LAN),
      );
      // The message follows the badge: the screen writes it once the start is journalled.
      await sonder(
        () => texte(principal, 'message-equipe'),
        (t) => t.includes('Partage Wi-Fi local actif sur'),
      );
      // An invitation made while sharing runs points at the LAN address, the
      // one a phone on the Wi-Fi can open; the phone follows that very link.
      await principal
        .getByTestId('ligne-compte-awa')
        .getByRole('button', { name: 'Inviter (15 min)' })
        .click();
      await principal.getByTestId('bloc-invitation').waitFor();
      const code = await texte(principal, 'code-invitation-genere');
      expect(await texte(principal, 'lien-invitation-genere')).toBe(
        `${URL_LAN}/rejoindre-equipe?invite=${code}`,
      );

      contexteTel = await navigateur.newContext({
        viewport: { width: 390, height: 844 },
        userAgent: AGENT_ANDROID,
        isMobile: true,
        hasTouch: true,
      });
      tel = await contexteTel.newPage();
      await tel.goto(await texte(principal, 'lien-invitation-genere'));
      await tel.getByTestId('ecran-rejoindre-equipe').waitFor();
      expect(await tel.evaluate(() => window.isSecureContext)).toBe(false);
      expect(await tel.getByTestId('wifi-input-code').inputValue()).toBe(code);
      await tel.getByTestId('btn-verifier-invitation-wifi').click();
      await tel.getByTestId('form-connexion-collaborateur').waitFor();
      expect(await texte(tel, 'info-rejoindre')).toContain('Invitation validée pour Awa Okemba');
      await tel.getByTestId('wifi-login-mdp').fill(OPERATEUR.mdp);
      await tel.getByTestId('wifi-login-pin').fill(OPERATEUR.pin);
      await tel.getByTestId('wifi-new-mdp').fill(PERSONNEL.mdp);
      await tel.getByTestId('wifi-new-mdp-confirm').fill(PERSONNEL.mdp);
      await tel.getByTestId('wifi-new-pin').fill(PERSONNEL.pin);
      await tel.getByTestId('wifi-new-pin-confirm').fill(PERSONNEL.pin);
      await tel.getByTestId('btn-connexion-collaborateur-wifi').click();
      await sonder(
        async () =>
          (await texte(tel, 'erreur-rejoindre')) +
          ((await tel.getByTestId('banniere-wifi-secondaire').count()) > 0 ? 'CONNECTE' : ''),
        (t) => t !== '',
        60000,
      ).then((t) => expect(t).toBe('CONNECTE'));
      await tel.getByTestId('ecran-accueil').waitFor();
      expect(await texte(tel, 'statut-wifi-secondaire')).toContain(
        'Connecté au Wi-Fi équipe · Awa Okemba',
      );
      expect(await texte(tel, 'carte-mode-collaborateur')).toContain('Wi-Fi synchronisé');
      // The personalised account reaches the owner's store through the cycle.
      await sonder(
        async () =>
          (await lireStore(principal, 'comptes')).find((c) => c.identifiant === 'awa')
            ?.premier_acces,
        (v) => v === false,
      );
      // The device shows in the owner's list.
      await sonder(
        () => texte(principal, 'table-appareils-wifi'),
        (t) => t.includes('Téléphone / Tablette Android'),
      );

      // A save on the phone is stored by the owner's device within 3 s.
      await tel.getByTestId('btn-nav-module1').click();
      await tel.getByTestId('module-module1').waitFor();
      await creerSurTelephone(tel, 'Kevin Loubaki', '2');
      const debut = Date.now();
      await sonder(
        async () => (await joueursPrincipal(principal)).map((f) => f.nom_surnom),
        (noms) => noms.includes('Kevin Loubaki'),
        3000,
      );
      expect(Date.now() - debut).toBeLessThanOrEqual(3000);
      await modifierSurTelephone(tel, 'Kevin Loubaki');
      await tel.getByTestId('champ-buts_saison').fill('5');
      await tel.getByTestId('bouton-enregistrer').click();
      await sonder(
        async () =>
          (await joueursPrincipal(principal)).find((f) => f.nom_surnom === 'Kevin Loubaki'),
        (f) => f?.buts_saison === 5 || f?.buts_saison === '5',
        3000,
      );
      const journal = await lireStore(principal, 'journal');
      expect(journal.some((e) => e.action === 'MODIFICATION' && e.utilisateur === 'awa')).toBe(
        true,
      );
      await principal.getByTestId('nav-accueil').click();
      await sonder(
        () => texte(principal, 'kpi-total-fiches'),
        (t) => t === '1',
      );
      // The phone's summary counts the shared tables, not the phone's own store.
      await tel.getByTestId('bouton-menu-mobile').click();
      await tel.getByTestId('drawer-accueil').click();
      await tel.getByTestId('btn-pdf-synthese-accueil').click();
      const totalTel = tel.locator('[role=dialog] tr', { hasText: 'TOTAL GÉNÉRAL' }).first();
      await sonder(
        () => totalTel.textContent({ timeout: 30000 }),
        (t) => t === 'TOTAL GÉNÉRAL1',
      );
      await tel.keyboard.press('Escape');
      await tel.getByTestId('btn-nav-module1').click();
      await tel.getByTestId('module-module1').waitFor();
    });
    it('hors ligne : trois brouillons, puis envoi dans l’ordre au retour du réseau', async () => {
      await contexteTel.setOffline(true);
      for (const [i, nom] of ['Hors ligne Un', 'Hors ligne Deux', 'Hors ligne Trois'].entries()) {
        await creerSurTelephone(tel, nom, String(i + 1));
      }
      await sonder(
        () => texte(tel, 'compteur-brouillons-wifi'),
        (t) => t.includes('3 opération(s) en attente'),
      );
      const bandeau = tel.getByTestId('banniere-wifi-secondaire');
      expect(await bandeau.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe(
        'rgb(180, 83, 9)',
      );
      expect(await texte(tel, 'statut-wifi-secondaire')).toContain(
        'Hors ligne (brouillons locaux actifs)',
      );
      const liste = await texte(tel, 'liste-module1');
      for (const nom of ['Hors ligne Un', 'Hors ligne Deux', 'Hors ligne Trois']) {
        expect(liste).toContain(nom);
      }

      await contexteTel.setOffline(false);
      const debut = Date.now();
      await sonder(
        async () => (await joueursPrincipal(principal)).map((f) => String(f.nom_surnom)),
        (noms) =>
          ['Hors ligne Un', 'Hors ligne Deux', 'Hors ligne Trois'].every((n) => noms.includes(n)),
        5000,
      );
      expect(Date.now() - debut).toBeLessThanOrEqual(5000);
      const noms = await nomsParId(principal);
      const ordre = (await creationsCollaborateur(principal))
        .map((c) => noms.get(c))
        .filter((n) => n?.startsWith('Hors ligne'));
      expect(ordre).toEqual(['Hors ligne Un', 'Hors ligne Deux', 'Hors ligne Trois']);
      await sonder(
        () => tel.getByTestId('compteur-brouillons-wifi').count(),
        (n) => n === 0,
      );
      expect(await bandeau.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe(
        'rgb(29, 63, 145)',
      );
    });

    it('conflit 409 : « Garder ma version locale » l’emporte avec la version +2', async () => {
      const avant = (await joueursPrincipal(principal)).find(
        (f) => f.nom_surnom === 'Kevin Loubaki',
      );
      const versionDepart = Number(avant?.version_enregistrement);
      // The phone starts editing from the shared version...
      await modifierSurTelephone(tel, 'Kevin Loubaki');
      await tel.getByTestId('champ-buts_saison').fill('21');
      // ...while the owner changes the same record.
      await principal.getByTestId('nav-module1').click();
      await principal.getByTestId('module-module1').waitFor();
      await principal
        .getByTestId('liste-module1')
        .locator('tr', { hasText: 'Kevin Loubaki' })
        .getByTestId('modifier-ligne-module1')
        .click();
      await principal.getByTestId('champ-buts_saison').fill('30');
      await principal.getByTestId('bouton-enregistrer').click();
      await principal.getByTestId('liste-module1').waitFor();
      // The owner's change reaches the server's copy with the next push.
      await new Promise((r) => setTimeout(r, 2500));
      await tel.getByTestId('bouton-enregistrer').click();
      const modale = tel.getByTestId('modal-conflits-sync');
      await modale.waitFor();
      // The stale form is gone: what was typed lives on as the local side.
      expect(await tel.getByTestId('bouton-enregistrer').count()).toBe(0);
      await tel.getByTestId('liste-module1').waitFor();
      expect(await texte(tel, 'titre-conflits-sync')).toBe(
        'Conflit de synchronisation (1 restant)',
      );
      expect(await modale.textContent()).toContain('Conflit Wi-Fi (HTTP 409)');
      const difference = modale.locator('tr[data-difference="oui"]');
      expect(await difference.count()).toBe(1);
      expect(await difference.textContent()).toMatch(/21.*30/);
      await tel.getByTestId('conflit-garder-local').click();
      await modale.waitFor({ state: 'detached' });
      const apres = await sonder(
        async () =>
          (await joueursPrincipal(principal)).find((f) => f.nom_surnom === 'Kevin Loubaki'),
        (f) => Number(f?.buts_saison) === 21,
      );
      expect(Number(apres?.version_enregistrement)).toBe(versionDepart + 2);
      // A new edit starts from the kept version and is saved without any conflict.
      await modifierSurTelephone(tel, 'Kevin Loubaki');
      expect(await tel.getByTestId('champ-buts_saison').inputValue()).toBe('21');
      await tel.getByTestId('champ-buts_saison').fill('22');
      await tel.getByTestId('bouton-enregistrer').click();
      await tel.getByTestId('liste-module1').waitFor();
      await sonder(
        async () =>
          (await joueursPrincipal(principal)).find((f) => f.nom_surnom === 'Kevin Loubaki'),
        (f) => Number(f?.buts_saison) === 22,
      );
      expect(await modale.count()).toBe(0);
    });

    it('conflit d’un brouillon rejoué : le dialogue attend que le formulaire ouvert se ferme', async () => {
      await contexteTel.setOffline(true);
      await modifierSurTelephone(tel, 'Kevin Loubaki');
      await tel.getByTestId('champ-buts_saison').fill('40');
      await tel.getByTestId('bouton-enregistrer').click();
      await sonder(
        () => texte(tel, 'compteur-brouillons-wifi'),
        (t) => t.includes('1 opération(s) en attente'),
      );
      // The owner changes the same record while the phone is offline.
      await principal
        .getByTestId('liste-module1')
        .locator('tr', { hasText: 'Kevin Loubaki' })
        .getByTestId('modifier-ligne-module1')
        .click();
      await principal.getByTestId('champ-buts_saison').fill('50');
      await principal.getByTestId('bouton-enregistrer').click();
      await principal.getByTestId('liste-module1').waitFor();
      await new Promise((r) => setTimeout(r, 2500));
      // The phone is filling in a new form when its network comes back.
      await tel.getByTestId('ajouter-module1').click();
      await tel.getByTestId('champ-nom_surnom').waitFor();
      await contexteTel.setOffline(false);
      await sonder(
        () => tel.getByTestId('compteur-brouillons-wifi').count(),
        (n) => n === 0,
        15000,
      );
      const modale = tel.getByTestId('modal-conflits-sync');
      expect(await modale.count()).toBe(0);
      expect(await tel.getByTestId('champ-nom_surnom').isVisible()).toBe(true);
      await tel
        .locator('.kalvor-formulaire-actions')
        .getByRole('button', { name: 'Annuler' })
        .click();
      await modale.waitFor();
      expect(await modale.textContent()).toMatch(/40.*50/);
      await tel.getByTestId('conflit-prendre-distant').click();
      await modale.waitFor({ state: 'detached' });
      const kevin = (await joueursPrincipal(principal)).find(
        (f) => f.nom_surnom === 'Kevin Loubaki',
      );
      expect(Number(kevin?.buts_saison)).toBe(50);
    });

    it('révocation : le téléphone revient à l’écran Rejoindre avec le message du serveur', async () => {
      await ouvrirEquipe(principal);
      await principal.getByTestId('btn-revoquer-appareil-wifi').first().click();
      await sonder(
        () => texte(principal, 'message-equipe'),
        (t) => t.includes('déconnecté et révoqué immédiatement'),
      );
      await tel.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: 10000 });
      expect((await texte(tel, 'erreur-rejoindre')).length).toBeGreaterThan(0);
    });

    it('hôte arrêté puis relancé : les brouillons arrivent, aucun perdu, aucun en double', async () => {
      // Signs in again (direct sign-in with the personal secrets).
      await tel.getByTestId('onglet-connexion-directe').click();
      await tel.getByTestId('wifi-login-identifiant').fill(OPERATEUR.identifiant);
      await tel.getByTestId('wifi-login-mdp').fill(PERSONNEL.mdp);
      await tel.getByTestId('wifi-login-pin').fill(PERSONNEL.pin);
      await tel.getByTestId('btn-connexion-collaborateur-wifi').click();
      await tel.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60000 });
      await tel.getByTestId('btn-nav-module1').click();
      await tel.getByTestId('module-module1').waitFor();

      await hote.arreter({ conserver: true });
      const brouillons = ['Pendant arrêt A', 'Pendant arrêt B'];
      for (const nom of brouillons) await creerSurTelephone(tel, nom, '1');
      await sonder(
        () => texte(tel, 'compteur-brouillons-wifi'),
        (t) => t.includes('2 opération(s) en attente'),
      );

      hote = await demarrerHote({
        dossierWeb: process.env.KALVOR_E2E_DOSSIER_WEB
          ? resolve(process.env.KALVOR_E2E_DOSSIER_WEB)
          : undefined,
        reprise: hote,
      });
      await principal.reload();
      await deverrouillerSiBesoin(principal);
      await ouvrirEquipe(principal);
      if (!(await texte(principal, 'badge-serveur-wifi')).startsWith('Actif')) {
        await principal.getByTestId('btn-toggle-wifi').click();
      }
      await sonder(
        () => texte(principal, 'badge-serveur-wifi'),
        (t) => t.includes(URL_LAN),
      );
      await sonder(
        async () => (await joueursPrincipal(principal)).map((f) => String(f.nom_surnom)),
        (noms) => brouillons.every((n) => noms.includes(n)),
        15000,
      );
      // Two more cycles: nothing arrives twice.
      await new Promise((r) => setTimeout(r, 4500));
      const noms = (await joueursPrincipal(principal)).map((f) => String(f.nom_surnom));
      for (const nom of [...brouillons, 'Hors ligne Un', 'Hors ligne Deux', 'Hors ligne Trois']) {
        expect(noms.filter((n) => n === nom)).toHaveLength(1);
      }
      expect(await tel.getByTestId('compteur-brouillons-wifi').count()).toBe(0);
    });

    it('un lecteur ne peut pas écrire : liste en lecture seule, modification refusée par le serveur', async () => {
      // A reader account that has already personalised its secrets.
      await creerOperateur(principal, LECTEUR, 'lecteur', null);
      await principal.reload();
      await deverrouillerSiBesoin(principal);
      const contexte = await navigateur.newContext({
        viewport: { width: 390, height: 844 },
        userAgent: AGENT_ANDROID,
        isMobile: true,
        hasTouch: true,
      });
      try {
        const lecteur = await contexte.newPage();
        await lecteur.goto(`${URL_LAN}/`);
        await lecteur.getByTestId('onglet-connexion-directe').click();
        await lecteur.getByTestId('wifi-login-identifiant').fill(LECTEUR.identifiant);
        await lecteur.getByTestId('wifi-login-mdp').fill(LECTEUR.mdp);
        await lecteur.getByTestId('wifi-login-pin').fill(LECTEUR.pin);
        // The account reaches the server with the owner's next push.
        await sonder(
          async () => {
            if ((await lecteur.getByTestId('banniere-wifi-secondaire').count()) > 0) return true;
            await lecteur.getByTestId('btn-connexion-collaborateur-wifi').click();
            await lecteur
              .getByTestId('banniere-wifi-secondaire')
              .waitFor({ timeout: 3000 })
              .catch(() => undefined);
            return (await lecteur.getByTestId('banniere-wifi-secondaire').count()) > 0;
          },
          (connecte) => connecte,
          60000,
        );
        await lecteur.getByTestId('btn-nav-module1').click();
        await lecteur.getByTestId('module-module1').waitFor();
        expect(await texte(lecteur, 'compte-module1')).toContain(' · Lecture seule');
        expect(await lecteur.getByTestId('ajouter-module1').count()).toBe(0);

        // The same session, used straight on the API, is refused by the server.
        const jeton = await lecteur.evaluate(() =>
          sessionStorage.getItem('kalvor-wifi-secondary-token'),
        );
        expect(jeton).toMatch(/^[0-9a-f]{64}$/);
        const reponse = await fetch(`${URL_LAN}/api/wifi/mutate`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
          body: JSON.stringify({
            op_uuid: randomUUID(),
            type: 'upsert',
            table: 'joueurs_quorvane',
            record: { id: randomUUID(), nom_surnom: 'Intrus Lecteur' },
            cree_le: new Date().toISOString(),
            force: false,
          }),
        });
        expect(reponse.status).toBe(403);
        expect(((await reponse.json()) as { erreur?: string }).erreur).toContain('Rôle Lecteur');
        // Two cycles later the owner's records hold nothing from it.
        await new Promise((r) => setTimeout(r, 4500));
        const noms = (await joueursPrincipal(principal)).map((f) => String(f.nom_surnom));
        expect(noms).not.toContain('Intrus Lecteur');
      } finally {
        await contexte.close();
      }
    });
  });
}
