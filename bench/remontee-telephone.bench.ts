// How long a phone's save takes to show elsewhere, with 5 000 records, through
// the real host inside a network namespace made here: from the press on the
// phone's form to the changed record on the owner's players' list, and on a
// second phone's list (median and 95th percentile). Each side keeps its list
// searched on the new name, so the row appears the moment its data does.
// Prints figures; asserts nothing on time.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import {
  ouvrirEditionTelephone,
  ouvrirTelephone,
  preparerClubPartage,
  type MembreEquipe,
} from '../e2e/equipe-outils';
import { ouvrirModule } from '../e2e/fiches-outils';
import { demarrerHote, lancerChromium } from '../e2e/harness';
import { dansEspaceReseau, relancerDansEspaceReseau } from '../e2e/reseau-equipe';
import { PERIODE_COLLABORATEUR_MS } from '../web/sharing';

const NOMBRE_FICHES = 5_000;
const ENVOIS = 30;
/** Records edited: four-digit numbers, so a search on the name finds one. */
const PREMIERE_FICHE = 4_000;
const CIBLE_MEDIANE_MS = 2_500;
const CIBLE_P95_MS = 5_000;
const DELAI_APPARITION_MS = 60_000;
const MEMBRES: MembreEquipe[] = ['a', 'b'].map((l) => ({
  identifiant: `banc${l}`,
  nom_complet: `Banc ${l.toUpperCase()}`,
  role: 'gestionnaire',
  pin: '135790',
  motDePasse: `banc-${l}`,
  appareil: `Téléphone ${l.toUpperCase()}`,
}));

function joueur(i: number): Record<string, unknown> {
  const maintenant = new Date().toISOString();
  return {
    id: crypto.randomUUID(),
    op_uuid: crypto.randomUUID(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
    code_joueur: `J-${i}`,
    date_arrivee: '01/09/2026',
    nom_surnom: `Joueur ${i}`,
    poste_terrain: 'Gardien de but',
    pied_fort: 'Droitier',
    statut: 'Titulaire apte',
    telephone_joueur: '+242 06 555 12 34',
    numero_maillot: (i % 99) + 1,
    buts_saison: i % 7,
  };
}

function quantile(valeurs: readonly number[], q: number): number {
  const triees = [...valeurs].sort((a, b) => a - b);
  return triees[Math.min(triees.length - 1, Math.ceil(q * triees.length) - 1)];
}

async function chercher(page: Page, texte: string): Promise<void> {
  await page.getByTestId('recherche-module1').fill(texte);
}

/** Milliseconds from `debut` until the list shows that exact name. */
async function apparition(page: Page, nom: string, debut: number): Promise<number> {
  await page
    .getByTestId('liste-module1')
    .getByText(nom, { exact: true })
    .first()
    .waitFor({ timeout: DELAI_APPARITION_MS });
  return Date.now() - debut;
}

if (!dansEspaceReseau()) {
  it('remontée d’une saisie de téléphone (espace réseau isolé)', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename, 'vitest.bench.config.ts');
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  it('remontée d’une saisie de téléphone, 5 000 fiches', async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    const hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    const navigateur = await lancerChromium();
    try {
      const fiches = Array.from({ length: NOMBRE_FICHES }, (_, i) => joueur(i));
      const { page: bureau, jetons } = await preparerClubPartage(
        navigateur,
        hote.url,
        MEMBRES,
        fiches,
      );
      await ouvrirModule(bureau, 'module1');
      const [ecrivain, lecteur] = [
        await ouvrirTelephone(navigateur, jetons[0]),
        await ouvrirTelephone(navigateur, jetons[1]),
      ];
      const versBureau: number[] = [];
      const versTelephone: number[] = [];
      for (let k = 0; k < ENVOIS; k++) {
        const ancien = `Joueur ${PREMIERE_FICHE + k}`;
        const nouveau = `Remontée ${k}`;
        await chercher(bureau, nouveau);
        await chercher(lecteur, nouveau);
        await chercher(ecrivain, ancien);
        await ouvrirEditionTelephone(ecrivain, ancien);
        await ecrivain.getByTestId('champ-nom_surnom').fill(nouveau);
        // Saves fall anywhere in the second phone's polling period, not in
        // step with it.
        await new Promise((r) => setTimeout(r, Math.random() * PERIODE_COLLABORATEUR_MS));
        const debut = Date.now();
        await ecrivain.getByTestId('bouton-enregistrer').click();
        const [b, t] = await Promise.all([
          apparition(bureau, nouveau, debut),
          apparition(lecteur, nouveau, debut),
        ]);
        versBureau.push(b);
        versTelephone.push(t);
        await ecrivain.getByTestId('bouton-enregistrer').waitFor({ state: 'detached' });
      }
      const ligne = (nom: string, v: number[]) =>
        `  ${nom} : médiane ${quantile(v, 0.5)} ms (cible ≤ ${CIBLE_MEDIANE_MS}), p95 ${quantile(v, 0.95)} ms (cible ≤ ${CIBLE_P95_MS}), sur ${v.length}`;
      console.log(
        [
          `saisie d'un téléphone jusqu'à l'affichage ailleurs (hôte réel, ${NOMBRE_FICHES} fiches) :`,
          ligne("liste de l'appareil maître", versBureau),
          ligne("liste d'un second téléphone", versTelephone),
        ].join('\n'),
      );
    } finally {
      await navigateur.close();
      await hote.arreter();
    }
  });
}
