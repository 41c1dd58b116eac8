// The form flow of the module screen: which sub-view shows, the record sheet,
// creation and edition, the draft of a new record, saving, and the guard that
// keeps unsaved typing from being left by mistake.
import { refusRole, type DroitsEcriture } from '../../security';
import { useCallback, useEffect, useRef, useState } from 'react';
import { dateDuJour } from '../../core';
import type { DefinitionModule, ValeursFiche } from '../../core';
import type { ContexteNavigation } from '../../types';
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
import type { ConflitSync } from '../../backup';
import { enregistrerDansSource, MESSAGE_CONFLIT_DETECTE, type SourceFiches } from './source';
import type { ListeModule } from './use-liste-module';

export const MESSAGE_CONFLIT =
  'Cette fiche a été modifiée ailleurs entre-temps : vos saisies restent dans le formulaire.';

export type { SousVue } from './etat-ecran';

/** What the form says when its record changed or went away while it was open. */
export function texteAvisModification(source: string, supprimee: boolean): string {
  return supprimee
    ? `Cette fiche a été supprimée par ${source} pendant votre saisie.`
    : `Cette fiche a été modifiée par ${source} pendant votre saisie.`;
}

export interface AvisModification {
  texte: string;
  /** The record as it is now; null when it was deleted. */
  fiche: ValeursFiche | null;
}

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
  permissions: DroitsEcriture;
  liste: Pick<ListeModule, 'memoriser' | 'preparerRetour' | 'recharger' | 'fiches' | 'complet'>;
  /** Hands a stale save to the conflict dialog. */
  ajouterConflits?: (conflits: readonly ConflitSync[]) => void;
  /** The shown sub-view, held by the screen since the list reads it too. */
  sousVue: SousVue;
  setSousVue: (sousVue: SousVue) => void;
  afficherMessage: (message: string) => void;
  signalerDonneesModifiees: () => void;
  definirGardeModifications: ContexteNavigation['definirGardeModifications'];
}

function hautDePage() {
  window.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior });
}

export function useFormulaireModule({
  module,
  modeFormation,
  source,
  utilisateur,
  permissions,
  liste,
  sousVue,
  setSousVue,
  afficherMessage,
  signalerDonneesModifiees,
  definirGardeModifications,
  ajouterConflits,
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
  const { memoriser, preparerRetour, recharger, fiches, complet } = liste;
  const [avis, setAvis] = useState<AvisModification | null>(null);
  /** The record as the form was opened (or reloaded) on, to tell a real change from a new version alone. */
  const ficheOuverte = useRef<ValeursFiche | null>(null);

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
    const refus = refusRole(permissions, 'creation');
    if (refus) {
      afficherMessage(refus);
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
    const refus = refusRole(permissions, 'modification');
    if (refus) {
      afficherMessage(refus);
      return false;
    }
    if (sousVue === 'liste') memoriser(true);
    ficheOuverte.current = fiche;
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

  // The list follows the store; the open form and sheet follow the list.
  const { idEdite: idOuvert, versionBase: versionOuverte } = formulaire;
  useEffect(() => {
    if (sousVue !== 'formulaire' || idOuvert === null || versionOuverte === null) {
      setAvis(null);
      return;
    }
    const actuelle = fiches.find((f) => String(f.id) === idOuvert);
    const supprimee = !actuelle && complet;
    const modifiee = !!actuelle && (Number(actuelle.version_enregistrement) || 1) > versionOuverte;
    if (!supprimee && !modifiee) return;
    const ouverte = ficheOuverte.current;
    if (actuelle && ouverte && module.champs.every((c) => actuelle[c.cle] === ouverte[c.cle])) {
      // Only the version moved (the store raised it past a write it set
      // aside): the form stands on the new one, nothing to tell.
      ficheOuverte.current = actuelle;
      setFormulaire((f) => ({ ...f, versionBase: Number(actuelle.version_enregistrement) || 1 }));
      return;
    }
    let annule = false;
    void (source.auteurModification?.(module, idOuvert, utilisateur) ?? Promise.resolve(''))
      .catch(() => '')
      .then((auteur) => {
        if (annule) return;
        setAvis({
          texte: texteAvisModification(auteur || 'un autre appareil', supprimee),
          fiche: actuelle ?? null,
        });
      });
    return () => {
      annule = true;
    };
  }, [sousVue, idOuvert, versionOuverte, fiches, complet, source, module, utilisateur]);

  useEffect(() => {
    if (!ficheCourante || !complet) return;
    const actuelle = fiches.find((f) => String(f.id) === String(ficheCourante.id));
    if (actuelle === ficheCourante) return;
    if (actuelle) {
      if (actuelle.version_enregistrement !== ficheCourante.version_enregistrement) {
        setFicheCourante(actuelle);
      }
      return;
    }
    setFicheCourante(null);
    if (sousVue === 'fiche') afficherListe();
  }, [fiches, complet, ficheCourante, sousVue, afficherListe]);

  /** Takes the record's current values into the form (what was typed is dropped). */
  const rechargerFiche = () => {
    const actuelle = avis?.fiche;
    if (!actuelle) return;
    ficheOuverte.current = actuelle;
    setFormulaire({
      valeurs: valeursCalculees(module, valeursEdition(module, actuelle)),
      erreurs: {},
      idEdite: String(actuelle.id),
      versionBase: Number(actuelle.version_enregistrement) || 1,
      sale: false,
    });
    setAvis(null);
  };

  const enregistrer = async (): Promise<boolean> => {
    const refus = refusRole(permissions, 'enregistrement');
    if (refus) {
      afficherMessage(refus);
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
    const reponse = await enregistrerDansSource(
      source,
      module,
      aEnregistrer,
      { utilisateur, modeFormation, versionBase: formulaire.versionBase ?? undefined },
      'Enregistrement non appliqué',
    );
    setEnCours(false);
    if (!reponse.ok && ((reponse.conflitSync && ajouterConflits) || reponse.fermerFormulaire)) {
      // The store set the save aside, or the phone's conflict dialog took
      // what the user typed: the dialog keeps both versions, and a form left
      // open would save them again on a stale version.
      if (reponse.conflitSync && ajouterConflits) ajouterConflits([reponse.conflitSync]);
      setProtection(false);
      setFormulaire((f) => ({ ...f, sale: false, idEdite: null, erreurs: {} }));
      afficherListe();
      afficherMessage(
        reponse.message || (reponse.conflitSync ? MESSAGE_CONFLIT_DETECTE : MESSAGE_CONFLIT),
      );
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

  // Leaving without choosing keeps a new record's draft; abandoning it is the
  // choice to throw it away, so the next new form opens fresh.
  const abandonner = () => {
    if (formulaire.idEdite === null) effacerBrouillon(cleBrouillon(module.id, modeFormation));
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
    avis,
    rechargerFiche,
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
