// The preview of a CSV import: what the file would add, update, leave alone
// and refuse (each refused line with its number and reasons), which columns
// are ignored and which encoding was read. Nothing is written before
// "Importer" is pressed.
import { Dialogue } from './formulaire/dialogue';
import { LIBELLE_ENCODAGE } from './csv-encodage';
import type { ApercuImportCsv } from './use-csv-module';
import './apercu-import-csv.css';

/** Enough to see what is wrong; the rest is counted, not listed. */
export const MAX_REFUS_AFFICHES = 50;

const guillemets = (textes: readonly string[]) => textes.map((t) => `« ${t} »`).join(', ');

export function ApercuImportCsvDialogue({
  apercu,
  enCours,
  onAnnuler,
  onConfirmer,
}: {
  apercu: ApercuImportCsv;
  enCours: boolean;
  onAnnuler: () => void;
  onConfirmer: () => void;
}) {
  const { plan, nomFichier } = apercu;
  const aEcrire = plan.ecritures.length;
  const refus = plan.refusees.slice(0, MAX_REFUS_AFFICHES);
  const autres = plan.refusees.length - refus.length;
  return (
    <Dialogue
      titre="Aperçu de l'import CSV"
      testId="apercu-import-csv"
      onFermer={onAnnuler}
      actions={
        <>
          <button
            type="button"
            className="kalvor-btn"
            data-testid="btn-annuler-import-csv"
            disabled={enCours}
            onClick={onAnnuler}
          >
            Annuler
          </button>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-confirmer-import-csv"
            disabled={enCours || aEcrire === 0}
            onClick={onConfirmer}
          >
            {aEcrire === 0 ? 'Rien à importer' : `Importer ${aEcrire} ligne(s)`}
          </button>
        </>
      }
    >
      {apercu.avis && (
        <p className="kalvor-message-erreur" role="alert" data-testid="apercu-csv-avis">
          {apercu.avis}
        </p>
      )}
      <p className="kalvor-apercu-csv-fichier" data-testid="apercu-csv-encodage">
        Fichier « {nomFichier} » lu en {LIBELLE_ENCODAGE[plan.encodage]} (encodage détecté).
      </p>
      <ul className="kalvor-apercu-csv-comptes">
        <li data-testid="apercu-csv-nouvelles">
          <strong>{plan.nouvelles}</strong> nouvelle(s) fiche(s)
        </li>
        <li data-testid="apercu-csv-mises-a-jour">
          <strong>{plan.misesAJour}</strong> mise(s) à jour
        </li>
        <li data-testid="apercu-csv-inchangees">
          <strong>{plan.inchangees}</strong> inchangée(s)
        </li>
        <li data-testid="apercu-csv-refusees" className="kalvor-apercu-csv-refusees">
          <strong>{plan.refusees.length}</strong> ligne(s) refusée(s)
        </li>
      </ul>
      <p className="kalvor-muted">
        Une ligne dont le code existe déjà met sa fiche à jour ; un code nouveau ajoute une fiche.
      </p>
      {plan.colonnesIgnorees.length > 0 && (
        <p data-testid="apercu-csv-colonnes-ignorees">
          Colonnes ignorées (aucun champ de ce nom) : {guillemets(plan.colonnesIgnorees)}.
        </p>
      )}
      {plan.nouvelles > 0 && plan.obligatoiresAbsents.length > 0 && (
        <p data-testid="apercu-csv-colonnes-absentes">
          Colonnes obligatoires absentes du fichier : {guillemets(plan.obligatoiresAbsents)}. Les
          nouvelles fiches les laisseront vides, à compléter dans le formulaire.
        </p>
      )}
      {refus.length > 0 && (
        <>
          <h3 className="kalvor-apercu-csv-titre">Lignes refusées (non importées)</h3>
          <ol className="kalvor-apercu-csv-refus" data-testid="apercu-csv-refus">
            {refus.map((ligne) => (
              <li key={ligne.numero} data-ligne={ligne.numero}>
                <strong>
                  Ligne {ligne.numero}
                  {ligne.code ? ` (${ligne.code})` : ''} :
                </strong>{' '}
                {ligne.motifs.join(' ')}
              </li>
            ))}
          </ol>
          {autres > 0 && <p>… et {autres} autre(s) ligne(s) refusée(s).</p>}
        </>
      )}
      <p className="kalvor-muted">Rien n'est enregistré avant votre confirmation.</p>
    </Dialogue>
  );
}
