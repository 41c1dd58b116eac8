// What covers the list: the record form or the record sheet, under a bar that
// leads back to the list.
import type { ReactNode } from 'react';
import type { DefinitionModule, ValeursFiche } from '../../core';
import { FicheDetail } from './fiche-detail';
import { FormulaireFiche } from './formulaire/formulaire-fiche';
import type { FluxFormulaire, SousVue } from './use-formulaire-module';

export interface ProprietesVueSecondaire {
  module: DefinitionModule;
  sousVue: Exclude<SousVue, 'liste'>;
  flux: FluxFormulaire;
  devise: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  banniere: ReactNode;
  dialogues: ReactNode;
  onModifier: (fiche: ValeursFiche) => void;
  onSupprimer: (ids: string[], sujet: string) => void;
  afficherMessage: (message: string) => void;
  /** Offered on a new-record form outside training mode: practise on this form instead. */
  entrainer?: () => void;
  /** Shown under the record sheet (a match's line-up). */
  complementFiche?: ReactNode;
  /** The sheet shows the teammates' answers held by the local store. */
  avecDisponibilites?: boolean;
}

export function VueSecondaire({
  module,
  sousVue,
  flux,
  devise,
  peutEcrire,
  peutSupprimer,
  banniere,
  dialogues,
  onModifier,
  onSupprimer,
  afficherMessage,
  entrainer,
  complementFiche,
  avecDisponibilites,
}: ProprietesVueSecondaire) {
  const { ficheCourante, formulaire } = flux;
  const titre = sousVue === 'fiche' ? 'Fiche' : formulaire.idEdite ? 'Modifier' : 'Nouveau';
  return (
    <section
      className="kalvor-vue-module"
      data-testid={`module-${module.id}`}
      // The version an edit stands on, which a save names to the store.
      data-version-base={formulaire.versionBase ?? undefined}
    >
      <div className="kalvor-barre-contextuelle-module" data-testid="barre-contextuelle-module">
        <button
          type="button"
          className="kalvor-btn kalvor-btn-compact"
          data-testid="btn-retour-vue-module"
          onClick={flux.quitterVersListe}
        >
          ‹ Retour
        </button>
        <span className="kalvor-barre-titre">{`${titre} · ${module.objetCentral}`}</span>
        <button
          type="button"
          className="kalvor-btn kalvor-btn-compact"
          data-testid="btn-fermer-vue-module"
          onClick={flux.quitterVersListe}
        >
          {sousVue === 'fiche' ? 'Fermer' : 'Annuler'}
        </button>
      </div>
      {banniere}
      {sousVue === 'formulaire' && flux.avis && (
        <div className="kalvor-avis-modification" role="alert" data-testid="avis-fiche-modifiee">
          <p>{flux.avis.texte}</p>
          {flux.avis.fiche && (
            <button
              type="button"
              className="kalvor-btn kalvor-btn-compact"
              data-testid="btn-recharger-fiche"
              onClick={flux.rechargerFiche}
            >
              Recharger la fiche
            </button>
          )}
        </div>
      )}
      {sousVue === 'formulaire' ? (
        <FormulaireFiche
          module={module}
          devise={devise}
          valeurs={formulaire.valeurs}
          erreurs={formulaire.erreurs}
          edition={formulaire.idEdite !== null}
          enCours={flux.enCours}
          onChange={flux.changerChamp}
          onEnregistrer={() => void flux.enregistrer()}
          onAnnuler={flux.quitterVersListe}
          enteteExtra={
            entrainer && formulaire.idEdite === null ? (
              <button
                type="button"
                className="kalvor-btn kalvor-btn-compact"
                data-testid="btn-entrainement-formulaire"
                onClick={entrainer}
              >
                S'entraîner sur ce formulaire
              </button>
            ) : undefined
          }
        />
      ) : (
        ficheCourante && (
          <FicheDetail
            module={module}
            fiche={ficheCourante}
            devise={devise}
            peutEcrire={peutEcrire}
            peutSupprimer={peutSupprimer}
            onModifier={() => onModifier(ficheCourante)}
            onSupprimer={() =>
              onSupprimer([String(ficheCourante.id)], `cette fiche (${module.objetCentral})`)
            }
            afficherMessage={afficherMessage}
            avecDisponibilites={avecDisponibilites}
          />
        )
      )}
      {sousVue === 'fiche' && ficheCourante && complementFiche}
      {dialogues}
    </section>
  );
}
