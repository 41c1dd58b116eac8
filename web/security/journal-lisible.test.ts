import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ajouterJournal, BaseKalvor, enregistrerFiche, supprimerFiches } from '../core';
import { verifierJournal } from './journal';
import {
  dateHeureLocales,
  lignesJournalLisibles,
  texteResultatVerification,
  zoneHoraire,
} from './journal-lisible';

let base: BaseKalvor;

beforeEach(() => {
  base = new BaseKalvor(`test-journal-lisible-${Math.random()}`);
});

afterEach(async () => {
  base.close();
  await base.delete();
});

/** The seal is written once the append's transaction has committed. */
const sceauPose = () =>
  expect.poll(async () => (await base.meta.get('sceau_journal')) !== undefined).toBe(true);

async function cinqEntrees(): Promise<void> {
  for (let i = 0; i < 5; i += 1) await ajouterJournal('chef', 'ESSAI', `c${i}`, `d${i}`, base);
  await sceauPose();
}

describe('vérification du journal', () => {
  it('says a deleted tail, an emptied journal and a rewritten end, which the chain alone misses', async () => {
    await cinqEntrees();
    expect(await verifierJournal(base)).toEqual({ intact: true, total: 5 });
    const entrees = await base.journal.orderBy('horodatage').toArray();
    const derniere = entrees[4];
    const { date, heure } = dateHeureLocales(derniere.horodatage);

    await base.journal.delete(derniere.id);
    const tronque = await verifierJournal(base);
    expect(tronque).toMatchObject({ intact: false, total: 4, fin: 'tronque' });
    expect(texteResultatVerification(tronque)).toBe(
      `Des entrées ont été supprimées à la fin du journal : l'entrée du ${date} à ${heure} n'y est plus (4 entrées restantes).`,
    );

    await base.journal.put({ ...derniere, details: 'réécrit', hash_courant: 'f'.repeat(64) });
    expect(await verifierJournal(base)).toMatchObject({ intact: false, anomalieIndex: 4 });

    await base.journal.clear();
    const vide = await verifierJournal(base);
    expect(texteResultatVerification(vide)).toBe(
      `Le journal a été vidé après coup : l'entrée du ${date} à ${heure} et toutes celles d'avant n'y sont plus.`,
    );
  });

  it('names the broken entry by its number and local time', async () => {
    await cinqEntrees();
    const troisieme = (await base.journal.orderBy('horodatage').toArray())[2];
    await base.journal.update(troisieme.id, { details: 'falsifié' });
    const r = await verifierJournal(base);
    const { date, heure } = dateHeureLocales(troisieme.horodatage);
    expect(texteResultatVerification(r)).toBe(
      `L'entrée n° 3 du ${date} à ${heure} a été modifiée ou supprimée après coup.`,
    );
  });
});

describe('lecture du journal', () => {
  it('shows local times, records by module and reference, and one spelling per account', async () => {
    expect(dateHeureLocales(new Date(2027, 0, 4, 17, 13, 5).toISOString())).toEqual({
      date: '04/01/2027',
      heure: '17:13',
      seconde: '17:13:05',
    });
    expect(zoneHoraire()).toMatch(/UTC[+-]\d{2}:\d{2}$/);
    await base.comptes.put({
      id: 'c1',
      identifiant: 'CoachAmara',
      nom_complet: 'Amara',
      role: 'proprietaire',
      sel_hex: '',
      pin_hash_hex: '',
      actif: true,
      cree_le: '',
    });
    await enregistrerFiche(
      'joueurs_quorvane',
      { code_joueur: 'JOU-2027-2436', nom_surnom: 'Gaël « Le Mur »', telephone_joueur: '+242' },
      'coachamara',
      false,
      base,
    );
    const parti = await enregistrerFiche(
      'joueurs_quorvane',
      { code_joueur: 'JOU-2027-0001', nom_surnom: 'Parti' },
      'CoachAmara',
      false,
      base,
    );
    await supprimerFiches('joueurs_quorvane', [String(parti.id)], 'coachamara', base);
    const entrees = await base.journal.orderBy('horodatage').toArray();
    const lignes = await lignesJournalLisibles(entrees, base);
    expect(lignes.map((l) => [l.utilisateur, l.cible])).toEqual([
      ['CoachAmara', 'Joueur JOU-2027-2436 — Gaël « Le Mur »'],
      ['CoachAmara', `Joueur — fiche supprimée (${String(parti.id).slice(0, 8)})`],
      ['CoachAmara', expect.any(String)],
    ]);
    expect(lignes[0].horodatage).toMatch(/^\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}:\d{2}$/);
  });
});
