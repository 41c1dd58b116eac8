import { beforeEach, describe, expect, it } from 'vitest';
import { catalogueModules } from '../../../core';
import { aideChamp, libelleCourt, placeholderChamp } from './libelles';
import {
  afficherNombre,
  cleBrouillon,
  ecrireBrouillon,
  lireBrouillon,
  lireSaisieNombre,
  validerFiche,
  valeursCalculees,
  valeursNouvelleFiche,
} from './saisie';

const [joueurs, matchs, seances, materiel, caisse] = catalogueModules;
const champ = (m: (typeof catalogueModules)[number], cle: string) =>
  m.champs.find((c) => c.cle === cle)!;
const AUJOURDHUI = () => '13/12/2026';

describe('saisie des nombres', () => {
  it.each<[string, number | '' | 'incomplet' | 'erreur']>([
    ['12,5', 'incomplet'],
    ['-3', -3],
    ['25 000', 25000],
    ['1\u00a0500\u202f000', 1500000],
    ['abc', 'erreur'],
    ['-', ''],
    ['', ''],
    ['7 kg', 'erreur'],
  ])('%j donne %j', (texte, attendu) => {
    const lecture = lireSaisieNombre(texte);
    if (lecture.etat === 'ok') expect(lecture.valeur).toBe(attendu);
    else expect(lecture.etat).toBe(attendu);
  });

  it.each([
    [25000, false, '25 000'],
    [25000, true, '25000'],
    [-1234567.8, false, '-1 234 567'],
    ['', false, ''],
  ])('affiche %j (focus %s) comme %j', (valeur, focus, attendu) => {
    expect(afficherNombre(valeur, focus)).toBe(attendu);
  });
});

describe('libellés', () => {
  it('abrège Quantité et ajoute la devise aux montants', () => {
    expect(libelleCourt(champ(materiel, 'quantite_bon_etat'), 'FCFA')).toBe('Qté dispo');
    expect(libelleCourt(champ(materiel, 'valeur_estimee'), 'FCFA')).toBe('Valeur du lot (FCFA)');
  });
  it.each([
    [seances, 'duree_minutes', 'Min', 'Ex. 1'],
    [materiel, 'valeur_estimee', 'Chiffres uniquement (espaces auto)', 'Ex. 25 000'],
    [caisse, 'reste_a_payer', 'Chiffres uniquement (espaces auto)', 'Ex. 25 000'],
    [joueurs, 'statut', 'Choisir une option', 'Saisir statut'],
    [joueurs, 'observations', 'Notes facultatives', 'Précisions ou notes (facultatif)'],
    [joueurs, 'nom_surnom', 'Renseigner : nom & surnom terrain', 'Saisir nom & surnom terrain'],
    [joueurs, 'telephone_joueur', 'Renseigner : tél. whatsapp', 'Ex. +242 06 123 45 67'],
  ])('%#: %s', (module, cle, aide, placeholder) => {
    expect(aideChamp(champ(module, cle))).toBe(aide);
    expect(placeholderChamp(champ(module, cle))).toBe(placeholder);
  });
});

describe('nouvelle fiche et validation', () => {
  beforeEach(() => window.localStorage.clear());

  it('ouvre un joueur avec les valeurs par défaut', () => {
    const v = valeursNouvelleFiche(joueurs, null, AUJOURDHUI);
    expect(v.poste_terrain).toBe('Gardien de but');
    expect(v.pied_fort).toBe('Droitier');
    expect(v.statut).toBe('Titulaire apte');
    expect(v.date_arrivee).toMatch(/^\d{2}\/\d{2}\/\d{4}$/);
    expect(String(v.code_joueur)).toMatch(/^JOU-\d{4}-\d{4}$/);
    expect(v.nom_surnom).toBe('');
  });

  it('reprend le brouillon et complète ses trous', () => {
    const cle = cleBrouillon('module1', false);
    ecrireBrouillon(cle, joueurs, { code_joueur: 'JOU-2026-0001', nom_surnom: 'Gaël', statut: '' });
    const v = valeursNouvelleFiche(joueurs, lireBrouillon(cle), AUJOURDHUI);
    expect(v.code_joueur).toBe('JOU-2026-0001');
    expect(v.nom_surnom).toBe('Gaël');
    expect(v.statut).toBe('Titulaire apte');
    expect(cleBrouillon('module3', true)).toBe('kalvor-draft-module3-form');
  });

  it('ignore un brouillon illisible', () => {
    window.localStorage.setItem('kalvor-draft-module1-op', '{pas du json');
    expect(lireBrouillon('kalvor-draft-module1-op')).toBeNull();
    window.localStorage.setItem('kalvor-draft-module1-op', '[1,2]');
    expect(lireBrouillon('kalvor-draft-module1-op')).toBeNull();
  });

  it('recalcule le reste à payer', () => {
    expect(
      valeursCalculees(caisse, { montant_attendu: 30000, montant_verse: 22000 }).reste_a_payer,
    ).toBe(8000);
  });

  it('donne un message par champ fautif', () => {
    const v = valeursNouvelleFiche(joueurs, null, AUJOURDHUI);
    const erreurs = validerFiche(joueurs, {
      ...v,
      nom_surnom: '   ',
      telephone_joueur: '+242 06 000 00 00',
      numero_maillot: 0,
      buts_saison: -3,
      date_arrivee: '31/02/2026',
    });
    expect(erreurs).toEqual({
      nom_surnom: 'Le champ « Nom & surnom terrain » est obligatoire.',
      buts_saison: 'Le champ « Buts inscrits » ne peut pas être négatif.',
      date_arrivee: "La date 31/02/2026 n'existe pas dans le calendrier.",
    });
  });

  it('ouvre un match à disputer, dont le score peut attendre la rencontre', () => {
    const v = valeursNouvelleFiche(matchs, null, AUJOURDHUI);
    expect(v.statut).toBe('À disputer');
    expect(
      validerFiche(matchs, { ...v, adversaire_nom: 'AS Mfoa', terrain_lieu: 'Stade Marchand' }),
    ).toEqual({});
    const joue = validerFiche(matchs, { ...v, statut: 'Victoire' });
    expect(joue.buts_pour).toBe('Le champ « Buts marqués » est obligatoire.');
    expect(joue.buts_contre).toBe('Le champ « Buts encaissés » est obligatoire.');
  });

  it('refuse un nombre resté en texte au lieu de le lire autrement', () => {
    const v = valeursNouvelleFiche(caisse, null, AUJOURDHUI);
    const erreurs = validerFiche(caisse, { ...v, montant_attendu: '7,5e4', montant_verse: '75' });
    expect(erreurs.montant_attendu).toMatch(/^Le champ « .+ » : Caractère « e » refusé/);
    expect(erreurs.montant_verse).toBeUndefined();
  });
});
