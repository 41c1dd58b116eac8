// The list side of the module screen: loading, search, filter, sort, the
// remembered place, the selection and the narrow-screen flag.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { calculerIndicateurs } from '../../core';
import type { DefinitionModule, IndicateursStockes, SensTri, ValeursFiche } from '../../core';
import {
  FILTRE_TOUS,
  FiltreIncremental,
  indexerLignes,
  ordreChargement,
  preparerRecherche,
  triApresClic,
} from './lignes';
import { memoireVues } from './memoire';
import type { SourceFiches } from './source';
import { texteErreur } from '../../commun';

const LARGEUR_MAX_ETROIT_PX = 639;
/** Rows read first when a list opens in its default order: more than a tall screen shows. */
export const LIGNES_PREMIER_ECRAN = 60;
/** Changes of the store within this delay are read back together. */
const DELAI_RELECTURE_MS = 150;

/** Lets the browser paint what was just set before the next long step starts. */
function apresImage(): Promise<void> {
  return new Promise((ok) => {
    if (typeof requestAnimationFrame === 'undefined') setTimeout(ok, 0);
    else requestAnimationFrame(() => setTimeout(ok, 0));
  });
}

function estEtroit(): boolean {
  return typeof window !== 'undefined' && window.innerWidth <= LARGEUR_MAX_ETROIT_PX;
}

export interface ParametresListe {
  module: DefinitionModule;
  modeFormation: boolean;
  source: SourceFiches;
  /** False while the form or the record sheet covers the list. */
  listeVisible: boolean;
  afficherMessage: (message: string) => void;
}

export function useListeModule({
  module,
  modeFormation,
  source,
  listeVisible,
  afficherMessage,
}: ParametresListe) {
  const memorise = useMemo(() => memoireVues.lire(module), [module]);
  const [fiches, setFiches] = useState<ValeursFiche[]>([]);
  const [chargement, setChargement] = useState(true);
  // False until the whole list is read: select-all and exports wait for it;
  // counts and KPIs come from the store's index meanwhile (see below).
  const [complet, setComplet] = useState(false);
  // The KPIs of the whole list computed from the store's index while the
  // records are still being read; shown only until the list is complete.
  const [indicateursStockes, setIndicateursStockes] = useState<IndicateursStockes | null>(null);
  const ouverture = useRef(true);
  const [recherche, setRecherche] = useState(memorise.recherche);
  const [filtre, setFiltre] = useState(memorise.filtre);
  const [tri, setTri] = useState<{ colonne: string; sens: SensTri }>({
    colonne: memorise.colonne,
    sens: memorise.sens,
  });
  const [selection, setSelection] = useState<Set<string>>(() => new Set());
  const [etroit, setEtroit] = useState(estEtroit);
  const defilement = useRef(memorise.defilement);

  const recharger = useCallback(async () => {
    const premiere = ouverture.current;
    ouverture.current = false;
    try {
      // Opening in the default order with nothing typed: the first rows come
      // from the sort index and are painted before the whole table is read.
      if (
        premiere &&
        source.lirePremieres &&
        !modeFormation &&
        memorise.recherche === '' &&
        memorise.filtre === FILTRE_TOUS &&
        memorise.colonne === module.triDefaut.colonne &&
        memorise.sens === module.triDefaut.sens
      ) {
        // The whole table is read after it in every case, so a record the
        // index would miss still reaches the list a moment later.
        const premieres = await source.lirePremieres(module, LIGNES_PREMIER_ECRAN);
        if (premieres.length > 0) {
          setFiches(ordreChargement(premieres));
          setChargement(false);
          await apresImage();
        }
      }
      // The KPIs of the whole list cost a few index counts where the records
      // cost a full read: they are shown first, then recomputed from the list.
      // A failed index read only costs the early KPIs: they wait for the list.
      const stockes =
        premiere && source.lireIndicateurs
          ? await source.lireIndicateurs(module, modeFormation).catch(() => null)
          : null;
      if (stockes) {
        setIndicateursStockes(stockes);
        await apresImage();
      }
      const lues = await source.lire(module, modeFormation);
      setFiches(ordreChargement(lues));
      setComplet(true);
    } catch (erreur) {
      afficherMessage(`Lecture des données impossible : ${texteErreur(erreur)}`);
    } finally {
      setChargement(false);
    }
  }, [source, module, modeFormation, afficherMessage, memorise]);

  useEffect(() => {
    void recharger();
  }, [recharger]);
  // Changes made elsewhere (a phone's change the sharing cycle applied, a
  // package) show without waiting for the user: one read per burst of
  // changes, since a cycle can apply many at once.
  // When the changed ids are known and the list is whole, only those
  // records are read and laid into the list.
  const completRelecture = useRef(false);
  completRelecture.current = complet;
  useEffect(() => {
    if (!source.surveiller) return;
    let prevue: ReturnType<typeof setTimeout> | null = null;
    let cles: Set<string> | null = new Set();
    let arrete = false;
    const relire = async () => {
      const aLire = cles;
      cles = new Set();
      if (aLire === null || !completRelecture.current || !source.lireParCles) {
        await recharger();
        return;
      }
      const ids = [...aLire];
      const lues = await source.lireParCles(module, modeFormation, ids);
      if (arrete) return;
      setFiches((avant) => {
        const parId = new Map(avant.map((f) => [String(f.id), f]));
        ids.forEach((id, i) => {
          const f = lues[i];
          if (f) parId.set(id, f);
          else parId.delete(id);
        });
        return ordreChargement([...parId.values()]);
      });
    };
    const arreter = source.surveiller(module, (touchees) => {
      if (touchees === null) cles = null;
      else if (cles !== null) for (const cle of touchees) cles.add(cle);
      prevue ??= setTimeout(() => {
        prevue = null;
        void relire().catch(() => recharger());
      }, DELAI_RELECTURE_MS);
    });
    return () => {
      arrete = true;
      arreter();
      if (prevue) clearTimeout(prevue);
    };
  }, [source, module, modeFormation, recharger]);
  useEffect(() => preparerRecherche(fiches), [fiches]);

  useEffect(() => {
    const surRedimension = () => setEtroit(estEtroit());
    window.addEventListener('resize', surRedimension);
    return () => window.removeEventListener('resize', surRedimension);
  }, []);

  // --- remembered state ----------------------------------------------------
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
    if (!listeVisible || chargement || defilementARestaurer.current === null) return;
    window.scrollTo({ top: defilementARestaurer.current, behavior: 'instant' as ScrollBehavior });
    defilementARestaurer.current = null;
  }, [listeVisible, chargement]);
  /** Called before the list shows again: it comes back at the remembered place. */
  const preparerRetour = useCallback(() => {
    defilementARestaurer.current = defilement.current;
  }, []);

  // --- shown rows -------------------------------------------------------------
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
  // Before the list is complete the stored KPIs stand for the whole list,
  // so they are shown only while nothing is typed and no filter is set.
  const listeEntiere = filtre === FILTRE_TOUS && rechercheDifferee === '';
  const indicateurs = useMemo(
    () =>
      complet
        ? calculerIndicateurs(module, lignes)
        : listeEntiere
          ? (indicateursStockes?.indicateurs ?? null)
          : null,
    [complet, module, lignes, listeEntiere, indicateursStockes],
  );
  /** Number of rows in the list, known before the list is complete when nothing narrows it. */
  const nombreLignes = complet
    ? lignes.length
    : listeEntiere
      ? (indicateursStockes?.nombre ?? null)
      : null;

  // --- selection ----------------------------------------------------------------
  // Stable handlers let the tables skip rendering when only the search box changed.
  const cocher = useCallback(
    (id: string) =>
      setSelection((s) => {
        const n = new Set(s);
        if (n.has(id)) n.delete(id);
        else n.add(id);
        return n;
      }),
    [],
  );
  const lignesRef = useRef(lignes);
  lignesRef.current = lignes;
  const completRef = useRef(complet);
  completRef.current = complet;
  const toutCocher = useCallback(
    () =>
      setSelection((s) => {
        // Select-all means every row of the list, so it waits for the whole list.
        if (!completRef.current) return s;
        const l = lignesRef.current;
        return l.length > 0 && l.every((f) => s.has(String(f.id)))
          ? new Set()
          : new Set(l.map((f) => String(f.id)));
      }),
    [],
  );
  const deselectionner = useCallback((ids: ReadonlySet<string>) => {
    setSelection((s) => new Set([...s].filter((id) => !ids.has(id))));
  }, []);
  const fichesSelectionnees = useMemo(
    () => fiches.filter((f) => selection.has(String(f.id))),
    [fiches, selection],
  );
  const trierPar = useCallback((cle: string) => setTri((t) => triApresClic(t, cle)), []);

  return {
    fiches,
    chargement,
    complet,
    recharger,
    recherche,
    setRecherche,
    filtre,
    setFiltre,
    tri,
    trierPar,
    lignes,
    indicateurs,
    nombreLignes,
    selection,
    cocher,
    toutCocher,
    deselectionner,
    fichesSelectionnees,
    etroit,
    memoriser,
    preparerRetour,
  };
}

export type ListeModule = ReturnType<typeof useListeModule>;
