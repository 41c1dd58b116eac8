// The record sheet: every field of the record as label and formatted value.
import type { DefinitionModule, ValeursFiche } from '../../core';
import { formaterValeurChamp } from './formulaire/formats';
import { libelleCourt } from './formulaire/libelles';
import { ActionsDocumentsFiche } from './emplacements';
import { BadgeStatut } from './tableaux';
import { DisponibilitesEvenement } from './disponibilites-evenement';

const LONGUEUR_MAX_DEMI = 26;

/** Full-width pairs for long values; a half pair left alone becomes full too. */
export function largeursPaires(
  module: DefinitionModule,
  fiche: ValeursFiche,
  devise: string,
): boolean[] {
  const pleines = module.champs.map(
    (c) =>
      c.type === 'textarea' ||
      formaterValeurChamp(c, fiche[c.cle], devise).length > LONGUEUR_MAX_DEMI,
  );
  let i = 0;
  while (i < pleines.length) {
    if (pleines[i]) {
      i += 1;
      continue;
    }
    let j = i;
    while (j < pleines.length && !pleines[j]) j += 1;
    if ((j - i) % 2 === 1) pleines[j - 1] = true;
    i = j;
  }
  return pleines;
}

export function FicheDetail(props: {
  module: DefinitionModule;
  fiche: ValeursFiche;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  onModifier: () => void;
  onSupprimer: () => void;
  afficherMessage: (message: string) => void;
  /** Shows the teammates' answers for a match or a session (the local store's). */
  avecDisponibilites?: boolean;
}) {
  const { module, fiche, devise } = props;
  const premiere = module.colonnes[0];
  const reference =
    premiere && fiche[premiere] !== undefined && String(fiche[premiere]).trim() !== ''
      ? String(fiche[premiere])
      : String(fiche.id ?? '').slice(0, 8);
  const statut = typeof fiche.statut === 'string' ? fiche.statut : '';
  const pleines = largeursPaires(module, fiche, devise);
  return (
    <section className="kalvor-carte kalvor-fiche" data-testid={`fiche-${module.id}`}>
      <div className="kalvor-fiche-entete">
        <div>
          <h2>
            Fiche {module.objetCentral} — <span className="kalvor-jeton-titre">{reference}</span>
          </h2>
          <p className="kalvor-muted">Version {String(fiche.version_enregistrement ?? 1)}</p>
        </div>
        {statut && <BadgeStatut statut={statut} />}
      </div>
      <dl className="kalvor-fiche-paires">
        {module.champs.map((c, i) => (
          <div
            key={c.cle}
            className={pleines[i] ? 'kalvor-paire kalvor-paire-pleine' : 'kalvor-paire'}
          >
            <dt>{libelleCourt(c, devise)}</dt>
            <dd>
              {c.type === 'statut' && statut ? (
                <BadgeStatut statut={statut} />
              ) : (
                formaterValeurChamp(c, fiche[c.cle], devise)
              )}
            </dd>
          </div>
        ))}
      </dl>
      {props.avecDisponibilites && typeof fiche.id === 'string' && (
        <DisponibilitesEvenement table={module.table} id={fiche.id} />
      )}
      <div className="kalvor-fiche-actions">
        {props.peutSupprimer && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-destructif"
            data-testid={`supprimer-fiche-${module.id}`}
            onClick={props.onSupprimer}
          >
            Supprimer
          </button>
        )}
        {props.peutEcrire && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid={`modifier-fiche-${module.id}`}
            onClick={props.onModifier}
          >
            Modifier
          </button>
        )}
        <ActionsDocumentsFiche
          module={module}
          fiche={fiche}
          afficherMessage={props.afficherMessage}
        />
      </div>
    </section>
  );
}
