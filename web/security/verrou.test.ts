import { describe, expect, it } from 'vitest';
import {
  DELAI_INACTIVITE_PRINCIPAL_MS,
  PERIODE_SURVEILLANCE_MS,
  surveillanceInactivite,
  type CauseVerrou,
} from './verrou';

function banc() {
  let maintenant = 0;
  let tic: (() => void) | null = null;
  const ecouteurs = new Map<string, Set<() => void>>();
  const cible = {
    addEventListener: (t: string, f: () => void) =>
      void (ecouteurs.get(t) ?? ecouteurs.set(t, new Set()).get(t)!).add(f),
    removeEventListener: (t: string, f: () => void) => void ecouteurs.get(t)?.delete(f),
  };
  const doc = { ...cible, visibilityState: 'visible' };
  const causes: CauseVerrou[] = [];
  const arreter = surveillanceInactivite({
    limiteMs: DELAI_INACTIVITE_PRINCIPAL_MS,
    surExpiration: (c) => causes.push(c),
    horloge: {
      maintenant: () => maintenant,
      programmer: (f) => {
        tic = f;
        return () => (tic = null);
      },
    },
    fenetre: cible,
    document: doc,
  });
  return {
    causes,
    arreter,
    avancer(ms: number) {
      for (let fait = 0; fait < ms; fait += PERIODE_SURVEILLANCE_MS) {
        maintenant += PERIODE_SURVEILLANCE_MS;
        tic?.();
      }
    },
    emettre: (t: string) => ecouteurs.get(t)?.forEach((f) => f()),
    masquer(cache: boolean) {
      doc.visibilityState = cache ? 'hidden' : 'visible';
      ecouteurs.get('visibilitychange')?.forEach((f) => f());
    },
    enPause(ms: number) {
      maintenant += ms;
    },
    nbEcouteurs: () => [...ecouteurs.values()].reduce((n, s) => n + s.size, 0),
    actif: () => tic !== null,
  };
}

describe('surveillance d’inactivité', () => {
  it('locks within one period after 15 minutes without activity, and activity postpones it', () => {
    const b = banc();
    b.avancer(10 * 60 * 1000);
    b.emettre('pointerdown');
    b.avancer(10 * 60 * 1000);
    expect(b.causes).toEqual([]);
    b.avancer(5 * 60 * 1000);
    expect(b.causes).toEqual(['inactivite']);
    expect(b.actif()).toBe(false);
    expect(b.nbEcouteurs()).toBe(0);
  });

  it('locks on return after 16 minutes hidden while the timer was asleep', () => {
    const b = banc();
    b.masquer(true);
    b.enPause(16 * 60 * 1000);
    b.masquer(false);
    expect(b.causes).toEqual(['arriere-plan']);
  });

  it('forgets a short absence', () => {
    const b = banc();
    b.masquer(true);
    b.enPause(60 * 1000);
    b.masquer(false);
    b.emettre('keydown');
    b.masquer(true);
    b.enPause(60 * 1000);
    b.masquer(false);
    expect(b.causes).toEqual([]);
    b.arreter();
    expect(b.nbEcouteurs()).toBe(0);
  });
});
