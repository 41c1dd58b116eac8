// Twenty phones answering for the same match within one second, through the
// real host inside a network namespace made here: the time from the first
// answer sent to the last one stored by the owner's page, and to the home
// tile counting all twenty. Prints figures; asserts nothing on time.
import { randomUUID } from 'node:crypto';
import { resolve } from 'node:path';
import { expect, it } from 'vitest';
import { connecterLan } from '../e2e/connexion-lan';
import {
  deposerDansBase,
  deverrouillerSiBesoin,
  lireTable,
  NOM_BASE,
  ouvrirPageProprietaire,
} from '../e2e/fiches-outils';
import { demarrerHote, lancerChromium } from '../e2e/harness';
import { ADRESSE_LAN, dansEspaceReseau, relancerDansEspaceReseau } from '../e2e/reseau-equipe';

const URL_LAN = `http://${ADRESSE_LAN}:47820`;
const TELEPHONES = 20;
const SONDE_MS = 10;

async function poster(chemin: string, corps: unknown, jeton = '') {
  const r = await fetch(`${URL_LAN}${chemin}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
    body: JSON.stringify(corps),
  });
  return { statut: r.status, corps: (await r.json()) as Record<string, unknown> };
}

function dateDans(jours: number): string {
  const d = new Date();
  d.setDate(d.getDate() + jours);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
}

if (!dansEspaceReseau()) {
  it('disponibilités de 20 téléphones : dans un espace réseau isolé', async () => {
    const r = await relancerDansEspaceReseau(import.meta.filename, 'vitest.bench.config.ts');
    expect(r.code, r.sortie.slice(-4000)).toBe(0);
  }, 900000);
} else {
  it('mesure 20 réponses envoyées en moins d’une seconde jusqu’au bureau', async () => {
    const web = process.env.KALVOR_E2E_DOSSIER_WEB;
    const hote = await demarrerHote({ dossierWeb: web ? resolve(web) : undefined });
    const navigateur = await lancerChromium();
    try {
      const page = await ouvrirPageProprietaire(navigateur, hote.url, 1280);
      const empreintes: ((t: string) => string)[] = [];
      for (let i = 0; i < TELEPHONES; i++) {
        const { empreinte } = await deposerDansBase(page, [], {
          identifiant: `joueur${i}`,
          nom_complet: `Joueur ${i}`,
          role: i % 2 === 0 ? 'lecteur' : 'operateur',
          pin: '135790',
          motDePasse: 'secret-joueur',
        });
        empreintes.push(empreinte);
      }
      const matchId = randomUUID();
      const maintenant = new Date().toISOString();
      await page.evaluate(
        ([base, match]) =>
          new Promise<void>((ok, ko) => {
            const r = indexedDB.open(base);
            r.onsuccess = () => {
              const t = r.result.transaction('matchs_tournois_foot', 'readwrite');
              t.objectStore('matchs_tournois_foot').put(match);
              t.oncomplete = () => {
                r.result.close();
                ok();
              };
              t.onerror = () => ko(t.error);
            };
            r.onerror = () => ko(r.error);
          }),
        [
          NOM_BASE,
          {
            id: matchId,
            op_uuid: randomUUID(),
            version_enregistrement: 1,
            cree_le: maintenant,
            modifie_le: maintenant,
            est_exemple: false,
            est_formation: false,
            code_match: 'MAT-BANC',
            date_match: dateDans(2),
            adversaire_nom: 'Banc FC',
            statut: 'À disputer',
          },
        ] as const,
      );
      await page.reload();
      await deverrouillerSiBesoin(page);
      await page.getByTestId('nav-equipe').click();
      await page.getByTestId('btn-toggle-wifi').click();
      await page.getByTestId('badge-serveur-wifi').getByText(URL_LAN).waitFor({ timeout: 60000 });

      // Every phone signs in once the accounts have reached the server.
      const jetons: string[] = [];
      for (let i = 0; i < TELEPHONES; i++) {
        let jeton = '';
        for (let essai = 0; essai < 60 && !jeton; essai++) {
          const s = await connecterLan(
            async (c, b) => (await poster(c, b)).corps,
            `joueur${i}`,
            empreintes[i]('135790'),
            empreintes[i]('secret-joueur'),
            `Téléphone ${i}`,
          );
          jeton = typeof s.token === 'string' ? s.token : '';
          if (!jeton) await new Promise((ok) => setTimeout(ok, 500));
        }
        expect(jeton).not.toBe('');
        jetons.push(jeton);
      }
      await page.getByTestId('nav-accueil').click();
      await page.getByTestId('tuile-disponibilites').waitFor();

      // The twenty answers leave within one second, spread over it.
      const debut = performance.now();
      const envois = jetons.map(async (jeton, i) => {
        await new Promise((ok) => setTimeout(ok, (i * 1000) / TELEPHONES));
        const r = await poster(
          '/api/wifi/disponibilite',
          {
            op_uuid: randomUUID(),
            evenement_table: 'matchs_tournois_foot',
            evenement_id: matchId,
            reponse: ['present', 'absent', 'incertain'][i % 3],
            note: '',
          },
          jeton,
        );
        expect(r.statut).toBe(200);
      });
      await Promise.all(envois);
      const envoyees = performance.now() - debut;
      let stockees = 0;
      while (stockees < TELEPHONES) {
        stockees = (await lireTable(page, 'disponibilites')).length;
        if (stockees < TELEPHONES) await new Promise((ok) => setTimeout(ok, SONDE_MS));
      }
      const enBase = performance.now() - debut;
      const tuile = page.getByTestId(`dispo-${matchId}-comptes`);
      while ((await tuile.textContent()) !== '7 présents · 7 absents · 6 incertains') {
        await new Promise((ok) => setTimeout(ok, SONDE_MS));
      }
      const affichees = performance.now() - debut;
      console.log(
        `Disponibilités : ${TELEPHONES} téléphones envoyés en ${envoyees.toFixed(0)} ms ; ` +
          `dernière réponse dans la base du bureau à ${enBase.toFixed(0)} ms, ` +
          `tuile d'accueil complète à ${affichees.toFixed(0)} ms (période de partage 2000 ms).`,
      );
    } finally {
      await navigateur.close();
      await hote.arreter();
    }
  }, 600000);
}
