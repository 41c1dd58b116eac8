import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { baseEssai as db } from '../../core/base-essai.fixture';
import { avisAvariesServeur, badgeServeurPartage } from './badge-serveur';
import {
  CONTEXTE_ESSAI,
  installerHoteFactice,
  retirerHoteFactice,
  type EtatHoteFactice,
} from './hote-factice.test-utils';
import { PartagePrincipal, PERIODE_SYNCHRO_MS } from './principal';

describe('badgeServeurPartage and avisAvariesServeur', () => {
  it('reads the state the host reported', () => {
    expect(badgeServeurPartage({ actif: true, url_base: 'http://10.77.0.1:47820' })).toEqual({
      actif: true,
      texte: 'Actif · http://10.77.0.1:47820',
    });
    for (const etat of [null, { actif: false, url_base: 'http://x' }, { actif: 'oui' }]) {
      expect(badgeServeurPartage(etat).texte).toBe('Serveur Wi-Fi arrêté');
    }
    expect(
      avisAvariesServeur({
        avaries: [{ message: 'Le journal du partage Wi-Fi était endommagé.' }, { autre: 1 }, null],
      }),
    ).toEqual(['Le journal du partage Wi-Fi était endommagé.']);
    expect(avisAvariesServeur({ avaries: 'non' })).toEqual([]);
    expect(avisAvariesServeur(null)).toEqual([]);
  });
});

describe('the badge follows the real server', () => {
  let hote: EtatHoteFactice;
  let partage: PartagePrincipal;

  beforeEach(async () => {
    await Promise.all(db.tables.map((t) => t.clear()));
    hote = installerHoteFactice();
    partage = new PartagePrincipal(CONTEXTE_ESSAI);
  });

  afterEach(() => {
    partage.liberer();
    retirerHoteFactice();
    vi.useRealTimers();
  });

  const casPanne: [string, (h: EtatHoteFactice) => void][] = [
    [
      'a stop by another page',
      (h) => {
        h.actif = false;
      },
    ],
    [
      'a crash of the host',
      () => {
        (window as unknown as { __KALVOR_HOTE__: unknown }).__KALVOR_HOTE__ = {
          invoke: () => Promise.reject(new Error('Failed to fetch')),
        };
      },
    ],
  ];

  it.each(casPanne)('reads "Serveur Wi-Fi arrêté" within one period after %s', async (_, panne) => {
    // Only the periodic timers: the fake database runs its work on real ones.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    expect((await partage.demarrer()).ok).toBe(true);
    expect(badgeServeurPartage(partage.etat).texte).toBe('Actif · http://10.77.0.1:47820');
    const vus: boolean[] = [];
    partage.ecouter((e) => {
      if (e.type === 'etat') vus.push(e.etat.actif);
    });
    panne(hote);
    await vi.advanceTimersByTimeAsync(PERIODE_SYNCHRO_MS);
    await vi.waitFor(() =>
      expect(badgeServeurPartage(partage.etat).texte).toBe('Serveur Wi-Fi arrêté'),
    );
    expect(partage.actif).toBe(false);
    expect(vus).toContain(false);
  });
});
