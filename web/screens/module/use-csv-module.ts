// CSV exchange from the module screen: export of the shown rows, import of a
// chosen file through the record source, and the progress line meanwhile.
import { REFUS_ROLE } from '../../security';
import { useState, type ChangeEvent } from 'react';
import { texteVersBase64, enregistrerFichierLocal } from '../../bridge';
import type { DefinitionModule, ValeursFiche } from '../../core';
import {
  analyserCsv,
  decoderCsv,
  ecrireCsv,
  fichesDepuisCsv,
  MESSAGE_CSV_ILLISIBLE,
  nomFichierCsv,
} from './csv';
import type { SourceFiches } from './source';
import { texteErreur } from './texte-erreur';

const DELAI_PROGRESSION_MS = 150;

export function messageEchecImportCsv(importees: number, erreur: unknown): string {
  const deja =
    importees > 0 ? ` ${importees} ligne(s) déjà importée(s).` : ' Aucune ligne importée.';
  return `Import CSV interrompu : enregistrement impossible (${texteErreur(erreur)}).${deja}`;
}

export interface ParametresCsv {
  module: DefinitionModule;
  modeFormation: boolean;
  source: SourceFiches;
  utilisateur: string;
  peutEcrire: boolean;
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
  peutEcrire,
  lignes,
  complet,
  afficherMessage,
  recharger,
  signalerDonneesModifiees,
}: ParametresCsv) {
  const [progression, setProgression] = useState('');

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

  const importerCsv = async (evenement: ChangeEvent<HTMLInputElement>) => {
    const entree = evenement.target;
    const fichier = entree.files?.[0];
    // Cleared at once so that choosing the same file again fires a new change.
    entree.value = '';
    if (!peutEcrire) {
      afficherMessage(REFUS_ROLE.importCsv);
      return;
    }
    if (!fichier) return;
    let importees = 0;
    let lecture = true;
    try {
      setProgression('Lecture du fichier CSV…');
      const texte = decoderCsv(await fichier.arrayBuffer());
      const tableau = texte.ok ? analyserCsv(texte.valeur) : texte;
      const nouvelles = tableau.ok ? fichesDepuisCsv(module, tableau.valeur) : tableau;
      if (!nouvelles.ok) {
        afficherMessage(nouvelles.message);
        return;
      }
      lecture = false;
      if (source.enregistrerLot) {
        // One transaction for the whole file: a failure keeps none of its rows.
        setProgression('Enregistrement…');
        importees = await source.enregistrerLot(module, nouvelles.valeur, {
          utilisateur,
          modeFormation,
        });
      } else {
        const total = nouvelles.valeur.length;
        let dernierAffichage = 0;
        for (const fiche of nouvelles.valeur) {
          const reponse = await source.enregistrer(module, fiche, { utilisateur, modeFormation });
          if (reponse.ok) importees += 1;
          // Re-rendering the view for every row would cost more than the saves.
          if (performance.now() - dernierAffichage > DELAI_PROGRESSION_MS) {
            dernierAffichage = performance.now();
            setProgression(`Import CSV en cours… ${importees}/${total}`);
          }
        }
      }
      await recharger();
      signalerDonneesModifiees();
      afficherMessage(`${importees} ligne(s) importée(s) depuis le fichier CSV.`);
    } catch (erreur) {
      await recharger();
      if (importees > 0) signalerDonneesModifiees();
      // A file that cannot be read is the file's fault; a store that refuses
      // the rows (quota, failed transaction) is not.
      afficherMessage(lecture ? MESSAGE_CSV_ILLISIBLE : messageEchecImportCsv(importees, erreur));
    } finally {
      setProgression('');
    }
  };

  return { progression, exporterCsv, importerCsv };
}
