import { sha256 } from '@noble/hashes/sha2.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ACTION_INSTALLATION,
  ACTION_TELECHARGEMENT,
  installerMiseAJour,
  MESSAGE_COUPE,
  MESSAGE_ENDOMMAGE,
  nomPaquet,
  type DependancesInstallation,
  type ProgressionInstallation,
} from './installation';
import { MESSAGES_MANIFESTE } from './manifeste';
import { CLE_ESSAI, HOTE_ESSAI, manifesteSigne } from './manifeste-essai';

const PAQUET = new Uint8Array(300_000).map((_, i) => (i * 31) % 251);
const EMPREINTE = Array.from(sha256(PAQUET), (o) => o.toString(16).padStart(2, '0')).join('');

/** A byte stream is read into one buffer of the announced size and hashed by Web Crypto. */
let fluxDOctets = false;

function flux(octets: Uint8Array, couperApres?: number): ReadableStream<Uint8Array> {
  let position = 0;
  const source = {
    pull(c: ReadableStreamDefaultController<Uint8Array> | ReadableByteStreamController) {
      if (couperApres !== undefined && position >= couperApres) {
        c.error(new TypeError('network error'));
        return;
      }
      if (position >= octets.length) {
        c.close();
        // A byte stream's pending read ends only when told so, as a fetch body does.
        if ('byobRequest' in c) c.byobRequest?.respond(0);
        return;
      }
      c.enqueue(octets.slice(position, position + 65536));
      position += 65536;
    },
  };
  return fluxDOctets
    ? (new ReadableStream({ type: 'bytes', ...source }) as ReadableStream<Uint8Array>)
    : new ReadableStream<Uint8Array>(source);
}

function dependances(autres: Partial<DependancesInstallation> = {}) {
  const etapes: string[] = [];
  const progressions: ProgressionInstallation[] = [];
  const sauves: { nom: string; type: string; fichier: Blob }[] = [];
  const d: DependancesInstallation = {
    maj: { hotesAutorises: [HOTE_ESSAI], clesPubliques: [CLE_ESSAI] },
    plateforme: 'linux',
    sauvegardePreventive: () => {
      etapes.push('sauvegarde');
      return Promise.resolve({ ok: true, message: 'Sauvegarde préventive faite.' });
    },
    journaliser: (action, cible, details) => {
      etapes.push(`journal ${action} ${cible} ${details}`);
      return Promise.resolve();
    },
    telechargerHote: null,
    enregistrerFichier: (nom, type, fichier) => {
      etapes.push(`enregistrement ${nom}`);
      sauves.push({ nom, type, fichier });
      return Promise.resolve({ ok: true, message: 'ok', chemin: `/docs/${nom}` });
    },
    ...autres,
  };
  return {
    d,
    etapes,
    progressions,
    sauves,
    suivre: (p: ProgressionInstallation) => progressions.push(p),
  };
}

const manifeste = (autres = {}) =>
  manifesteSigne({ size_bytes: PAQUET.length, ...autres }, EMPREINTE);

describe('installerMiseAJour, hôte de bureau', () => {
  it('vérifie, sauvegarde, puis l’hôte télécharge ; journal INSTALLATION_MAJ_VERIFIEE', async () => {
    const demandes: unknown[] = [];
    const e = dependances({
      telechargerHote: (demande) => {
        e.etapes.push('hote');
        demandes.push({ ...demande, onProgression: undefined });
        demande.onProgression?.({ pourcentage: 40, recuMio: 0.11, totalMio: 0.29 });
        return Promise.resolve({
          ok: true,
          lancee: true,
          chemin: '/maj/x.deb',
          message: 'Paquet vérifié.',
        });
      },
    });
    const r = await installerMiseAJour(manifeste({ filename: 'KALVOR-2.2.0.deb' }), e.suivre, e.d);
    expect(r).toMatchObject({ ok: true, message: 'Paquet vérifié.', chemin: '/maj/x.deb' });
    expect(e.etapes).toEqual([
      'sauvegarde',
      'hote',
      `journal ${ACTION_INSTALLATION} 2.2.0 ${EMPREINTE.slice(0, 16)}`,
    ]);
    expect(demandes).toEqual([
      {
        url: `https://${HOTE_ESSAI}/paquets/kalvor.deb`,
        nomFichier: 'KALVOR-2.2.0.deb',
        sha256Attendu: EMPREINTE,
        tailleOctets: PAQUET.length,
        onProgression: undefined,
      },
    ]);
    expect(e.progressions.map((p) => p.pourcentage)).toEqual([2, 5, 40]);
    expect(e.progressions[2].etape).toBe('Téléchargement en cours (40 %)…');
  });

  it('sauvegarde impossible ou manifeste altéré : rien n’est téléchargé', async () => {
    const e = dependances({
      sauvegardePreventive: () => Promise.resolve({ ok: false, message: 'Disque plein.' }),
      telechargerHote: () => {
        throw new Error('ne doit pas être appelé');
      },
    });
    expect(await installerMiseAJour(manifeste(), e.suivre, e.d)).toEqual({
      ok: false,
      message: 'Disque plein.',
    });
    const altere = { ...manifeste(), latest_version: '9.9.9' };
    expect(await installerMiseAJour(altere, e.suivre, e.d)).toEqual({
      ok: false,
      message: MESSAGES_MANIFESTE.signatureRefusee,
    });
    expect(e.etapes).toEqual([]);
  });

  it('un refus de l’hôte remonte sans entrée de journal', async () => {
    const e = dependances({
      telechargerHote: () =>
        Promise.resolve({ ok: false, lancee: false, message: 'Échec : Contrôle SHA-256 refusé.' }),
    });
    const r = await installerMiseAJour(manifeste(), e.suivre, e.d);
    expect(r).toEqual({ ok: false, message: 'Échec : Contrôle SHA-256 refusé.' });
    expect(e.etapes).toEqual(['sauvegarde']);
  });

  it('nomme le paquet d’après le manifeste, sinon d’après sa plateforme', () => {
    expect(nomPaquet(manifeste({ filename: 'a.deb' }))).toBe('a.deb');
    expect(nomPaquet(manifeste())).toBe('KALVOR_quorvane_v2.2.0.deb');
    expect(nomPaquet(manifeste({ platform: 'windows' }))).toBe('KALVOR_quorvane_v2.2.0.exe');
    expect(nomPaquet(manifeste({ platform: 'android' }))).toBe('KALVOR_quorvane_v2.2.0.apk');
  });
});

/** A Blob's bytes through FileReader, which every engine here (jsdom included) has. */
function octetsDe(fichier: Blob): Promise<Uint8Array> {
  return new Promise((ok, ko) => {
    const lecteur = new FileReader();
    lecteur.onload = () => ok(new Uint8Array(lecteur.result as ArrayBuffer));
    lecteur.onerror = () => ko(lecteur.error);
    lecteur.readAsArrayBuffer(fichier);
  });
}

// An engine without WebAssembly hashes in JavaScript; a byte stream of the
// announced size is hashed by Web Crypto at its end: all must accept and refuse alike.
describe.each([
  ['SHA-256 WebAssembly', false, false],
  ['SHA-256 JavaScript', true, false],
  ['un seul tampon, SHA-256 Web Crypto', false, true],
])('installerMiseAJour, navigateur seul (%s)', (_cas, sansWebAssembly, octets) => {
  beforeEach(() => {
    if (sansWebAssembly) vi.stubGlobal('WebAssembly', undefined);
    fluxDOctets = octets;
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });
  const avecServeur = (reponse: () => Response) =>
    dependances({ fetch: (() => Promise.resolve(reponse())) as typeof fetch });

  it('flux complet et conforme : enregistré, journal TELECHARGEMENT_MAJ_VERIFIEE', async () => {
    const e = avecServeur(() => new Response(flux(PAQUET), { status: 200 }));
    const r = await installerMiseAJour(manifeste(), e.suivre, e.d);
    expect(r.ok).toBe(true);
    expect(r.message).toBe(
      "Fichier de mise à jour v2.2.0 vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.",
    );
    expect(e.sauves).toHaveLength(1);
    expect(e.sauves[0].fichier.type).toBe('application/octet-stream');
    expect(Buffer.from(await octetsDe(e.sauves[0].fichier)).equals(Buffer.from(PAQUET))).toBe(true);
    expect(e.sauves[0].type).toBe('application/octet-stream');
    expect(e.etapes.at(-1)).toBe(
      `journal ${ACTION_TELECHARGEMENT} 2.2.0 ${EMPREINTE.slice(0, 16)}`,
    );
    const pourcentages = e.progressions.map((p) => p.pourcentage);
    expect(pourcentages.slice(-2)).toEqual([98, 100]);
    expect(Math.max(...pourcentages.slice(1, -2))).toBeLessThanOrEqual(96);
    expect(e.progressions[1].etape).toBe('Téléchargement : 0.06 Mo / 0.29 Mo');
  });

  it.each([
    [
      'fichier endommagé',
      () => new Response(flux(PAQUET.map((o, i) => (i === 5 ? o ^ 1 : o))), { status: 200 }),
      MESSAGE_ENDOMMAGE,
    ],
    [
      'fichier tronqué',
      () => new Response(flux(PAQUET.slice(0, 1000)), { status: 200 }),
      MESSAGE_ENDOMMAGE,
    ],
    ['coupure en cours', () => new Response(flux(PAQUET, 131072), { status: 200 }), MESSAGE_COUPE],
    [
      'statut 404',
      () => new Response('absent', { status: 404 }),
      'Le téléchargement a été interrompu (code 404). Appuyez sur Réessayer.',
    ],
  ])('%s : refusé, rien d’enregistré ni journalisé', async (_nom, reponse, message) => {
    const e = avecServeur(reponse);
    expect(await installerMiseAJour(manifeste(), e.suivre, e.d)).toEqual({ ok: false, message });
    expect(e.sauves).toEqual([]);
    expect(e.etapes).toEqual(['sauvegarde']);
  });
});
