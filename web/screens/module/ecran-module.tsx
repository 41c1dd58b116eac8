// The screen of one module: KPIs, the searchable list, the record sheet and
// the record form, CSV exchange, and the Back handling of its sub-views.
import {
  useCallback,
  useDeferredValue,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ChangeEvent,
} from 'react';
import { texteVersBase64, enregistrerFichierLocal } from '../../bridge';
import { useApplication, useFermeture } from '../../composants';
import { calculerIndicateurs, moduleParId, dateDuJour } from '../../core';
import type { DefinitionModule, SensTri, ValeursFiche } from '../../core';
import { DialogueProtectionSaisie, DialogueSuppression } from './formulaire/dialogue';
import { formaterMontant } from './formulaire/formats';
import { FormulaireFiche } from './formulaire/formulaire-fiche';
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
import { referenceFiche } from './colonnes';
import {
  analyserCsv,
  decoderCsv,
  ecrireCsv,
  fichesDepuisCsv,
  MESSAGE_CSV_ILLISIBLE,
  nomFichierCsv,
} from './csv';
import {
  ActionsDocumentsLigne,
  ActionsDocumentsSelection,
  BoutonPdfListeMobile,
  HoteDocumentsModule,
  OutilsDocumentsListe,
  useAlignementModule,
} from './emplacements';
import { FicheDetail } from './fiche-detail';
import {
  FILTRE_TOUS,
  FiltreIncremental,
  indexerLignes,
  ordreChargement,
  preparerRecherche,
  triApresClic,
} from './lignes';
import { memoireVues } from './memoire';
import { sourceLocale, type SourceFiches } from './source';
import { TableauEtroit, TableauLarge } from './tableaux';
import './vue-module.css';

const LARGEUR_MAX_ETROIT_PX = 639;
export const MESSAGE_CONFLIT =
  'Cette fiche a été modifiée ailleurs entre-temps : vos saisies restent dans le formulaire.';

export function messageEchecImportCsv(importees: number, erreur: unknown): string {
  const deja =
    importees > 0 ? ` ${importees} ligne(s) déjà importée(s).` : ' Aucune ligne importée.';
  return `Import CSV interrompu : enregistrement impossible (${texteErreur(erreur)}).${deja}`;
}
const DELAI_PROGRESSION_MS = 150;

type SousVue = 'liste' | 'formulaire' | 'fiche';

interface EtatFormulaire {
  valeurs: ValeursFormulaire;
  erreurs: Record<string, string>;
  idEdite: string | null;
  versionBase: number | null;
  sale: boolean;
}

interface Suppression {
  ids: string[];
  sujet: string;
}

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

function estEtroit(): boolean {
  return typeof window !== 'undefined' && window.innerWidth <= LARGEUR_MAX_ETROIT_PX;
}

function texteErreur(erreur: unknown): string {
  return erreur instanceof Error ? erreur.message : String(erreur);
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
  const app = useApplication();
  const { permissions, devise } = app;
  const utilisateur = app.session?.identifiant ?? 'proprietaire';
  const memorise = useMemo(() => memoireVues.lire(module), [module]);

  const [sousVue, setSousVue] = useState<SousVue>('liste');
  const [fiches, setFiches] = useState<ValeursFiche[]>([]);
  const [chargement, setChargement] = useState(true);
  const [recherche, setRecherche] = useState(memorise.recherche);
  const [filtre, setFiltre] = useState(memorise.filtre);
  const [tri, setTri] = useState<{ colonne: string; sens: SensTri }>({
    colonne: memorise.colonne,
    sens: memorise.sens,
  });
  const [selection, setSelection] = useState<Set<string>>(() => new Set());
  const [ficheCourante, setFicheCourante] = useState<ValeursFiche | null>(null);
  const [message, setMessage] = useState('');
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [menuLigne, setMenuLigne] = useState<ValeursFiche | null>(null);
  const [suppression, setSuppression] = useState<Suppression | null>(null);
  const [protection, setProtection] = useState(false);
  const [enCours, setEnCours] = useState(false);
  const [etroit, setEtroit] = useState(estEtroit);
  // The alignment toolbar targets cells of the wide table, so it forces that table.
  const alignement = useAlignementModule(module.id);
  const [formulaire, setFormulaire] = useState<EtatFormulaire>({
    valeurs: {},
    erreurs: {},
    idEdite: null,
    versionBase: null,
    sale: false,
  });
  const defilement = useRef(memorise.defilement);
  const entreeFichier = useRef<HTMLInputElement>(null);

  // --- loading -----------------------------------------------------------
  const recharger = useCallback(async () => {
    try {
      const lues = await source.lire(module, modeFormation);
      setFiches(ordreChargement(lues));
    } catch (erreur) {
      setMessage(`Lecture des données impossible : ${texteErreur(erreur)}`);
    } finally {
      setChargement(false);
    }
  }, [source, module, modeFormation]);

  useEffect(() => {
    void recharger();
  }, [recharger]);
  useEffect(() => preparerRecherche(fiches), [fiches]);

  useEffect(() => {
    const surRedimension = () => setEtroit(estEtroit());
    window.addEventListener('resize', surRedimension);
    return () => window.removeEventListener('resize', surRedimension);
  }, []);

  // --- remembered state and shell reporting ------------------------------
  const memoriser = useCallback(
    (avecDefilement: boolean) => {
      if (avecDefilement) defilement.current = window.scrollY;
      memoireVues.ecrire(module.id, {
        recherche,
        filtre,
        colonne: tri.colonne,
        sens: tri.sens,
        defilement: defilement.current,
      });
    },
    [module.id, recherche, filtre, tri],
  );
  useEffect(() => memoriser(false), [memoriser]);

  // The list opens where the user left it, without smooth scrolling.
  const defilementARestaurer = useRef<number | null>(memorise.defilement || null);
  useEffect(() => {
    if (sousVue !== 'liste' || chargement || defilementARestaurer.current === null) return;
    window.scrollTo({ top: defilementARestaurer.current, behavior: 'instant' as ScrollBehavior });
    defilementARestaurer.current = null;
  }, [sousVue, chargement]);

  const saleRef = useRef(false);
  saleRef.current = sousVue === 'formulaire' && formulaire.sale;
  const { signalerSousVue, definirGardeModifications, signalerDonneesModifiees } = app;
  useEffect(() => {
    signalerSousVue(sousVue);
  }, [sousVue, signalerSousVue]);
  useEffect(() => {
    if (sousVue !== 'formulaire') return;
    definirGardeModifications(() => saleRef.current);
    return () => definirGardeModifications(null);
  }, [sousVue, definirGardeModifications]);

  // --- shown rows ---------------------------------------------------------
  const index = useMemo(
    () => indexerLignes(module, fiches, tri.colonne, tri.sens),
    [module, fiches, tri],
  );
  const filtreIncremental = useMemo(() => new FiltreIncremental(), []);
  // The box echoes each key at once; the rows follow at a lower priority and
  // a newer key interrupts their rendering.
  const rechercheDifferee = useDeferredValue(recherche);
  const lignes = useMemo(
    () => filtreIncremental.filtrer(index, filtre, rechercheDifferee),
    [filtreIncremental, index, filtre, rechercheDifferee],
  );
  const indicateurs = useMemo(() => calculerIndicateurs(module, lignes), [module, lignes]);
  const statutChamp = module.champs.find((c) => c.type === 'statut');
  const tousExemples = lignes.length > 0 && lignes.every((f) => f.est_exemple === true);

  const afficherListe = useCallback(() => {
    defilementARestaurer.current = defilement.current;
    setSousVue('liste');
  }, []);

  // --- form -------------------------------------------------------------
  const ouvrirCreation = () => {
    if (!permissions.peutEcrire) {
      setMessage("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return;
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
    setMenuLigne(null);
    setSousVue('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior });
  };

  const ouvrirEdition = (fiche: ValeursFiche) => {
    if (!permissions.peutEcrire) {
      setMessage("Rôle Lecteur : la modification n'est pas autorisée.");
      return;
    }
    if (sousVue === 'liste') memoriser(true);
    setFormulaire({
      valeurs: valeursCalculees(module, valeursEdition(module, fiche)),
      erreurs: {},
      idEdite: String(fiche.id),
      versionBase: Number(fiche.version_enregistrement) || 1,
      sale: false,
    });
    setMenuLigne(null);
    setSousVue('formulaire');
    window.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior });
  };

  const ouvrirFiche = (fiche: ValeursFiche) => {
    if (sousVue === 'liste') memoriser(true);
    setFicheCourante(fiche);
    setMenuLigne(null);
    setSousVue('fiche');
    window.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior });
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
    if (!permissions.peutEcrire) {
      setMessage('Rôle Lecteur : enregistrement refusé (lecture seule).');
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
    if (!reponse.ok) {
      // A conflict (the record changed elsewhere) keeps the form open with
      // what the user typed, like any other refusal.
      setMessage(
        reponse.message || (reponse.conflit ? MESSAGE_CONFLIT : 'Enregistrement non appliqué.'),
      );
      setProtection(false);
      setFormulaire((f) => ({ ...f, erreurs: {} }));
      return false;
    }
    if (creation) effacerBrouillon(cleBrouillon(module.id, modeFormation));
    setMessage(
      reponse.message ||
        (creation ? 'Enregistrement créé avec succès.' : 'Modifications enregistrées.'),
    );
    setFormulaire((f) => ({ ...f, sale: false, idEdite: null, erreurs: {} }));
    setFicheCourante(reponse.fiche);
    setProtection(false);
    await recharger();
    signalerDonneesModifiees();
    afficherListe();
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

  // --- deletion -----------------------------------------------------------
  const demanderSuppression = (ids: string[], sujet: string) => {
    setMenuLigne(null);
    if (!permissions.peutSupprimer) {
      setMessage("Votre rôle ne permet pas la suppression d'enregistrements.");
      return;
    }
    setSuppression({ ids, sujet });
  };

  const confirmerSuppression = async () => {
    if (!suppression) return;
    setEnCours(true);
    let reponse;
    try {
      reponse = await source.supprimer(module, suppression.ids, utilisateur);
    } catch (erreur) {
      reponse = { ok: false, message: `Suppression impossible : ${texteErreur(erreur)}` };
    } finally {
      setEnCours(false);
    }
    if (!reponse.ok) {
      setSuppression(null);
      setMessage(reponse.message || "Suppression refusée par l'appareil maître.");
      return;
    }
    const supprimes = new Set(suppression.ids);
    setSuppression(null);
    setSelection((s) => new Set([...s].filter((id) => !supprimes.has(id))));
    if (ficheCourante && supprimes.has(String(ficheCourante.id))) {
      setFicheCourante(null);
      if (sousVue === 'fiche') afficherListe();
    }
    await recharger();
    signalerDonneesModifiees();
    setMessage(`${suppression.ids.length} élément(s) supprimé(s) définitivement.`);
  };

  // --- CSV --------------------------------------------------------------
  const [progression, setProgression] = useState('');

  const exporterCsv = async () => {
    setOutilsOuverts(false);
    const texte = ecrireCsv(module, lignes);
    const resultat = await enregistrerFichierLocal(
      nomFichierCsv(module.id),
      'text/csv;charset=utf-8',
      texteVersBase64(texte),
      false,
    );
    setMessage(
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
    setOutilsOuverts(false);
    if (!permissions.peutEcrire) {
      setMessage('Rôle Lecteur : import CSV refusé.');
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
        setMessage(nouvelles.message);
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
      setMessage(`${importees} ligne(s) importée(s) depuis le fichier CSV.`);
    } catch (erreur) {
      await recharger();
      if (importees > 0) signalerDonneesModifiees();
      // A file that cannot be read is the file's fault; a store that refuses
      // the rows (quota, failed transaction) is not.
      setMessage(lecture ? MESSAGE_CSV_ILLISIBLE : messageEchecImportCsv(importees, erreur));
    } finally {
      setProgression('');
    }
  };

  // --- Back: each open layer closes in turn, the latest first ---------------
  useFermeture(sousVue !== 'liste', quitterVersListe);
  useFermeture(suppression !== null, () => setSuppression(null));
  useFermeture(outilsOuverts && etroit, () => setOutilsOuverts(false));
  useFermeture(protection, () => setProtection(false));
  useFermeture(menuLigne !== null, () => setMenuLigne(null));

  // --- selection ------------------------------------------------------------
  const cocher = (id: string) =>
    setSelection((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });
  const toutCocher = () =>
    setSelection((s) =>
      lignes.length > 0 && lignes.every((f) => s.has(String(f.id)))
        ? new Set()
        : new Set(lignes.map((f) => String(f.id))),
    );
  const fichesSelectionnees = useMemo(
    () => fiches.filter((f) => selection.has(String(f.id))),
    [fiches, selection],
  );

  // Stable handlers let the tables skip rendering when only the search box changed.
  const trierPar = useCallback((cle: string) => setTri((t) => triApresClic(t, cle)), []);
  const cocherStable = useRappelStable(cocher);
  const toutCocherStable = useRappelStable(toutCocher);
  const ouvrirFicheStable = useRappelStable(ouvrirFiche);
  const ouvrirEditionStable = useRappelStable(ouvrirEdition);

  // --- rendering -----------------------------------------------------------
  const titreSousVue =
    sousVue === 'fiche'
      ? `Fiche · ${module.objetCentral}`
      : formulaire.idEdite
        ? `Modifier · ${module.objetCentral}`
        : `Nouveau · ${module.objetCentral}`;

  const dialogues = (
    <>
      <HoteDocumentsModule module={module} afficherMessage={setMessage} />
      {protection && (
        <DialogueProtectionSaisie
          enCours={enCours}
          onContinuer={() => setProtection(false)}
          onAbandonner={abandonner}
          onEnregistrer={() => void enregistrer()}
        />
      )}
      {suppression && (
        <DialogueSuppression
          sujet={suppression.sujet}
          enCours={enCours}
          onAnnuler={() => setSuppression(null)}
          onConfirmer={() => void confirmerSuppression()}
        />
      )}
    </>
  );

  const banniere = (
    <div
      className="kalvor-banniere"
      data-testid="message-info-module"
      role="status"
      hidden={!message && !progression}
    >
      <span>{progression || message}</span>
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
      <section className="kalvor-vue-module" data-testid={`module-${module.id}`}>
        <div className="kalvor-barre-contextuelle-module" data-testid="barre-contextuelle-module">
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="btn-retour-vue-module"
            onClick={quitterVersListe}
          >
            ‹ Retour
          </button>
          <span className="kalvor-barre-titre">{titreSousVue}</span>
          <button
            type="button"
            className="kalvor-btn kalvor-btn-compact"
            data-testid="btn-fermer-vue-module"
            onClick={quitterVersListe}
          >
            {sousVue === 'fiche' ? 'Fermer' : 'Annuler'}
          </button>
        </div>
        {banniere}
        {sousVue === 'formulaire' ? (
          <FormulaireFiche
            module={module}
            devise={devise}
            valeurs={formulaire.valeurs}
            erreurs={formulaire.erreurs}
            edition={formulaire.idEdite !== null}
            enCours={enCours}
            onChange={changerChamp}
            onEnregistrer={() => void enregistrer()}
            onAnnuler={quitterVersListe}
          />
        ) : (
          ficheCourante && (
            <FicheDetail
              module={module}
              fiche={ficheCourante}
              devise={devise}
              peutEcrire={permissions.peutEcrire}
              peutSupprimer={permissions.peutSupprimer}
              onModifier={() => ouvrirEdition(ficheCourante)}
              onSupprimer={() =>
                demanderSuppression(
                  [String(ficheCourante.id)],
                  `cette fiche (${module.objetCentral})`,
                )
              }
              afficherMessage={setMessage}
            />
          )
        )}
        {dialogues}
      </section>
    );
  }

  const outilsVisibles = !etroit || outilsOuverts;
  const proprietesTableau = {
    module,
    lignes,
    devise,
    selection,
    tri,
    peutEcrire: permissions.peutEcrire,
    onTrier: trierPar,
    onCocher: cocherStable,
    onToutCocher: toutCocherStable,
    onOuvrir: ouvrirFicheStable,
    onModifier: ouvrirEditionStable,
  };
  return (
    <section className="kalvor-vue-module" data-testid={`module-${module.id}`}>
      <header className="kalvor-vue-module-entete">
        <h1>{module.nom}</h1>
        <p className="kalvor-muted" data-testid={`compte-${module.id}`}>
          {lignes.length} {lignes.length > 1 ? 'éléments' : 'élément'}
          {tousExemples ? ' (exemples)' : ''}
          {permissions.peutEcrire ? '' : ' · Lecture seule'}
        </p>
      </header>

      <div className="kalvor-outils-module">
        {etroit && <BoutonPdfListeMobile module={module} lignes={lignes} />}
        {etroit && (
          <button
            type="button"
            className="kalvor-btn"
            data-testid="btn-outils-mobile"
            aria-expanded={outilsOuverts}
            onClick={() => setOutilsOuverts((o) => !o)}
          >
            Outils {outilsOuverts ? '▴' : '▾'}
          </button>
        )}
        {outilsVisibles && (
          <div className="kalvor-outils-liste">
            {permissions.peutEcrire && (
              <label className="kalvor-btn" data-testid={`csv-import-${module.id}`}>
                Importer CSV
                <input
                  ref={entreeFichier}
                  type="file"
                  accept=".csv,text/csv"
                  className="kalvor-fichier-cache"
                  onChange={(e) => void importerCsv(e)}
                />
              </label>
            )}
            <button
              type="button"
              className="kalvor-btn"
              data-testid={`csv-export-${module.id}`}
              disabled={lignes.length === 0}
              onClick={() => void exporterCsv()}
            >
              CSV
            </button>
            <OutilsDocumentsListe
              module={module}
              lignes={lignes}
              fermerOutils={() => setOutilsOuverts(false)}
            />
          </div>
        )}
      </div>

      {banniere}

      <div className="kalvor-kpi-grid">
        {indicateurs.map((k) => (
          <div key={k.libelle} className="kalvor-carte kalvor-kpi">
            <div className="kalvor-kpi-valeur">
              {k.estMontant ? formaterMontant(k.valeur, devise) : String(k.valeur)}
            </div>
            <div className="kalvor-kpi-libelle">{k.libelle}</div>
          </div>
        ))}
      </div>

      <div className="kalvor-barre-liste">
        <input
          type="search"
          className="kalvor-recherche"
          data-testid={`recherche-${module.id}`}
          placeholder="Rechercher…"
          aria-label={`Rechercher dans ${module.nom}`}
          value={recherche}
          onChange={(e) => setRecherche(e.target.value)}
        />
        <select
          className="kalvor-filtre"
          data-testid={`filtre-${module.id}`}
          aria-label="Filtrer par statut"
          value={filtre}
          onChange={(e) => setFiltre(e.target.value)}
        >
          <option value={FILTRE_TOUS}>Tous</option>
          {(statutChamp?.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </select>
        {permissions.peutEcrire && (
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire kalvor-btn-icone"
            data-testid={`ajouter-${module.id}`}
            aria-label={`Ajouter ${module.objetCentral}`}
            title={`Ajouter ${module.objetCentral}`}
            onClick={ouvrirCreation}
          >
            +
          </button>
        )}
      </div>

      {selection.size > 0 && (
        <div className="kalvor-barre-selection" data-testid={`selection-${module.id}`}>
          <span>{selection.size} sélectionné(s)</span>
          {permissions.peutSupprimer && (
            <button
              type="button"
              className="kalvor-btn kalvor-btn-destructif"
              data-testid={`supprimer-selection-${module.id}`}
              onClick={() =>
                demanderSuppression([...selection], `${selection.size} élément(s) sélectionné(s)`)
              }
            >
              Supprimer ({selection.size})
            </button>
          )}
          <ActionsDocumentsSelection module={module} selection={fichesSelectionnees} />
        </div>
      )}

      {chargement ? (
        <p className="kalvor-muted">Chargement des données locales...</p>
      ) : fiches.length === 0 ? (
        <div className="kalvor-carte kalvor-vide">
          <p>Aucun élément enregistré dans {module.nom}.</p>
          {permissions.peutEcrire && (
            <button
              type="button"
              className="kalvor-btn kalvor-btn-primaire"
              onClick={ouvrirCreation}
            >
              Créer le premier élément
            </button>
          )}
        </div>
      ) : lignes.length === 0 ? (
        <div className="kalvor-carte kalvor-vide">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button
            type="button"
            className="kalvor-btn"
            onClick={() => {
              setRecherche('');
              setFiltre(FILTRE_TOUS);
            }}
          >
            Effacer les filtres
          </button>
        </div>
      ) : etroit && !alignement.actif ? (
        <TableauEtroit {...proprietesTableau} onActions={setMenuLigne} />
      ) : (
        <TableauLarge {...proprietesTableau} />
      )}

      {menuLigne && (
        <div
          className="kalvor-modal-fond kalvor-feuille-fond"
          onMouseDown={(e) => e.target === e.currentTarget && setMenuLigne(null)}
        >
          <div
            className="kalvor-feuille-actions"
            role="dialog"
            aria-label={referenceFiche(menuLigne)}
            data-testid={`menu-actions-ligne-${module.id}`}
          >
            <div className="kalvor-feuille-barre">
              <button
                type="button"
                className="kalvor-btn kalvor-btn-compact"
                data-testid="btn-retour-actions-ligne"
                onClick={() => setMenuLigne(null)}
              >
                Retour
              </button>
              <strong>{referenceFiche(menuLigne)}</strong>
              <button
                type="button"
                className="kalvor-btn kalvor-btn-compact"
                data-testid="btn-fermer-actions-ligne"
                onClick={() => setMenuLigne(null)}
              >
                Fermer
              </button>
            </div>
            <button
              type="button"
              className="kalvor-btn"
              data-testid={`action-ouvrir-${module.id}`}
              onClick={() => ouvrirFiche(menuLigne)}
            >
              Ouvrir la fiche détaillée
            </button>
            {permissions.peutEcrire && (
              <button
                type="button"
                className="kalvor-btn"
                data-testid={`modifier-ligne-${module.id}`}
                onClick={() => ouvrirEdition(menuLigne)}
              >
                Modifier l'enregistrement
              </button>
            )}
            <ActionsDocumentsLigne
              module={module}
              fiche={menuLigne}
              fermer={() => setMenuLigne(null)}
            />
            {permissions.peutSupprimer && (
              <button
                type="button"
                className="kalvor-btn kalvor-btn-destructif"
                onClick={() =>
                  demanderSuppression([String(menuLigne.id)], referenceFiche(menuLigne))
                }
              >
                Supprimer
              </button>
            )}
          </div>
        </div>
      )}
      {dialogues}
    </section>
  );
}
