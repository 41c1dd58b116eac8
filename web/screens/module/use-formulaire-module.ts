// The form flow of the module screen: which sub-view shows, the record sheet,
// creation and edition, the draft of a new record, saving, and the guard that
// keeps unsaved typing from being left by mistake.
import { REFUS_ROLE } from '../../security';
import { useCallback, useEffect, useRef, useState } from 'react';
import { dateDuJour } from '../../core';
import type { DefinitionModule, ValeursFiche } from '../../core';
import type { ContexteApplication } from '../../types';
import {
  cleBrouillon,
  ecrireBrouillon,
  effacerBrouillon,
  lireBrouillon,
  validerFiche,
  valeursCalculees,
  valeursEdition,
  valeursNouvelleFiche,
  type ValeursFormulaire,
} from './formulaire/saisie';
import type { SousVue } from './etat-ecran';
import type { SourceFiches } from './source';
import { texteErreur } from './texte-erreur';
import type { ListeModule } from './use-liste-module';

export const MESSAGE_CONFLIT =
  'Cette fiche a été modifiée ailleurs entre-temps : vos saisies restent dans le formulaire.';

export type { SousVue } from './etat-ecran';

export interface EtatFormulaire {
  valeurs: ValeursFormulaire;
  erreurs: Record<string, string>;
  idEdite: string | null;
  versionBase: number | null;
  sale: boolean;
}

export interface ParametresFormulaire {
  module: DefinitionModule;
  modeFormation: boolean;
  source: SourceFiches;
  utilisateur: string;
  peutEcrire: boolean;
  liste: Pick<ListeModule, 'memoriser' | 'preparerRetour' | 'recharger'>;
  /** The shown sub-view, held by the screen since the list reads it too. */
  sousVue: SousVue;
  setSousVue: (sousVue: SousVue) => void;
  afficherMessage: (message: string) => void;
  signalerDonneesModifiees: () => void;
  definirGardeModifications: ContexteApplication['definirGardeModifications'];
}

function hautDePage() {
  window.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior });
}

export function useFormulaireModule({
  module,
  modeFormation,
  source,
  utilisateur,
  peutEcrire,
  liste,
  sousVue,
  setSousVue,
  afficherMessage,
  signalerDonneesModifiees,
  definirGardeModifications,
}: ParametresFormulaire) {
  const [ficheCourante, setFicheCourante] = useState<ValeursFiche | null>(null);
  const [protection, setProtection] = useState(false);
  const [enCours, setEnCours] = useState(false);
  const [formulaire, setFormulaire] = useState<EtatFormulaire>({
    valeurs: {},
    erreurs: {},
    idEdite: null,
    versionBase: null,
    sale: false,
  });
  const { memoriser, preparerRetour, recharger } = liste;

  const saleRef = useRef(false);
  saleRef.current = sousVue === 'formulaire' && formulaire.sale;
  useEffect(() => {
    if (sousVue !== 'formulaire') return;
    definirGardeModifications(() => saleRef.current);
    return () => definirGardeModifications(null);
  }, [sousVue, definirGardeModifications]);

  const afficherListe = useCallback(() => {
    preparerRetour();
    setSousVue('liste');
  }, [preparerRetour, setSousVue]);

  const ouvrirCreation = () => {
    if (!peutEcrire) {
      afficherMessage(REFUS_ROLE.creation);
      return false;
    }
    memoriser(true);
    const brouillon = lireBrouillon(cleBrouillon(module.id, modeFormation));
    const valeurs = valeursNouvelleFiche(module, brouillon, dateDuJour);
    setFormulaire({
      valeurs: valeursCalculees(module, valeurs),
      erreurs: {},
      idEdite: null,
      versionBase: null,
      sale: false,
    });
    setSousVue('formulaire');
    hautDePage();
    return true;
  };

  const ouvrirEdition = (fiche: ValeursFiche) => {
    if (!peutEcrire) {
      afficherMessage(REFUS_ROLE.modification);
      return false;
    }
    if (sousVue === 'liste') memoriser(true);
    setFormulaire({
      valeurs: valeursCalculees(module, valeursEdition(module, fiche)),
      erreurs: {},
      idEdite: String(fiche.id),
      versionBase: Number(fiche.version_enregistrement) || 1,
      sale: false,
    });
    setSousVue('formulaire');
    hautDePage();
    return true;
  };

  const ouvrirFiche = (fiche: ValeursFiche) => {
    if (sousVue === 'liste') memoriser(true);
    setFicheCourante(fiche);
    setSousVue('fiche');
    hautDePage();
  };

  const changerChamp = (cle: string, valeur: unknown) => {
    setFormulaire((f) => ({
      ...f,
      valeurs: valeursCalculees(module, { ...f.valeurs, [cle]: valeur }),
      sale: true,
    }));
  };

  // A new record's typing is kept as a draft. Written here rather than in the
  // state updater, which React may run twice.
  const { sale, idEdite, valeurs: valeursFormulaire } = formulaire;
  useEffect(() => {
    if (sale && !idEdite)
      ecrireBrouillon(cleBrouillon(module.id, modeFormation), module, valeursFormulaire);
  }, [sale, idEdite, valeursFormulaire, module, modeFormation]);

  const enregistrer = async (): Promise<boolean> => {
    if (!peutEcrire) {
      afficherMessage(REFUS_ROLE.enregistrement);
      return false;
    }
    const valeurs = valeursCalculees(module, formulaire.valeurs);
    const erreurs = validerFiche(module, valeurs);
    if (Object.keys(erreurs).length > 0) {
      setFormulaire((f) => ({ ...f, erreurs }));
      setProtection(false);
      return false;
    }
    const creation = formulaire.idEdite === null;
    const aEnregistrer: ValeursFiche = { ...valeurs, est_exemple: false };
    delete aEnregistrer.id;
    if (!creation) aEnregistrer.id = formulaire.idEdite;
    setEnCours(true);
    let reponse;
    try {
      reponse = await source.enregistrer(module, aEnregistrer, {
        utilisateur,
        modeFormation,
        versionBase: formulaire.versionBase ?? undefined,
      });
    } catch (erreur) {
      reponse = {
        ok: false as const,
        message: `Enregistrement non appliqué : ${texteErreur(erreur)}`,
      };
    } finally {
      setEnCours(false);
    }
    if (!reponse.ok && reponse.fermerFormulaire) {
      // What the user typed is the conflict's local side: the dialog keeps
      // it, and a form left open would save it again on a stale version.
      setProtection(false);
      setFormulaire((f) => ({ ...f, sale: false, idEdite: null, erreurs: {} }));
      afficherListe();
      afficherMessage(reponse.message || MESSAGE_CONFLIT);
      return false;
    }
    if (!reponse.ok) {
      // A conflict (the record changed elsewhere) keeps the form open with
      // what the user typed, like any other refusal.
      afficherMessage(
        reponse.message || (reponse.conflit ? MESSAGE_CONFLIT : 'Enregistrement non appliqué.'),
      );
      setProtection(false);
      setFormulaire((f) => ({ ...f, erreurs: {} }));
      return false;
    }
    if (creation) effacerBrouillon(cleBrouillon(module.id, modeFormation));
    setFormulaire((f) => ({ ...f, sale: false, idEdite: null, erreurs: {} }));
    setFicheCourante(reponse.fiche);
    setProtection(false);
    await recharger();
    signalerDonneesModifiees();
    // Posted after the move: the message belongs to the list the save returns to.
    afficherListe();
    afficherMessage(
      reponse.message ||
        (creation ? 'Enregistrement créé avec succès.' : 'Modifications enregistrées.'),
    );
    return true;
  };

  const quitterVersListe = () => {
    if (sousVue === 'formulaire' && formulaire.sale) {
      setProtection(true);
      return;
    }
    setFormulaire((f) => ({ ...f, sale: false }));
    afficherListe();
  };

  const abandonner = () => {
    setProtection(false);
    setFormulaire((f) => ({ ...f, sale: false, erreurs: {} }));
    afficherListe();
  };

  /** After a deletion: the sheet of a deleted record closes. */
  const oublierFiches = (ids: ReadonlySet<string>) => {
    if (ficheCourante && ids.has(String(ficheCourante.id))) {
      setFicheCourante(null);
      if (sousVue === 'fiche') afficherListe();
    }
  };

  return {
    ficheCourante,
    formulaire,
    protection,
    fermerProtection: () => setProtection(false),
    enCours,
    ouvrirCreation,
    ouvrirEdition,
    ouvrirFiche,
    changerChamp,
    enregistrer,
    quitterVersListe,
    abandonner,
    oublierFiches,
  };
}

export type FluxFormulaire = ReturnType<typeof useFormulaireModule>;
