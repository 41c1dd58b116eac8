import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { BaseKalvor, catalogueModules, enregistrerFiche, moduleParId } from '../core';
import { carteModule, ligneProgression } from './ecran-formation';
import {
  EvaluationsFormation,
  lireEtatFormation,
  stockageFormation,
  type StockageFormation,
} from './evaluations';
import { diplomeAcquis, referenceCertificat, type LigneFormation } from './progression';
import { questionsModule, type ModuleFormation } from './questions';

const module1 = moduleParId('module1') as ModuleFormation;
const module2 = moduleParId('module2') as ModuleFormation;
let base: BaseKalvor;
let ecritures: number;
let stockage: StockageFormation;

function reponses(module: ModuleFormation, justes: number): Record<string, number> {
  return Object.fromEntries(
    questionsModule(module).map((q, i) => [
      q.id,
      i < justes ? q.bonneIndex : (q.bonneIndex + 1) % 3,
    ]),
  );
}

/** A clock the test moves by hand. */
function horloge(debut: string): { maintenant: () => Date; avancer: (iso: string) => void } {
  let courant = new Date(debut);
  return { maintenant: () => courant, avancer: (iso) => (courant = new Date(iso)) };
}

beforeEach(async () => {
  base = new BaseKalvor(`kalvor-formation-${Math.random()}`);
  await base.open();
  ecritures = 0;
  const reel = stockageFormation(base);
  stockage = {
    lire: reel.lire,
    ecrire: async (ligne) => {
      ecritures++;
      await reel.ecrire(ligne);
    },
  };
});

afterEach(async () => {
  await base.delete();
});

describe('submitting an evaluation', () => {
  it('keeps the best mark, the first pass date and the first reference', async () => {
    const h = horloge('2026-12-01T09:00:01.184');
    const service = new EvaluationsFormation(stockage, h.maintenant);
    const premiere = await service.soumettre('Awa Mabiala', module1, reponses(module1, 5));
    expect(premiere).toMatchObject({ ok: true, note: 20, bonnes: 5 });
    expect(premiere.message).toContain('Évaluation réussie');
    h.avancer('2026-12-03T10:00:00.777');
    const seconde = await service.soumettre('Awa Mabiala', module1, reponses(module1, 2));
    expect(seconde).toMatchObject({ ok: true, note: 8, bonnes: 2 });
    expect(seconde.message).toBe(
      'Note obtenue : 8/20 (2/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.',
    );
    const etat = await lireEtatFormation('Awa Mabiala', base);
    const ligne = etat.progression.get('module1');
    expect(ligne).toEqual({
      id: 'Awa Mabiala::module1',
      apprenant_id: 'Awa Mabiala',
      module_id: 'module1',
      etat: 'reussi',
      note: 20,
      date_reussite: '01/12/2026',
      date_delivrance: '01/12/2026',
      reference: `CERT-QVN-MODULE1-${String(new Date('2026-12-01T09:00:01.184').getTime()).slice(-4)}`,
    });
    expect(carteModule(module1, ligne, 0).badge).toEqual({ libelle: 'Réussi', ton: 'succes' });
  });

  it('stores a failed first try without dates, then dates the later pass', async () => {
    const h = horloge('2026-12-01T09:00:00.000');
    const service = new EvaluationsFormation(stockage, h.maintenant);
    await service.soumettre('Awa', module2, reponses(module2, 3));
    let ligne = (await lireEtatFormation('Awa', base)).progression.get('module2');
    expect(ligne).toMatchObject({ note: 12, etat: 'en_cours' });
    expect(ligne).not.toHaveProperty('date_reussite');
    expect(carteModule(module2, ligne, 3)).toMatchObject({
      badge: { libelle: 'À reprendre', ton: 'alerte' },
      ligne:
        "Exercice guidé sur « Match de football » · Fiches d'entraînement créées : 3 · Note : 12/20",
      reussi: false,
    });
    h.avancer('2026-12-05T09:00:00.000');
    await service.soumettre('Awa', module2, reponses(module2, 4));
    ligne = (await lireEtatFormation('Awa', base)).progression.get('module2');
    expect(ligne).toMatchObject({ note: 16, etat: 'reussi', date_reussite: '05/12/2026' });
  });

  it('stores nothing for four answers', async () => {
    const service = new EvaluationsFormation(stockage);
    const { q5: _oubliee, ...quatre } = reponses(module1, 5);
    expect(await service.soumettre('Awa', module1, quatre)).toEqual({
      ok: false,
      message: "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.",
    });
    expect(ecritures).toBe(0);
    expect(await base.formation.count()).toBe(0);
  });

  it('keeps two learners apart', async () => {
    const service = new EvaluationsFormation(stockage);
    await service.soumettre('Awa', module1, reponses(module1, 5));
    await service.soumettre('Bienvenu', module1, reponses(module1, 1));
    expect((await lireEtatFormation('Awa', base)).progression.get('module1')?.note).toBe(20);
    expect((await lireEtatFormation('Bienvenu', base)).progression.get('module1')?.note).toBe(4);
    expect(await base.formation.count()).toBe(2);
  });

  it('stores the same evaluation sent twice quickly once, and a different one after it', async () => {
    const service = new EvaluationsFormation(stockage);
    const a = service.soumettre('Awa', module1, reponses(module1, 4));
    const b = service.soumettre('Awa', module1, reponses(module1, 4));
    const c = service.soumettre('Awa', module1, reponses(module1, 5));
    expect(await a).toBe(await b);
    expect((await c).note).toBe(20);
    expect(ecritures).toBe(2);
    expect((await lireEtatFormation('Awa', base)).progression.get('module1')?.note).toBe(20);
  });

  it('reports a storage failure as a message', async () => {
    const service = new EvaluationsFormation({
      lire: async () => [],
      ecrire: async () => {
        throw new Error('disque plein');
      },
    });
    expect(await service.soumettre('Awa', module1, reponses(module1, 5))).toEqual({
      ok: false,
      message: "Enregistrement de l'évaluation impossible : disque plein.",
    });
  });
});

describe('reading the training screen', () => {
  it('ignores rows with a bad mark, no module or another learner, and counts training records', async () => {
    const bonne = (moduleId: string, note: number): LigneFormation => ({
      id: `Awa::${moduleId}`,
      apprenant_id: 'Awa',
      module_id: moduleId,
      etat: 'reussi',
      note,
      reference: referenceCertificat(moduleId, 1),
    });
    await base.formation.bulkPut([
      bonne('module1', 16),
      { ...bonne('module2', 24), id: 'x1' },
      { ...bonne('module3', -4), id: 'x2' },
      { ...bonne('module4', Number.NaN), id: 'x3' },
      { id: 'x4', apprenant_id: 'Awa', etat: 'reussi', note: 20 } as never,
      { ...bonne('module5', 20), id: 'x5', apprenant_id: 'Autre' },
      // A stored "reussi" state is not believed over its mark.
      { ...bonne('module5', 8), id: 'x6' },
    ]);
    await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Essai' }, 'Awa', true, base);
    await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Vrai' }, 'Awa', false, base);
    const etat = await lireEtatFormation('Awa', base);
    expect([...etat.progression.keys()].sort()).toEqual(['module1', 'module5']);
    expect(etat.progression.get('module5')).toMatchObject({ note: 8, etat: 'en_cours' });
    expect(etat.fichesFormation).toEqual({
      module1: 1,
      module2: 0,
      module3: 0,
      module4: 0,
      module5: 0,
    });
    expect(ligneProgression('Awa', etat.progression, catalogueModules)).toEqual({
      avant: 'Apprenant : ',
      apprenant: 'Awa',
      apres: ' · Progression : 1 module(s) réussi(s) sur 5 (seuil de réussite : 14/20).',
    });
    expect(carteModule(module2, undefined, 0)).toMatchObject({
      badge: { libelle: 'À commencer', ton: 'neutre' },
      ligne:
        "Exercice guidé sur « Match de football » · Fiches d'entraînement créées : 0 · Note : À évaluer",
    });
  });

  it('opens the diploma only when all five modules reach 14', async () => {
    const service = new EvaluationsFormation(stockage);
    for (const m of catalogueModules.slice(0, 4)) await service.soumettre('Awa', m, reponses(m, 4));
    const module5 = catalogueModules[4];
    await service.soumettre('Awa', module5, reponses(module5, 3));
    let etat = await lireEtatFormation('Awa', base);
    expect(diplomeAcquis(etat.progression, catalogueModules)).toBe(false);
    await service.soumettre('Awa', module5, reponses(module5, 4));
    etat = await lireEtatFormation('Awa', base);
    expect(diplomeAcquis(etat.progression, catalogueModules)).toBe(true);
  });
});

describe('reference', () => {
  it('ends with the last four digits of the time in milliseconds', () => {
    expect(referenceCertificat('module1', 1796161421184)).toBe('CERT-QVN-MODULE1-1184');
    expect(referenceCertificat('module3', 7)).toBe('CERT-QVN-MODULE3-0007');
  });
});

describe('a store that cannot be read', () => {
  it('leaves the progression empty and the counts at zero', async () => {
    const fermee = new BaseKalvor(`kalvor-formation-fermee-${Math.random()}`);
    await fermee.open();
    await new EvaluationsFormation(stockageFormation(fermee)).soumettre(
      'Awa',
      module1,
      reponses(module1, 5),
    );
    await enregistrerFiche('joueurs_quorvane', { nom_surnom: 'Essai' }, 'Awa', true, fermee);
    expect((await lireEtatFormation('Awa', fermee)).progression.size).toBe(1);
    fermee.close();
    const etat = await lireEtatFormation('Awa', fermee);
    expect(etat.progression.size).toBe(0);
    expect(Object.values(etat.fichesFormation)).toEqual([0, 0, 0, 0, 0]);
    await fermee.delete();
  });
});
