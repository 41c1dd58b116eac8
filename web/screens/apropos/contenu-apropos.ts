// What the About screen says: the application's purpose and version, the
// maker's contacts from the deployment, and the publisher card (the same in
// both themes, so its colours are fixed here, not taken from the theme).
import { DEPLOIEMENT } from '../../deploiement';
import { SLOGAN_FABRICANT } from '../../formation';
import { APPLICATION } from '../../types';

export interface LigneAPropos {
  libelle: string;
  valeur: string;
}

export interface ContenuAPropos {
  titre: string;
  version: string;
  logoApplication: { source: string; alt: string };
  logoFabricant: { source: string; alt: string };
  /** The updates button; never on a collaborator device. */
  boutonMisesAJour?: { libelle: string; icone: 'rafraichir'; ecran: 'mises_a_jour' };
  finalite: string;
  lignes: LigneAPropos[];
  carteEditeur: {
    surtitre: string;
    slogan: string;
    pour: string;
    fonction: string;
    signature: { source: string; alt: string };
    cachet: { source: string; alt: string };
    responsable: string;
  };
}

/** The publisher card's fixed look, identical in the light and dark themes. */
export const STYLE_CARTE_EDITEUR = Object.freeze({
  fond: '#FFFFFF',
  texte: '#111318',
  bordure: '#CBD5E1',
  rayonPx: 12,
  margeInternePx: 18,
  largeurMaxPx: 460,
  accent: '#1D3F91',
  attenue: '#475569',
  trait:
    'linear-gradient(to right, transparent, #1D3F91 20%, #E8A808 50%, #1D3F91 80%, transparent)',
});

export function contenuAPropos(
  estSecondaire: boolean,
  support: { whatsapp: string } = DEPLOIEMENT.support,
): ContenuAPropos {
  const f = DEPLOIEMENT.fabricant;
  return {
    titre: `À propos — ${APPLICATION.nom}`,
    version: `Version publique ${APPLICATION.version}`,
    logoApplication: { source: 'favicon.svg', alt: APPLICATION.nom },
    logoFabricant: { source: f.logo, alt: `Logo officiel ${f.nom}` },
    ...(estSecondaire
      ? {}
      : {
          boutonMisesAJour: {
            libelle: 'Mises à jour & Nouveautés',
            icone: 'rafraichir' as const,
            ecran: 'mises_a_jour' as const,
          },
        }),
    finalite: APPLICATION.finalite,
    lignes: [
      { libelle: 'Version publique :', valeur: APPLICATION.version },
      // Without a number the line would print the portal as a WhatsApp contact.
      ...(support.whatsapp.trim()
        ? [{ libelle: `Assistance officielle ${f.nom} (WhatsApp) :`, valeur: support.whatsapp }]
        : []),
      { libelle: 'Portail officiel :', valeur: DEPLOIEMENT.portail },
    ],
    carteEditeur: {
      surtitre: 'Éditeur officiel',
      slogan: SLOGAN_FABRICANT,
      pour: `POUR ${f.nom}`,
      fonction: 'Le Manager',
      signature: { source: f.signature, alt: `Signature officielle du Manager ${f.nom}` },
      cachet: { source: f.cachet, alt: `Cachet circulaire officiel ${f.nom}` },
      responsable: f.responsable,
    },
  };
}
