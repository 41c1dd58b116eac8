// The dual date entry: a masked "JJ/MM/AAAA" text box for typing, beside a calendar
// popover and the engine's own date picker for choosing.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ChangeEvent,
  type ClipboardEvent,
  type KeyboardEvent as EvenementClavierReact,
  type MouseEvent as EvenementSourisReact,
  type TouchEvent as EvenementToucherReact,
} from 'react';
import {
  ANNEE_MAX_CALENDRIER,
  ANNEE_MIN_CALENDRIER,
  composerDateFr,
  dateFrDuJour,
  DELAI_DOUBLE_TOUCHE_MS,
  grilleMois,
  isoVersDateFr,
  JOURS_SEMAINE_FR,
  joursDansMois,
  LONGUEUR_DATE_FR,
  masquerDate,
  moisAnneeInitiaux,
  MOIS_FR,
  segmentSousCurseur,
  verifierDateComplete,
  verifierDateSaisie,
  verifierDateSortie,
} from './regles-date';
import { useFermeture } from '../../../composants';
import { EnteteCalendrier, IconeCalendrier } from './calendrier';
import './saisie-date.css';

export interface ProprietesSaisieDate {
  /** Id of the text box (the form's label points at it). */
  id: string;
  /** Field key used in the test ids; the id when absent. */
  cle?: string;
  /** "JJ/MM/AAAA", a partial entry, or "". */
  valeur: string;
  onChange: (valeur: string) => void;
  requis?: boolean;
  desactive?: boolean;
  /** Field label, used in the calendar's accessible names. */
  libelle?: string;
  'aria-label'?: string;
  'aria-labelledby'?: string;
  'aria-describedby'?: string;
  /** Message of the form's save validation, shown when the field has none of its own. */
  erreurExterne?: string | null;
  /** Told whenever the field's own message changes (null when it clears). */
  onErreur?: (message: string | null) => void;
  onBlur?: () => void;
  onKeyDown?: (evenement: EvenementClavierReact<HTMLInputElement>) => void;
  className?: string;
  title?: string;
}

const DEPLACEMENTS_GRILLE: Record<string, number> = {
  ArrowLeft: -1,
  ArrowRight: 1,
  ArrowUp: -7,
  ArrowDown: 7,
};

/** Caret position in the masked text just after the `n`-th digit. */
function positionApresChiffres(masque: string, n: number): number {
  if (n <= 0) return 0;
  let vus = 0;
  for (let i = 0; i < masque.length; i += 1) {
    if (/\d/.test(masque[i])) {
      vus += 1;
      if (vus === n) return i + 1;
    }
  }
  return masque.length;
}

export function SaisieDate(props: ProprietesSaisieDate) {
  const {
    id,
    valeur,
    onChange,
    requis = false,
    desactive = false,
    erreurExterne,
    onErreur,
    onBlur,
    onKeyDown,
  } = props;
  const cle = props.cle ?? id;
  const libelle = props.libelle ?? props['aria-label'] ?? cle;
  const texte = typeof valeur === 'string' ? valeur : '';

  const [erreur, setErreur] = useState<string | null>(null);
  const [ouvert, setOuvert] = useState(false);
  const [vue, setVue] = useState(() => moisAnneeInitiaux(texte));

  const refChamp = useRef<HTMLDivElement>(null);
  const refSaisie = useRef<HTMLInputElement>(null);
  const refSysteme = useRef<HTMLInputElement>(null);
  const refBouton = useRef<HTMLButtonElement>(null);
  const refPopover = useRef<HTMLDivElement>(null);
  const curseurEnAttente = useRef<number | null>(null);
  const dernierCurseur = useRef<number | null>(null);
  const derniereTouche = useRef(0);
  const derniereValeurEmise = useRef(texte);
  const refOnErreur = useRef(onErreur);
  refOnErreur.current = onErreur;

  const refErreur = useRef<string | null>(null);

  const changerErreur = useCallback((message: string | null) => {
    if (refErreur.current === message) return;
    refErreur.current = message;
    setErreur(message);
    refOnErreur.current?.(message);
  }, []);

  // A value replaced from outside (draft restored, record reloaded) must not keep
  // the message of what was typed before.
  useEffect(() => {
    if (texte !== derniereValeurEmise.current) {
      derniereValeurEmise.current = texte;
      changerErreur(null);
    }
  }, [texte, changerErreur]);

  const emettre = useCallback(
    (nouvelle: string) => {
      derniereValeurEmise.current = nouvelle;
      onChange(nouvelle);
    },
    [onChange],
  );

  // Slashes inserted by the mask would otherwise throw the caret to the end.
  useLayoutEffect(() => {
    const position = curseurEnAttente.current;
    const saisie = refSaisie.current;
    if (position === null || !saisie) return;
    curseurEnAttente.current = null;
    if (saisie.ownerDocument.activeElement === saisie) saisie.setSelectionRange(position, position);
  });

  const fermer = useCallback((rendreFocus: boolean) => {
    setOuvert(false);
    if (rendreFocus) refBouton.current?.focus();
  }, []);

  const synchroniserSysteme = (iso: string) => {
    if (refSysteme.current) refSysteme.current.value = iso;
  };

  useEffect(() => {
    if (desactive) setOuvert(false);
  }, [desactive]);

  // While the popover is open: Escape closes it and goes no further, a press outside
  // the field closes it, and so does Back.
  useFermeture(ouvert, () => fermer(true));
  useEffect(() => {
    if (!ouvert) return undefined;
    const fenetre = refChamp.current?.ownerDocument.defaultView ?? window;
    const document = fenetre.document;
    const surTouche = (evenement: KeyboardEvent) => {
      if (evenement.key !== 'Escape') return;
      evenement.preventDefault();
      evenement.stopImmediatePropagation();
      fermer(true);
    };
    const surPression = (evenement: Event) => {
      const cible = evenement.target;
      if (cible instanceof fenetre.Node && refChamp.current?.contains(cible)) return;
      fermer(false);
    };
    fenetre.addEventListener('keydown', surTouche, true);
    document.addEventListener('mousedown', surPression, true);
    document.addEventListener('touchstart', surPression, true);
    return () => {
      fenetre.removeEventListener('keydown', surTouche, true);
      document.removeEventListener('mousedown', surPression, true);
      document.removeEventListener('touchstart', surPression, true);
    };
  }, [ouvert, fermer]);

  // Keyboard users land on the chosen day (else the first) when the popover opens;
  // later month changes leave the focus where the user put it.
  useEffect(() => {
    if (!ouvert) return;
    const popover = refPopover.current;
    const cible =
      popover?.querySelector<HTMLButtonElement>('[aria-pressed="true"]') ??
      popover?.querySelector<HTMLButtonElement>('.kalvor-cal-jour');
    cible?.focus({ preventScroll: true });
  }, [ouvert]);

  const surSaisie = (evenement: ChangeEvent<HTMLInputElement>) => {
    const brut = evenement.target.value;
    const curseur = evenement.target.selectionStart ?? brut.length;
    const masque = masquerDate(brut);
    const chiffresAvant = brut.slice(0, curseur).replace(/\D/g, '').length;
    const estIso = masque.length === LONGUEUR_DATE_FR && /-/.test(brut);
    curseurEnAttente.current = estIso
      ? masque.length
      : positionApresChiffres(masque, chiffresAvant);
    emettre(masque);
    changerErreur(verifierDateSaisie(masque, requis));
  };

  // The 10-character limit would cut a pasted date against what is already in the
  // box; a whole pasted date replaces the value instead.
  const surCollage = (evenement: ClipboardEvent<HTMLInputElement>) => {
    const colle = masquerDate(evenement.clipboardData.getData('text'));
    if (colle.length !== LONGUEUR_DATE_FR) return;
    evenement.preventDefault();
    curseurEnAttente.current = colle.length;
    emettre(colle);
    changerErreur(verifierDateSaisie(colle, requis));
  };

  const surSortie = () => {
    changerErreur(verifierDateSortie(refSaisie.current?.value ?? texte, requis));
    onBlur?.();
  };

  const selectionnerSegment = (position: number) => {
    const saisie = refSaisie.current;
    if (!saisie) return;
    const [debut, fin] = segmentSousCurseur(position);
    saisie.focus();
    saisie.setSelectionRange(debut, Math.min(fin, saisie.value.length));
  };

  const surClic = (evenement: EvenementSourisReact<HTMLInputElement>) => {
    if (evenement.detail <= 1) dernierCurseur.current = evenement.currentTarget.selectionStart;
  };

  const surDoubleClic = (evenement: EvenementSourisReact<HTMLInputElement>) => {
    selectionnerSegment(dernierCurseur.current ?? evenement.currentTarget.selectionStart ?? 0);
  };

  const surFinToucher = (evenement: EvenementToucherReact<HTMLInputElement>) => {
    const maintenant = Date.now();
    if (maintenant - derniereTouche.current <= DELAI_DOUBLE_TOUCHE_MS) {
      // The engine's own double-tap word selection would undo ours.
      evenement.preventDefault();
      derniereTouche.current = 0;
      selectionnerSegment(dernierCurseur.current ?? evenement.currentTarget.selectionStart ?? 0);
      return;
    }
    derniereTouche.current = maintenant;
  };

  const basculerCalendrier = () => {
    if (desactive) return;
    if (ouvert) {
      fermer(false);
      return;
    }
    const resultat = verifierDateComplete(texte);
    if (resultat.ok) synchroniserSysteme(resultat.iso);
    setVue(moisAnneeInitiaux(texte));
    setOuvert(true);
  };

  const appliquerDate = (dateFr: string) => {
    const resultat = verifierDateComplete(dateFr);
    emettre(dateFr);
    changerErreur(resultat.ok ? null : resultat.message);
    synchroniserSysteme(resultat.ok ? resultat.iso : '');
    fermer(true);
  };

  const choisirJour = (jour: number) => appliquerDate(composerDateFr(jour, vue.mois, vue.annee));

  const choisirAujourdhui = () => appliquerDate(dateFrDuJour());

  // Arrow keys walk the day grid (a week up or down) instead of thirty Tab presses.
  const surToucheGrille = (evenement: EvenementClavierReact<HTMLDivElement>) => {
    const pas = DEPLACEMENTS_GRILLE[evenement.key];
    const jour = Number((evenement.target as HTMLElement).dataset.jour);
    if (pas === undefined || !jour) return;
    evenement.preventDefault();
    const suivant = Math.min(joursDansMois(vue.annee, vue.mois), Math.max(1, jour + pas));
    refPopover.current?.querySelector<HTMLButtonElement>(`[data-jour="${suivant}"]`)?.focus();
  };

  const ouvrirSysteme = () => {
    const systeme = refSysteme.current;
    if (!systeme) return;
    if (typeof systeme.showPicker === 'function') {
      try {
        systeme.showPicker();
        return;
      } catch {
        // Some engines refuse the picker call on a hidden input: a click still works.
      }
    }
    systeme.click();
  };

  const surDateSysteme = (evenement: ChangeEvent<HTMLInputElement>) => {
    const dateFr = isoVersDateFr(evenement.target.value);
    if (dateFr === null) return;
    const resultat = verifierDateComplete(dateFr);
    emettre(dateFr);
    changerErreur(resultat.ok ? null : resultat.message);
    fermer(false);
  };

  const messageAffiche = erreur ?? erreurExterne ?? null;
  const idErreur = `erreur-date-${cle}`;
  const decrit = [props['aria-describedby'], messageAffiche ? idErreur : null]
    .filter(Boolean)
    .join(' ');

  const dateVue = verifierDateComplete(texte);
  const jourMarque =
    dateVue.ok && dateVue.mois === vue.mois && dateVue.annee === vue.annee ? dateVue.jour : null;
  const maintenant = new Date();
  const jourAujourdhui =
    maintenant.getMonth() + 1 === vue.mois && maintenant.getFullYear() === vue.annee
      ? maintenant.getDate()
      : null;

  return (
    <div
      ref={refChamp}
      className={['kalvor-saisie-date', props.className].filter(Boolean).join(' ')}
      data-ouvert={ouvert ? '1' : undefined}
    >
      <div
        className={[
          'kalvor-saisie-date-ligne',
          messageAffiche ? 'kalvor-saisie-date-invalide' : '',
          desactive ? 'kalvor-saisie-date-desactivee' : '',
        ]
          .filter(Boolean)
          .join(' ')}
      >
        <input
          ref={refSaisie}
          id={id}
          type="text"
          className="kalvor-saisie-date-texte"
          data-testid={`champ-${cle}`}
          data-date-fr="1"
          inputMode="numeric"
          maxLength={LONGUEUR_DATE_FR}
          placeholder="JJ/MM/AAAA"
          autoComplete="off"
          autoCorrect="off"
          spellCheck={false}
          value={texte}
          disabled={desactive}
          aria-required={requis || undefined}
          title={props.title}
          aria-label={props['aria-label']}
          aria-labelledby={props['aria-labelledby']}
          aria-describedby={decrit || undefined}
          aria-invalid={messageAffiche ? true : undefined}
          onChange={surSaisie}
          onBlur={surSortie}
          onPaste={surCollage}
          onKeyDown={onKeyDown}
          onClick={surClic}
          onDoubleClick={surDoubleClic}
          onTouchEnd={surFinToucher}
        />
        <button
          ref={refBouton}
          type="button"
          className="kalvor-saisie-date-bouton"
          data-testid={`calendrier-${cle}`}
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${libelle}`}
          aria-haspopup="dialog"
          aria-expanded={ouvert}
          disabled={desactive}
          onClick={basculerCalendrier}
        >
          <IconeCalendrier />
        </button>
        <input
          ref={refSysteme}
          type="date"
          className="kalvor-saisie-date-systeme"
          data-testid={`datepicker-${cle}`}
          tabIndex={-1}
          aria-hidden="true"
          min={`${ANNEE_MIN_CALENDRIER}-01-01`}
          max={`${ANNEE_MAX_CALENDRIER}-12-31`}
          disabled={desactive}
          onChange={surDateSysteme}
        />
      </div>
      {ouvert && (
        <div
          ref={refPopover}
          className="kalvor-cal-popover"
          role="dialog"
          aria-label={`Calendrier ${libelle}`}
          data-testid={`calendrier-popover-${cle}`}
        >
          <EnteteCalendrier cle={cle} vue={vue} setVue={setVue} />
          <div className="kalvor-cal-grille" onKeyDown={surToucheGrille}>
            {JOURS_SEMAINE_FR.map((jour) => (
              <span key={jour} className="kalvor-cal-tete" aria-hidden="true">
                {jour}
              </span>
            ))}
            {grilleMois(vue.annee, vue.mois).map((jour, i) =>
              jour === null ? (
                <span key={`vide-${i}`} className="kalvor-cal-vide" />
              ) : (
                <button
                  key={jour}
                  type="button"
                  className={[
                    'kalvor-cal-jour',
                    jour === jourMarque ? 'kalvor-cal-jour-choisi' : '',
                    jour === jourAujourdhui ? 'kalvor-cal-jour-aujourdhui' : '',
                  ]
                    .filter(Boolean)
                    .join(' ')}
                  data-testid={`cal-jour-${cle}-${jour}`}
                  data-jour={jour}
                  aria-label={`${jour} ${MOIS_FR[vue.mois - 1].toLowerCase()} ${vue.annee}`}
                  aria-pressed={jour === jourMarque}
                  aria-current={jour === jourAujourdhui ? 'date' : undefined}
                  onClick={() => choisirJour(jour)}
                >
                  {jour}
                </button>
              ),
            )}
          </div>
          <div className="kalvor-cal-pied">
            <button type="button" className="kalvor-cal-action" onClick={choisirAujourdhui}>
              Aujourd&apos;hui
            </button>
            <button
              type="button"
              className="kalvor-cal-action"
              title="Sélecteur système"
              onClick={ouvrirSysteme}
            >
              Système
            </button>
            <button type="button" className="kalvor-cal-action" onClick={() => fermer(true)}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {messageAffiche && (
        <div
          id={idErreur}
          className="kalvor-saisie-date-erreur"
          data-testid={idErreur}
          role="alert"
        >
          {messageAffiche}
        </div>
      )}
    </div>
  );
}
