// CSV exchange from the module screen: export of the shown rows; import of a
// chosen file in two steps, a preview of what it would do and, once the
// coach confirms, its writing through the record source.
import { refusRole, type DroitsEcriture } from '../../security';
import { useState, type ChangeEvent } from 'react';
import { texteVersBase64, enregistrerFichierLocal } from '../../bridge';
import type { DefinitionModule, ValeursFiche } from '../../core';
import { analyserCsv, ecrireCsv, MESSAGE_CSV_ILLISIBLE, nomFichierCsv } from './csv';
import {
  decoderCsv,
  messageFichierTropVolumineux,
  TAILLE_MAX_FICHIER_CSV_OCTETS,
  type EncodageCsv,
} from './csv-encodage';
import { empreintePlan, planifierImport, type PlanImportCsv } from './csv-import';
import type { TableauCsv } from './csv';
import type { SourceFiches } from './source';
import { texteErreur } from '../../commun';

const DELAI_PROGRESSION_MS = 150;
export const ACTION_IMPORT_CSV = 'IMPORT_CSV';
export const MESSAGE_IMPORT_ANNULE = 'Import CSV annulé : aucune ligne enregistrée.';
export const MESSAGE_APERCU_PERIME =
  "Les fiches du module ont changé depuis l'aperçu : vérifiez l'aperçu à jour avant de confirmer.";

export function messageEchecImportCsv(importees: number, erreur: unknown): string {
  const deja =
    importees > 0 ? ` ${importees} ligne(s) déjà importée(s).` : ' Aucune ligne importée.';
  return `Import CSV interrompu : enregistrement impossible (${texteErreur(erreur)}).${deja}`;
}

export function detailsJournalImport(plan: PlanImportCsv): string {
  return [
    `nouvelles=${plan.nouvelles}`,
    `mises_a_jour=${plan.misesAJour}`,
    `inchangees=${plan.inchangees}`,
    `refusees=${plan.refusees.length}`,
    `encodage=${plan.encodage}`,
  ].join(';');
}

export interface ApercuImportCsv {
  nomFichier: string;
  plan: PlanImportCsv;
  /** Kept to work the plan out again at confirmation, against the records as they are then. */
  tableau: TableauCsv;
  /** Why the preview changed under the coach's eyes, shown in it. */
  avis?: string;
}

export interface ParametresCsv {
  module: DefinitionModule;
  modeFormation: boolean;
  source: SourceFiches;
  utilisateur: string;
  permissions: DroitsEcriture;
  /** The shown rows, in their shown order: what the export writes. */
  lignes: readonly ValeursFiche[];
  /** False while only the first rows are loaded: an export then waits. */
  complet: boolean;
  afficherMessage: (message: string) => void;
  recharger: () => Promise<void>;
  signalerDonneesModifiees: () => void;
}

export function useCsvModule({
  module,
  modeFormation,
  source,
  utilisateur,
  permissions,
  lignes,
  complet,
  afficherMessage,
  recharger,
  signalerDonneesModifiees,
}: ParametresCsv) {
  const [progression, setProgression] = useState('');
  const [apercu, setApercu] = useState<ApercuImportCsv | null>(null);
  const [enCours, setEnCours] = useState(false);

  const exporterCsv = async () => {
    if (!complet) {
      afficherMessage('La liste est encore en cours de chargement : réessayez dans un instant.');
      return;
    }
    const texte = ecrireCsv(module, lignes);
    const resultat = await enregistrerFichierLocal(
      nomFichierCsv(module.id),
      'text/csv;charset=utf-8',
      texteVersBase64(texte),
      false,
    );
    afficherMessage(
      resultat.ok
        ? `${lignes.length} ligne(s) CSV exportée(s). ${resultat.message}`
        : resultat.message,
    );
  };

  const planifier = async (tableau: TableauCsv, encodage: EncodageCsv) =>
    planifierImport(module, tableau, await source.lire(module, modeFormation), encodage);

  const importerCsv = async (evenement: ChangeEvent<HTMLInputElement>) => {
    const entree = evenement.target;
    const fichier = entree.files?.[0];
    // Cleared at once so that choosing the same file again fires a new change.
    entree.value = '';
    const refus = refusRole(permissions, 'importCsv');
    if (refus) {
      afficherMessage(refus);
      return;
    }
    if (!fichier) return;
    // Refused before its bytes are read: a huge file would hold the page.
    if (fichier.size > TAILLE_MAX_FICHIER_CSV_OCTETS) {
      afficherMessage(messageFichierTropVolumineux(fichier.size));
      return;
    }
    try {
      setProgression('Lecture du fichier CSV…');
      const texte = decoderCsv(await fichier.arrayBuffer());
      const tableau = texte.ok ? analyserCsv(texte.valeur.texte) : texte;
      if (!tableau.ok || !texte.ok) {
        afficherMessage(tableau.ok ? MESSAGE_CSV_ILLISIBLE : tableau.message);
        return;
      }
      const plan = await planifier(tableau.valeur, texte.valeur.encodage);
      if (!plan.ok) {
        afficherMessage(plan.message);
        return;
      }
      afficherMessage('');
      setApercu({ nomFichier: fichier.name, plan: plan.valeur, tableau: tableau.valeur });
    } catch {
      afficherMessage(MESSAGE_CSV_ILLISIBLE);
    } finally {
      setProgression('');
    }
  };

  const annulerImport = () => {
    if (enCours) return;
    setApercu(null);
    afficherMessage(MESSAGE_IMPORT_ANNULE);
  };

  const ecrire = async (plan: PlanImportCsv, suivi: { ecrites: number }): Promise<string> => {
    const contexte = { utilisateur, modeFormation };
    const refusees = `${plan.refusees.length} ligne(s) refusée(s)`;
    if (source.enregistrerLot) {
      // One transaction for the whole file: a failure keeps none of its lines.
      setProgression('Enregistrement…');
      const ecrites = await source.enregistrerLot(
        module,
        plan.ecritures.map((e) => e.valeurs),
        contexte,
        [[ACTION_IMPORT_CSV, module.table, detailsJournalImport(plan)]],
      );
      return `${ecrites} ligne(s) importée(s) depuis le fichier CSV. ${plan.nouvelles} fiche(s) ajoutée(s), ${plan.misesAJour} mise(s) à jour, ${plan.inchangees} inchangée(s), ${refusees}.`;
    }
    // A collaborator device sends one change per line; the principal judges each.
    let ajoutees = 0;
    let misesAJour = 0;
    let refuseesDistantes = 0;
    let dernierAffichage = 0;
    for (const ecriture of plan.ecritures) {
      const reponse = await source.enregistrer(module, ecriture.valeurs, {
        ...contexte,
        versionBase: ecriture.version,
      });
      if (!reponse.ok) refuseesDistantes += 1;
      else if (ecriture.id) misesAJour += 1;
      else ajoutees += 1;
      suivi.ecrites = ajoutees + misesAJour;
      // Re-rendering the view for every line would cost more than the saves.
      if (performance.now() - dernierAffichage > DELAI_PROGRESSION_MS) {
        dernierAffichage = performance.now();
        setProgression(
          `Import CSV en cours… ${ajoutees + misesAJour + refuseesDistantes}/${plan.ecritures.length}`,
        );
      }
    }
    const distantes =
      refuseesDistantes > 0 ? `, ${refuseesDistantes} refusée(s) par l'appareil maître` : '';
    return `${ajoutees + misesAJour} ligne(s) importée(s) depuis le fichier CSV. ${ajoutees} fiche(s) ajoutée(s), ${misesAJour} mise(s) à jour, ${plan.inchangees} inchangée(s), ${refusees}${distantes}.`;
  };

  const confirmerImport = async () => {
    if (!apercu || enCours) return;
    const refus = refusRole(permissions, 'importCsv');
    if (refus) {
      setApercu(null);
      afficherMessage(refus);
      return;
    }
    setEnCours(true);
    const suivi = { ecrites: 0 };
    try {
      // The records may have changed while the preview was shown (a teammate's
      // change, another window): the file is matched again, and a different
      // outcome is shown rather than written.
      const nouveau = await planifier(apercu.tableau, apercu.plan.encodage);
      if (!nouveau.ok) {
        setApercu(null);
        afficherMessage(nouveau.message);
        return;
      }
      if (empreintePlan(nouveau.valeur) !== empreintePlan(apercu.plan)) {
        setApercu({ ...apercu, plan: nouveau.valeur, avis: MESSAGE_APERCU_PERIME });
        afficherMessage(MESSAGE_APERCU_PERIME);
        return;
      }
      const message = await ecrire(apercu.plan, suivi);
      setApercu(null);
      await recharger();
      signalerDonneesModifiees();
      afficherMessage(message);
    } catch (erreur) {
      setApercu(null);
      await recharger();
      // Lines a collaborator device already sent stay sent.
      afficherMessage(messageEchecImportCsv(suivi.ecrites, erreur));
      if (suivi.ecrites > 0) signalerDonneesModifiees();
    } finally {
      setEnCours(false);
      setProgression('');
    }
  };

  return {
    progression,
    apercu,
    enCours,
    exporterCsv,
    importerCsv,
    confirmerImport,
    annulerImport,
  };
}
