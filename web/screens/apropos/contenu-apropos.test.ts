import { expect, it } from 'vitest';
import { DEPLOIEMENT } from '../../deploiement';
import { contenuAPropos } from './contenu-apropos';

it('reads the contacts and the publisher card from the deployment, without updates on a collaborator device', () => {
  const principal = contenuAPropos(false);
  expect(principal).toMatchObject({
    titre: 'À propos — KALVOR Quorvane',
    version: 'Version publique 2.1.0',
    logoFabricant: { source: DEPLOIEMENT.fabricant.logo, alt: 'Logo officiel KALVOR' },
    boutonMisesAJour: { libelle: 'Mises à jour & Nouveautés', icone: 'rafraichir' },
  });
  // This deployment names no WhatsApp number: no line offers the portal as one.
  expect(principal.lignes).toEqual([
    { libelle: 'Version publique :', valeur: '2.1.0' },
    { libelle: 'Portail officiel :', valeur: DEPLOIEMENT.portail },
  ]);
  expect(contenuAPropos(false, { whatsapp: '+242 06 000 00 00' }).lignes[1]).toEqual({
    libelle: 'Assistance officielle KALVOR (WhatsApp) :',
    valeur: '+242 06 000 00 00',
  });
  expect(principal.carteEditeur).toMatchObject({
    pour: 'POUR KALVOR',
    responsable: DEPLOIEMENT.fabricant.responsable,
    signature: { alt: 'Signature officielle du Manager KALVOR' },
    cachet: { source: DEPLOIEMENT.fabricant.cachet, alt: 'Cachet circulaire officiel KALVOR' },
  });
  expect(contenuAPropos(true)).not.toHaveProperty('boutonMisesAJour');
});
