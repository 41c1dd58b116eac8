// The screen of one module. It composes the list state, the form flow, the
// deletion, the CSV exchange and the document places, each in its own file,
// and closes its open layers with Back, the latest first.
import { ligneCompteModule } from '../../security';
import { useCallback, useEffect, useRef, useState } from 'react';
import { TexteMessage, useFermeture, useNavigation, useSession } from '../../composants';
import { moduleParId } from '../../core';
import type { DefinitionModule, ValeursFiche } from '../../core';
import { DialogueProtectionSaisie, DialogueSuppression } from './formulaire/dialogue';
import { HoteDocumentsModule, useAlignementModule } from './emplacements';
import { aUneComposition, EditeurComposition } from './composition';
import { MenuLigne } from './menu-ligne';
import { OutilsListe } from './outils-liste';
import { sourceLocale, type SourceFiches } from './source';
import { useCsvModule } from './use-csv-module';
import { ApercuImportCsvDialogue } from './apercu-import-csv';
import { useEcranModule } from './etat-ecran';
import { useFormulaireModule } from './use-formulaire-module';
import { useListeModule } from './use-liste-module';
import { useSuppressionModule } from './use-suppression-module';
import { VueListe } from './vue-liste';
import { VueSecondaire } from './vue-secondaire';
import './vue-module.css';

export interface ProprietesEcranModule {
  moduleId: string;
  /** Training mode: records and drafts apart from the real ones. */
  modeFormation?: boolean;
  /** Where records come from and go to; the local store by default. */
  source?: SourceFiches;
}

/** A callback whose identity never changes but which always runs the latest code. */
function useRappelStable<A extends unknown[], R>(rappel: (...args: A) => R): (...args: A) => R {
  const courant = useRef(rappel);
  courant.current = rappel;
  return useCallback((...args: A) => courant.current(...args), []);
}

export function EcranModule(props: ProprietesEcranModule) {
  const module = moduleParId(props.moduleId);
  if (!module) {
    return <p className="kalvor-message-erreur">Module introuvable : {props.moduleId}.</p>;
  }
  // A new key per module and mode resets every piece of state, as switching requires.
  return (
    <VueModule
      key={`${module.id}-${props.modeFormation ? 'f' : 'o'}`}
      module={module}
      modeFormation={props.modeFormation ?? false}
      source={props.source ?? sourceLocale}
    />
  );
}

function VueModule({
  module,
  modeFormation,
  source,
}: {
  module: DefinitionModule;
  modeFormation: boolean;
  source: SourceFiches;
}) {
  const app = useSession();
  const nav = useNavigation();
  const { permissions, devise, signalerDonneesModifiees } = app;
  const { signalerSousVue } = nav;
  const utilisateur = app.session?.identifiant ?? 'proprietaire';
  // The one holder of the screen's message, tied to the sub-view that shows it.
  const { sousVue, setSousVue, message, afficherMessage: setMessage } = useEcranModule();
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [menuLigne, setMenuLigne] = useState<ValeursFiche | null>(null);
  const alignement = useAlignementModule(module.id);

  const liste = useListeModule({
    module,
    modeFormation,
    source,
    listeVisible: sousVue === 'liste',
    afficherMessage: setMessage,
  });
  const flux = useFormulaireModule({
    module,
    modeFormation,
    source,
    utilisateur,
    permissions,
    liste,
    sousVue,
    setSousVue,
    afficherMessage: setMessage,
    signalerDonneesModifiees,
    definirGardeModifications: nav.definirGardeModifications,
    ajouterConflits: app.ajouterConflits,
  });
  useEffect(() => {
    signalerSousVue(sousVue);
  }, [sousVue, signalerSousVue]);

  const suppression = useSuppressionModule({
    module,
    source,
    utilisateur,
    permissions,
    afficherMessage: setMessage,
    apresSuppression: (ids) => {
      liste.deselectionner(ids);
      flux.oublierFiches(ids);
    },
    recharger: liste.recharger,
    signalerDonneesModifiees,
  });
  const csv = useCsvModule({
    module,
    modeFormation,
    source,
    utilisateur,
    permissions,
    lignes: liste.lignes,
    complet: liste.complet,
    afficherMessage: setMessage,
    recharger: liste.recharger,
    signalerDonneesModifiees,
  });

  // Opening anything from a row's action sheet closes the sheet.
  const ouvrirFiche = useRappelStable((fiche: ValeursFiche) => {
    setMenuLigne(null);
    flux.ouvrirFiche(fiche);
  });
  const ouvrirEdition = useRappelStable((fiche: ValeursFiche) => {
    if (flux.ouvrirEdition(fiche)) setMenuLigne(null);
  });
  const ouvrirCreation = () => {
    if (flux.ouvrirCreation()) setMenuLigne(null);
  };
  const demanderSuppression = (ids: string[], sujet: string) => {
    setMenuLigne(null);
    suppression.demanderSuppression(ids, sujet);
  };

  // --- Back: each open layer closes in turn, the latest first ---------------
  useFermeture(sousVue !== 'liste', flux.quitterVersListe);
  useFermeture(suppression.suppression !== null, suppression.annulerSuppression);
  useFermeture(outilsOuverts && liste.etroit, () => setOutilsOuverts(false));
  useFermeture(flux.protection, flux.fermerProtection);
  useFermeture(menuLigne !== null, () => setMenuLigne(null));
  useFermeture(csv.apercu !== null, csv.annulerImport);

  const dialogues = (
    <>
      <HoteDocumentsModule module={module} afficherMessage={setMessage} />
      {flux.protection && (
        <DialogueProtectionSaisie
          enCours={flux.enCours}
          onContinuer={flux.fermerProtection}
          onAbandonner={flux.abandonner}
          onEnregistrer={() => void flux.enregistrer()}
        />
      )}
      {csv.apercu && (
        <ApercuImportCsvDialogue
          apercu={csv.apercu}
          enCours={csv.enCours}
          onAnnuler={csv.annulerImport}
          onConfirmer={() => void csv.confirmerImport()}
        />
      )}
      {suppression.suppression && (
        <DialogueSuppression
          sujet={suppression.suppression.sujet}
          enCours={suppression.enCours}
          onAnnuler={suppression.annulerSuppression}
          onConfirmer={() => void suppression.confirmerSuppression()}
        />
      )}
    </>
  );

  const { progression } = csv;
  const banniere = (
    <div
      className="kalvor-banniere"
      data-testid="message-info-module"
      role="status"
      hidden={!message && !progression}
    >
      <TexteMessage texte={progression || message} />
      {message && !progression && (
        <button
          type="button"
          className="kalvor-btn kalvor-btn-compact"
          onClick={() => setMessage('')}
        >
          Fermer
        </button>
      )}
    </div>
  );

  if (sousVue !== 'liste') {
    return (
      <VueSecondaire
        module={module}
        sousVue={sousVue}
        flux={flux}
        devise={devise}
        peutEcrire={permissions.peutEcrire}
        peutSupprimer={permissions.peutSupprimer}
        banniere={banniere}
        dialogues={dialogues}
        onModifier={ouvrirEdition}
        onSupprimer={demanderSuppression}
        afficherMessage={setMessage}
        entrainer={modeFormation ? undefined : () => nav.demarrerEntrainement(module.id)}
        avecDisponibilites={!app.estAppareilCollaborateur && !modeFormation}
        complementFiche={
          flux.ficheCourante && aUneComposition(module) ? (
            <EditeurComposition
              key={String(flux.ficheCourante.id)}
              module={module}
              fiche={flux.ficheCourante}
              source={source}
              utilisateur={utilisateur}
              modeFormation={modeFormation}
              peutEcrire={permissions.peutEcrire}
              apresEnregistrement={(fiche) => {
                flux.ouvrirFiche(fiche);
                void liste.recharger();
                signalerDonneesModifiees();
              }}
            />
          ) : null
        }
      />
    );
  }

  const { lignes } = liste;
  const tousExemples = lignes.length > 0 && lignes.every((f) => f.est_exemple === true);
  return (
    <section
      className="kalvor-vue-module"
      data-testid={`module-${module.id}`}
      // Says when every record is read: exports, select-all and counts under a search wait for it.
      data-complet={liste.complet ? 'oui' : 'non'}
    >
      <header className="kalvor-vue-module-entete">
        <h1>{module.nom}</h1>
        <p className="kalvor-muted" data-testid={`compte-${module.id}`}>
          {ligneCompteModule(
            (liste.nombreLignes !== null
              ? `${liste.nombreLignes} ${liste.nombreLignes > 1 ? 'éléments' : 'élément'}`
              : 'Comptage des éléments…') + (tousExemples ? ' (exemples)' : ''),
            permissions,
          )}
        </p>
      </header>
      <OutilsListe
        module={module}
        lignes={liste.complet ? lignes : []}
        etroit={liste.etroit}
        peutEcrire={permissions.peutEcrire}
        ouverts={outilsOuverts}
        basculer={() => setOutilsOuverts((o) => !o)}
        fermer={() => setOutilsOuverts(false)}
        onImporter={(e) => void csv.importerCsv(e)}
        onExporter={() => void csv.exporterCsv()}
      />
      {banniere}
      <VueListe
        module={module}
        liste={liste}
        devise={devise}
        peutEcrire={permissions.peutEcrire}
        peutSupprimer={permissions.peutSupprimer}
        tableauLarge={alignement.actif}
        onCreer={ouvrirCreation}
        onOuvrir={ouvrirFiche}
        onModifier={ouvrirEdition}
        onActions={setMenuLigne}
        onSupprimer={demanderSuppression}
      />
      {menuLigne && (
        <MenuLigne
          module={module}
          fiche={menuLigne}
          peutEcrire={permissions.peutEcrire}
          peutSupprimer={permissions.peutSupprimer}
          fermer={() => setMenuLigne(null)}
          onOuvrir={ouvrirFiche}
          onModifier={ouvrirEdition}
          onSupprimer={demanderSuppression}
        />
      )}
      {dialogues}
    </section>
  );
}
