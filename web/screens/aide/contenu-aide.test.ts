import { describe, expect, it } from 'vitest';
import { catalogueModules, moduleParId } from '../../core';
import { cartesPriseEnMain, champsAides, sujetModule, sujetsAide, titreAide } from './contenu-aide';
import type { ModuleAide } from './contenu-aide';

describe('help topics', () => {
  it('offers "Prise en main" then one topic per module, in catalogue order', () => {
    expect(titreAide()).toBe('Aide interactive hors ligne — KALVOR Quorvane');
    expect(sujetsAide(catalogueModules)).toEqual([
      { id: 'prise-en-main', libelle: 'Prise en main' },
      { id: 'module1', libelle: 'Joueurs', icone: 'equipe' },
      { id: 'module2', libelle: 'Matchs', icone: 'calendrier' },
      { id: 'module3', libelle: 'Entraînements', icone: 'formation' },
      { id: 'module4', libelle: 'Équipements', icone: 'inventaire' },
      { id: 'module5', libelle: 'Caisse Club', icone: 'banque' },
    ]);
  });

  it('shows three getting-started cards, the updates button only on the principal device', () => {
    const principal = cartesPriseEnMain(false);
    expect(principal.map((c) => c.titre)).toEqual([
      'Travail 100 % hors ligne et données locales',
      'Mises à jour ponctuelles et journal des nouveautés',
      'Sauvegardes chiffrées et sécurité',
    ]);
    expect(principal[1].bouton).toEqual({
      libelle: 'Ouvrir Mises à jour & Nouveautés',
      ecran: 'mises_a_jour',
    });
    expect(principal[1].paragraphe.filter((s) => s.gras).map((s) => s.texte)).toEqual([
      'Mises à jour & Nouveautés',
      'Vérifier les mises à jour',
    ]);
    expect(cartesPriseEnMain(true).some((c) => c.bouton)).toBe(false);
  });

  it("walks through each module's four steps with its required fields", () => {
    for (const module of catalogueModules) {
      const sujet = sujetModule(module);
      const requis = module.champs.filter((c) => c.obligatoire).map((c) => c.libelle);
      expect(sujet.etapes).toHaveLength(4);
      expect(sujet.etapes[1]).toBe(`Renseignez les champs obligatoires : ${requis.join(', ')}.`);
      expect(sujet.boutonOuvrir).toBe(`Ouvrir ${module.nom}`);
    }
    expect(sujetModule(catalogueModules[4])).toMatchObject({
      titre: 'Module : Cotisations, Parrains & Caisse',
      ligneObjet:
        "Objet géré : Opération de caisse · Document associé : État transparent de la caisse d'équipe et dons parrains A4.",
    });
    // Module 5's computed and free-text fields are optional and stay out of the step.
    expect(sujetModule(catalogueModules[4]).etapes[1]).not.toContain('Reste à réunir');
  });

  it('names the first four fields, and "Document A4", for a module with nothing required', () => {
    const m = moduleParId('module3') as ModuleAide;
    const libre = {
      ...m,
      champs: m.champs.map((c) => ({ ...c, obligatoire: false })),
      documents: [],
    };
    expect(champsAides(libre)).toEqual([
      'N° séance',
      'Date entraînement',
      'Coach / Capitaine',
      'Programme du jour',
    ]);
    expect(sujetModule(libre).ligneObjet).toBe(
      "Objet géré : Séance d'entraînement · Document associé : Document A4.",
    );
  });
});
