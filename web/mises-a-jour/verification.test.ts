import { describe, expect, it, vi } from 'vitest';
import { MESSAGES_MANIFESTE } from './manifeste';
import { CLE_ESSAI, HOTE_ESSAI, manifesteSigne } from './manifeste-essai';
import { CLE_DERNIERE_VERIFICATION_MAJ } from './rappel';
import type { StockageCles } from './stockage';
import {
  adressesManifeste,
  DELAI_VERIFICATION_TOTAL_MS,
  MESSAGE_HORS_CONNEXION,
  verifierMiseAJour,
  type DependancesVerification,
  type ReponseManifesteHote,
} from './verification';

const MAJ = {
  serveur: `https://${HOTE_ESSAI}`,
  cheminsManifeste: [
    '/wp-json/kalvor/v2/update/manifest',
    '/index.php?rest_route=/kalvor/v2/update/manifest',
  ],
  hotesAutorises: [HOTE_ESSAI],
  clesPubliques: [CLE_ESSAI],
};
const MAINTENANT = 1_800_000_000_000;

function stockage(): StockageCles & { m: Map<string, string> } {
  const m = new Map<string, string>();
  return {
    m,
    getItem: (c) => m.get(c) ?? null,
    setItem: (c, v) => void m.set(c, v),
    removeItem: (c) => void m.delete(c),
  };
}

function dependances(
  hote: (url: string) => ReponseManifesteHote | null | Promise<ReponseManifesteHote | null>,
  direct?: (url: string) => Response | Promise<Response>,
): DependancesVerification & { stockage: ReturnType<typeof stockage>; appels: string[] } {
  const appels: string[] = [];
  return {
    versionCourante: '2.1.0',
    slug: 'quorvane',
    plateforme: 'linux',
    maj: MAJ,
    stockage: stockage(),
    appels,
    maintenant: () => MAINTENANT,
    lireManifesteHote: async (url) => {
      appels.push(`hote ${url}`);
      return await hote(url);
    },
    fetch: (async (entree: string | URL | Request) => {
      appels.push(`direct ${String(entree)}`);
      if (!direct) throw new TypeError('Failed to fetch');
      return await direct(String(entree));
    }) as typeof fetch,
  };
}

const repondre = (corps: unknown, status = 200): ReponseManifesteHote => ({
  status,
  body: typeof corps === 'string' ? corps : JSON.stringify(corps),
  error: '',
});

describe('verifierMiseAJour', () => {
  it('construit les deux adresses avec app, current et platform', () => {
    expect(adressesManifeste(MAJ, 'quorvane', '2.1.0', 'linux')).toEqual([
      `https://${HOTE_ESSAI}/wp-json/kalvor/v2/update/manifest?app=quorvane&current=2.1.0&platform=linux`,
      `https://${HOTE_ESSAI}/index.php?rest_route=/kalvor/v2/update/manifest&app=quorvane&current=2.1.0&platform=linux`,
    ]);
  });

  it('à jour : message avec la version installée, heure de vérification gardée', async () => {
    const d = dependances(() => repondre({ ok: true, latest_version: '2.1.0' }));
    const r = await verifierMiseAJour(d);
    expect(r).toMatchObject({ ok: true, miseAJourDisponible: false });
    expect(r.message).toBe(
      'Votre application est à jour (version 2.1.0). Vos données restent 100 % hors ligne.',
    );
    expect(d.stockage.m.get(CLE_DERNIERE_VERIFICATION_MAJ)).toBe(String(MAINTENANT));
    expect(d.appels).toHaveLength(1);
  });

  it('nouvelle version signée : disponible, manifeste gardé', async () => {
    const m = manifesteSigne();
    const r = await verifierMiseAJour(dependances(() => repondre(m)));
    expect(r.ok && r.miseAJourDisponible).toBe(true);
    expect(r.manifeste?.latest_version).toBe('2.2.0');
    expect(r.message.startsWith('Nouvelle version 2.2.0 disponible et vérifiée.')).toBe(true);
  });

  it('nouvelle version non certifiée : refusée avec la raison', async () => {
    const m = manifesteSigne({ statut_certification: 'BROUILLON' });
    const r = await verifierMiseAJour(dependances(() => repondre(m)));
    expect(r).toMatchObject({ ok: false, message: MESSAGES_MANIFESTE.nonCertifiee });
  });

  it('premier point en panne : le second est utilisé ; sans hôte, la lecture directe', async () => {
    const d = dependances((url) =>
      url.includes('wp-json')
        ? repondre('panne', 500)
        : repondre({ ok: true, latest_version: '2.0.0' }),
    );
    expect((await verifierMiseAJour(d)).ok).toBe(true);
    expect(d.appels.map((a) => a.split(' ')[0])).toEqual(['hote', 'hote']);

    const sansHote = dependances(
      () => null,
      () => new Response(JSON.stringify({ ok: true, latest_version: '2.1.0' }), { status: 200 }),
    );
    expect((await verifierMiseAJour(sansHote)).ok).toBe(true);
    expect(sansHote.appels.map((a) => a.split(' ')[0])).toEqual(['hote', 'direct']);
  });

  it('les deux points en panne : message hors connexion, date inchangée', async () => {
    const d = dependances(() => ({ status: 0, body: '', error: 'curl: (7) refus' }));
    d.stockage.m.set(CLE_DERNIERE_VERIFICATION_MAJ, '42');
    const r = await verifierMiseAJour(d);
    expect(r).toEqual({ ok: false, miseAJourDisponible: false, message: MESSAGE_HORS_CONNEXION });
    expect(d.stockage.m.get(CLE_DERNIERE_VERIFICATION_MAJ)).toBe('42');
    expect(d.appels.map((a) => a.split(' ')[0])).toEqual(['hote', 'direct', 'hote', 'direct']);
  });

  it('la lecture directe abandonne après son délai', async () => {
    vi.useFakeTimers();
    try {
      const d = dependances(
        () => null,
        () => new Promise<Response>(() => undefined),
      );
      d.delaiTotalMs = 60_000;
      d.fetch = ((_u: string, init?: RequestInit) =>
        new Promise<Response>((_ok, ko) =>
          init?.signal?.addEventListener('abort', () =>
            ko(new DOMException('coupé', 'AbortError')),
          ),
        )) as typeof fetch;
      const attente = verifierMiseAJour(d);
      await vi.advanceTimersByTimeAsync(12000 * 2);
      expect((await attente).message).toBe(MESSAGE_HORS_CONNEXION);
    } finally {
      vi.useRealTimers();
    }
  });

  it('hors ligne sans réponse aucune : le message vient en 5 secondes, pas après chaque délai', async () => {
    vi.useFakeTimers();
    try {
      // A host whose curl hangs on a dropped network, and a page fetch that never ends.
      const d = dependances(
        () => new Promise<ReponseManifesteHote | null>(() => undefined),
        () => new Promise<Response>(() => undefined),
      );
      let fini = false;
      const attente = verifierMiseAJour(d).finally(() => (fini = true));
      await vi.advanceTimersByTimeAsync(DELAI_VERIFICATION_TOTAL_MS - 1);
      expect(fini).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await attente).toEqual({
        ok: false,
        miseAJourDisponible: false,
        message: MESSAGE_HORS_CONNEXION,
      });
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['pas du JSON', () => repondre('<html>erreur</html>'), MESSAGES_MANIFESTE.illisible],
    [
      '« abc »',
      () => repondre({ ok: true, latest_version: 'abc' }),
      MESSAGES_MANIFESTE.versionInvalide,
    ],
  ])('refuse un manifeste %s', async (_nom, hote, message) => {
    const r = await verifierMiseAJour(dependances(hote));
    expect(r).toMatchObject({ ok: false, miseAJourDisponible: false, message });
  });

  it('coupe une réponse directe de 50 Mo sans la garder entière', async () => {
    let envoyes = 0;
    const morceau = new Uint8Array(1 << 20).fill(32);
    const flux = (): ReadableStream<Uint8Array> => {
      let n = 0;
      return new ReadableStream<Uint8Array>({
        pull(c) {
          n += 1;
          envoyes += morceau.length;
          if (n > 50) c.close();
          else c.enqueue(morceau);
        },
      });
    };
    const d = dependances(
      () => null,
      () => new Response(flux(), { status: 200 }),
    );
    const r = await verifierMiseAJour(d);
    expect(r.message).toBe(MESSAGES_MANIFESTE.tropGrand);
    // Two endpoints, each cut after its first megabyte or so.
    expect(envoyes).toBeLessThan(10 * morceau.length);
    expect(d.stockage.m.has(CLE_DERNIERE_VERIFICATION_MAJ)).toBe(false);
  });
});
