import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { DEPLOIEMENT, lireDeploiement } from './index';

type Brut = {
  application: { identifiant: string; version: string };
  maj: { serveur: string; clesPubliques: string[]; cheminsManifeste: string[] };
  fabricant: { nom: string };
};

function lire(chemin: string): unknown {
  return JSON.parse(readFileSync(new URL(chemin, import.meta.url), 'utf8')) as unknown;
}

function octetsBase64Url(texte: string): number {
  return Buffer.from(texte, 'base64url').length;
}

describe('fichiers de déploiement', () => {
  it.each([
    ['livré', '../../deploiement.json'],
    ['programme de test', '../../tests/maj-essai/deploiement-essai.json'],
  ])('%s : valide, clés de 32 octets, pictogrammes du fabricant', (_nom, chemin) => {
    const d = lireDeploiement(lire(chemin));
    expect(d.maj.clesPubliques.length).toBeGreaterThan(0);
    for (const cle of d.maj.clesPubliques) {
      expect(cle).toMatch(/^[A-Za-z0-9_-]{43}$/);
      expect(octetsBase64Url(cle)).toBe(32);
    }
    expect(d.fabricant).toMatchObject({
      logo: 'medias/fabricant/logo.png',
      signature: 'medias/fabricant/signature.png',
      cachet: 'medias/fabricant/cachet.png',
    });
  });

  it('la page lit le déploiement livré ; la clé de test n’y figure pas', () => {
    const essai = lireDeploiement(lire('../../tests/maj-essai/deploiement-essai.json'));
    expect(DEPLOIEMENT.maj.serveur).toBe('https://www.kalvor.cg');
    expect(DEPLOIEMENT.maj.clesPubliques).not.toContain(essai.maj.clesPubliques[0]);
    expect(Object.isFrozen(DEPLOIEMENT)).toBe(true);
    expect(DEPLOIEMENT.application).toEqual({
      identifiant: 'com.kalvor.quorvane',
      version: '2.1.0',
    });
    expect(essai.application).toEqual(DEPLOIEMENT.application);
  });

  it.each([
    ['serveur hors liste', (d: Brut) => (d.maj.serveur = 'https://ailleurs.example')],
    ['serveur en http', (d: Brut) => (d.maj.serveur = 'http://www.kalvor.cg')],
    ['nom du fabricant vide', (d: Brut) => (d.fabricant.nom = ' ')],
    ['clés absentes', (d: Brut) => (d.maj.clesPubliques = [])],
    ['chemin sans « / »', (d: Brut) => (d.maj.cheminsManifeste = ['wp-json'])],
    ['identifiant sans domaine', (d: Brut) => (d.application.identifiant = 'quorvane')],
    ['version incomplète', (d: Brut) => (d.application.version = '2.1')],
  ])('refuse un fichier avec %s', (_nom, abimer) => {
    const d = lire('../../deploiement.json') as Brut;
    abimer(d);
    expect(() => lireDeploiement(d)).toThrow(/^Déploiement : /);
  });
});
