import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  ajouterJournal,
  BaseKalvor,
  ecrireStructure,
  enregistrerCompte,
  enregistrerFiche,
  lireComptes,
  lireJournal,
  lireStructureStockee,
  lireFiches,
  lireToutesFiches,
  verifierChaine,
  type Compte,
} from '../core';
import {
  construireCopieClub,
  FORMAT_COPIE_CLUB,
  lireCopie,
  MESSAGE_COPIE_ILLISIBLE,
  MESSAGE_COPIE_RECENTE,
  questionRestauration,
  restaurerCopie,
} from './index';

const JOUEURS = 'joueurs_quorvane';
const COMPTE: Compte = {
  id: 'compte-1',
  identifiant: 'capitaine',
  nom_complet: 'Capitaine',
  role: 'proprietaire',
  sel_hex: 'ab'.repeat(16),
  pin_hash_hex: 'cd'.repeat(32),
  actif: true,
  cree_le: '2027-01-01T00:00:00.000Z',
};

let numero = 0;
function nouvelleBase(): BaseKalvor {
  return new BaseKalvor(`copie-club-essai-${++numero}`);
}

async function clubEssai(base: BaseKalvor): Promise<void> {
  await enregistrerCompte(COMPTE, base);
  await ajouterJournal('capitaine', 'INITIALISATION', 'appareil_maitre', 'AS Copie', base);
  await ecrireStructure({ nomOrganisme: 'AS Copie', devise: 'FCFA' }, base);
  await enregistrerFiche(JOUEURS, { nom_surnom: 'Gaël', buts_saison: 3 }, 'capitaine', false, base);
}

let source: BaseKalvor;
beforeEach(async () => {
  source = nouvelleBase();
  await clubEssai(source);
});

describe('copie du club gardée par l’hôte', () => {
  it('n’est jamais faite d’une base sans compte', async () => {
    expect(await construireCopieClub(nouvelleBase())).toBeNull();
  });

  it('ramène fiches, identité, comptes et journal dans une base vide, chaîne intacte', async () => {
    await source.disponibilites.put({
      id: 'matchs_tournois_foot:m1:compte-2',
      evenement_table: 'matchs_tournois_foot',
      evenement_id: 'm1',
      compte_id: 'compte-2',
      identifiant: 'kadi',
      nom_compte: 'Kadi',
      reponse: 'incertain',
      note: 'Blessé ?',
      repondu_le: '2027-01-04T10:00:00.000Z',
      op_uuid: 'op-r',
      version_enregistrement: 2,
    });
    const texte = await construireCopieClub(source, new Date('2027-01-04T16:42:00.000Z'));
    // The host reads the format and the club from the head of the text.
    expect(texte!.startsWith(`{"format":${FORMAT_COPIE_CLUB},"club_id":"`)).toBe(true);
    const lue = lireCopie(texte!);
    if (!lue.ok) throw new Error(lue.message);
    expect(lue.nom).toBe('AS Copie');

    const cible = nouvelleBase();
    const r = await restaurerCopie(lue, 'proprietaire', cible);
    expect(r).toEqual({
      ok: true,
      message:
        'Club « AS Copie » restauré : 1 fiche(s), 1 compte(s), 2 entrée(s) du journal. Saisissez votre code PIN pour continuer.',
    });
    expect(await lireToutesFiches({}, cible)).toEqual(await lireToutesFiches({}, source));
    expect(await lireComptes(cible)).toEqual([COMPTE]);
    // Teammates' answers come back with the club.
    expect(await cible.disponibilites.toArray()).toEqual(await source.disponibilites.toArray());
    expect(await lireStructureStockee(cible)).toEqual(await lireStructureStockee(source));
    const journal = await lireJournal(cible);
    expect(journal.slice(0, -1)).toEqual(await lireJournal(source));
    expect(journal.at(-1)?.action).toBe('RESTAURATION_COPIE_HOTE');
    expect(verifierChaine(journal).intact).toBe(true);
  });

  it('ne remplace rien dans une base qui contient déjà un club', async () => {
    const lue = lireCopie((await construireCopieClub(source))!);
    if (!lue.ok) throw new Error(lue.message);
    const occupee = nouvelleBase();
    await enregistrerCompte({ ...COMPTE, id: 'autre', identifiant: 'autre' }, occupee);
    const r = await restaurerCopie(lue, 'proprietaire', occupee);
    expect(r.ok).toBe(false);
    expect(await lireFiches(JOUEURS, {}, occupee)).toEqual([]);
    expect(await lireJournal(occupee)).toEqual([]);
  });

  it.each([
    ['un texte coupé', '{"format":1,"club_id":"a","sauvegarde":{', MESSAGE_COPIE_ILLISIBLE],
    ['un format absent', '{"club_id":"a"}', MESSAGE_COPIE_ILLISIBLE],
    ['des membres manquants', '{"format":1,"club_id":"a"}', MESSAGE_COPIE_ILLISIBLE],
    [
      'un format plus récent',
      `{"format":${FORMAT_COPIE_CLUB + 1},"club_id":"a","sauvegarde":{},"comptes":[],"journal":[]}`,
      MESSAGE_COPIE_RECENTE,
    ],
  ])('refuse %s avec un message en français', (_cas, texte, message) => {
    expect(lireCopie(texte)).toEqual({ ok: false, message });
  });

  it('pose la question avec le nom du club et la date', () => {
    const iso = new Date(2027, 0, 4, 17, 42).toISOString();
    expect(questionRestauration('AS Copie', iso)).toBe(
      "Un exemplaire du club « AS Copie » enregistré le 04/01/2027 à 17 h 42 est conservé par l'application. Le restaurer ?",
    );
  });
});
