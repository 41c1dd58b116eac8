// The line-up on a match sheet: the pitch of the match's scheme with one
// button per position, the roster and the bench. Everything is a button, so a
// tap or the keyboard (Tab, then Enter or Space) places a player: choose a
// player then a position, or a position then a player. The line-up is saved
// with the match through the module's ordinary save, with its version check.
// A finger or a mouse may also drag a player: from the roster or a position
// onto a position, the bench or back to the roster.
import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as EvenementPointeur,
} from 'react';
import { ouvrirWhatsApp } from '../../../bridge';
import { useSession } from '../../../composants';
import { moduleParId, type DefinitionModule, type ValeursFiche } from '../../../core';
import {
  CLE_COMPOSITION,
  lireComposition,
  resoudreSchema,
  texteNumero,
  valeurComposition,
  type CompositionMatch,
} from '../../../documents';
import { enregistrerDansSource, type SourceFiches } from '../source';
import { messageConvocation } from './convocation-whatsapp';
import {
  avertissementsComposition,
  confronterEffectif,
  echangerPostes,
  joueurDeFiche,
  mettreSurBanc,
  placer,
  retirer,
  STATUTS_INAPTES,
  type JoueurEffectif,
} from './regles-composition';
import './editeur-composition.css';

type Selection = { joueur: string } | { poste: string } | null;

/**
 * On the roster a finger first scrolls the page: a drag starts only once it
 * has rested this long on a player. Positions on the pitch drag at once.
 */
export const APPUI_AVANT_GLISSER_MS = 250;
/** Movement past which a press is a drag (mouse) or a scroll (finger on the roster). */
const SEUIL_GLISSER_PX = 8;

interface Glisse {
  source: { joueur: string } | { poste: string };
  pointeur: number;
  x: number;
  y: number;
  actif: boolean;
  minuterie: ReturnType<typeof setTimeout> | null;
}

/** The drop target under a point: "poste:<code>", "banc" or "effectif". */
function cibleSous(x: number, y: number): string | null {
  const element = document.elementFromPoint(x, y);
  return element?.closest<HTMLElement>('[data-cible-compo]')?.dataset.cibleCompo ?? null;
}

export interface ProprietesEditeurComposition {
  module: DefinitionModule;
  fiche: ValeursFiche;
  source: SourceFiches;
  utilisateur: string;
  modeFormation: boolean;
  peutEcrire: boolean;
  /** The saved record, to show it and refresh the list. */
  apresEnregistrement: (fiche: ValeursFiche) => void;
}

export function EditeurComposition({
  module,
  fiche,
  source,
  utilisateur,
  modeFormation,
  peutEcrire,
  apresEnregistrement,
}: ProprietesEditeurComposition) {
  const { structure } = useSession();
  const lue = useMemo(
    () => lireComposition(fiche[CLE_COMPOSITION], fiche.schema_tactique),
    [fiche],
  );
  const { postes } = resoudreSchema(lue.composition.schema);
  const [effectif, setEffectif] = useState<JoueurEffectif[] | null>(null);
  const [composition, setComposition] = useState<CompositionMatch>(lue.composition);
  const [messagesLecture, setMessagesLecture] = useState<string[]>(lue.messages);
  const [selection, setSelection] = useState<Selection>(null);
  const [sale, setSale] = useState(false);
  const [enCours, setEnCours] = useState(false);
  const [message, setMessage] = useState('');
  const glisse = useRef<Glisse | null>(null);
  const [glisseActif, setGlisseActif] = useState(false);
  const [survol, setSurvol] = useState<string | null>(null);
  // The click that may follow a drop must not select what was dropped.
  const clicApresDepot = useRef(false);
  const section = useRef<HTMLElement | null>(null);

  // A drag under way keeps the page still: React's touch listeners are
  // passive and cannot stop the scroll, so this one is added by hand.
  useEffect(() => {
    const el = section.current;
    if (!el) return;
    const retenir = (e: TouchEvent) => {
      if (glisse.current?.actif) e.preventDefault();
    };
    el.addEventListener('touchmove', retenir, { passive: false });
    return () => el.removeEventListener('touchmove', retenir);
  }, []);

  useEffect(() => {
    const joueurs = moduleParId('module1');
    if (!joueurs) return;
    let actif = true;
    source
      .lire(joueurs, modeFormation)
      .then((fiches) => {
        if (!actif) return;
        const liste = fiches
          .map(joueurDeFiche)
          .sort(
            (a, b) => (a.numero ?? 999) - (b.numero ?? 999) || a.nom.localeCompare(b.nom, 'fr'),
          );
        const confronte = confronterEffectif(lue.composition, liste);
        setEffectif(liste);
        setComposition(confronte.composition);
        setMessagesLecture([...lue.messages, ...confronte.messages]);
        setSale(confronte.messages.length > 0);
      })
      .catch((e: unknown) => {
        if (actif) setMessage(`Lecture de l'effectif impossible : ${String(e)}`);
      });
    return () => {
      actif = false;
    };
  }, [source, modeFormation, lue]);

  const parId = useMemo(() => new Map((effectif ?? []).map((j) => [j.id, j])), [effectif]);
  const avertissements = avertissementsComposition(composition, effectif ?? []);
  const parPoste = new Map(composition.titulaires.map((t) => [t.poste, t]));
  const placeDe = (id: string): string => {
    const t = composition.titulaires.find((x) => x.joueur_id === id);
    if (t) return t.poste;
    return composition.remplacants.some((r) => r.joueur_id === id) ? 'Banc' : '';
  };

  const changer = (c: CompositionMatch) => {
    setComposition(c);
    setSelection(null);
    setSale(true);
    setMessage('');
  };

  const choisirJoueur = (j: JoueurEffectif) => {
    if (!peutEcrire || clicApresDepot.current) return;
    if (selection && 'poste' in selection) changer(placer(composition, j, selection.poste));
    else if (selection && 'joueur' in selection && selection.joueur === j.id) setSelection(null);
    else setSelection({ joueur: j.id });
  };

  const choisirPoste = (code: string) => {
    if (!peutEcrire || clicApresDepot.current) return;
    if (selection && 'joueur' in selection) {
      const j = parId.get(selection.joueur);
      if (j) changer(placer(composition, j, code));
      return;
    }
    if (selection && 'poste' in selection) {
      if (selection.poste === code) setSelection(null);
      else changer(echangerPostes(composition, selection.poste, code));
      return;
    }
    setSelection({ poste: code });
  };

  const joueurSelectionne = (): JoueurEffectif | undefined => {
    if (!selection) return undefined;
    if ('joueur' in selection) return parId.get(selection.joueur);
    const t = parPoste.get(selection.poste);
    return t ? parId.get(t.joueur_id) : undefined;
  };

  const finirGlisse = () => {
    const g = glisse.current;
    if (g?.minuterie) clearTimeout(g.minuterie);
    glisse.current = null;
    setGlisseActif(false);
    setSurvol(null);
  };

  const commencerGlisse = (e: EvenementPointeur<HTMLElement>, source: Glisse['source']) => {
    if (!peutEcrire || e.button !== 0) return;
    finirGlisse();
    const g: Glisse = {
      source,
      pointeur: e.pointerId,
      x: e.clientX,
      y: e.clientY,
      actif: false,
      minuterie: null,
    };
    if (e.pointerType === 'touch' && 'joueur' in source) {
      g.minuterie = setTimeout(() => {
        g.minuterie = null;
        g.actif = true;
        setGlisseActif(true);
      }, APPUI_AVANT_GLISSER_MS);
    }
    glisse.current = g;
  };

  const suivreGlisse = (e: EvenementPointeur<HTMLElement>) => {
    const g = glisse.current;
    if (!g || g.pointeur !== e.pointerId) return;
    if (!g.actif) {
      if (Math.hypot(e.clientX - g.x, e.clientY - g.y) < SEUIL_GLISSER_PX) return;
      // A finger moving off a roster player before the hold scrolls the page.
      if (g.minuterie) {
        finirGlisse();
        return;
      }
      g.actif = true;
      setGlisseActif(true);
    }
    setSurvol(cibleSous(e.clientX, e.clientY));
  };

  const deposer = (source: Glisse['source'], cible: string | null) => {
    const joueur =
      'joueur' in source
        ? parId.get(source.joueur)
        : parId.get(parPoste.get(source.poste)?.joueur_id ?? '');
    if (!cible || !joueur) return;
    if (cible.startsWith('poste:')) {
      const code = cible.slice('poste:'.length);
      if ('poste' in source) {
        if (source.poste !== code) changer(echangerPostes(composition, source.poste, code));
      } else {
        changer(placer(composition, joueur, code));
      }
    } else if (cible === 'banc') {
      changer(mettreSurBanc(composition, joueur));
    } else if (cible === 'effectif' && placeDe(joueur.id)) {
      changer(retirer(composition, joueur.id));
    }
  };

  const lacherGlisse = (e: EvenementPointeur<HTMLElement>) => {
    const g = glisse.current;
    if (!g || g.pointeur !== e.pointerId) return;
    const actif = g.actif;
    finirGlisse();
    if (!actif) return;
    clicApresDepot.current = true;
    setTimeout(() => (clicApresDepot.current = false), 0);
    deposer(g.source, cibleSous(e.clientX, e.clientY));
  };

  const enregistrer = async (): Promise<void> => {
    if (enCours) return;
    setEnCours(true);
    setMessage('');
    try {
      // A fresh write id: the store answers a known op_uuid as an already applied replay.
      const valeurs: ValeursFiche = { ...fiche, [CLE_COMPOSITION]: valeurComposition(composition) };
      delete valeurs.op_uuid;
      const reponse = await enregistrerDansSource(
        source,
        module,
        valeurs,
        {
          utilisateur,
          modeFormation,
          versionBase:
            typeof fiche.version_enregistrement === 'number'
              ? fiche.version_enregistrement
              : undefined,
        },
        'Composition non enregistrée',
      );
      if (!reponse.ok) {
        setMessage(
          reponse.message ||
            (reponse.conflit
              ? 'Ce match a été modifié ailleurs entre-temps : rouvrez sa fiche pour reprendre sa dernière version.'
              : 'Composition non enregistrée.'),
        );
        return;
      }
      setSale(false);
      setMessagesLecture([]);
      setMessage(
        `Composition enregistrée : ${composition.titulaires.length} titulaire(s), ${composition.remplacants.length} remplaçant(s).`,
      );
      apresEnregistrement(reponse.fiche);
    } finally {
      setEnCours(false);
    }
  };

  /** The squad as shown (unsaved moves included), with the match's day, time and pitch. */
  const convoquer = async (): Promise<void> => {
    const texte = messageConvocation(fiche, composition, effectif ?? [], structure.nomOrganisme);
    const r = await ouvrirWhatsApp(texte);
    setMessage(r.message);
  };

  const choisi = joueurSelectionne();
  const estChoisi = (s: Selection) =>
    !!selection &&
    !!s &&
    (('joueur' in s && 'joueur' in selection && s.joueur === selection.joueur) ||
      ('poste' in s && 'poste' in selection && s.poste === selection.poste));

  return (
    <section
      ref={section}
      className={`kalvor-carte kalvor-composition${glisseActif ? ' kalvor-composition-glisse' : ''}`}
      data-testid="composition-match"
      data-glisse={glisseActif ? 'actif' : undefined}
      onPointerMove={suivreGlisse}
      onPointerUp={lacherGlisse}
      onPointerCancel={finirGlisse}
    >
      <h3>{`Composition tactique — ${composition.schema}`}</h3>
      {messagesLecture.map((m) => (
        <p key={m} className="kalvor-muted" data-testid="message-lecture-composition">
          {m}
        </p>
      ))}
      {avertissements.length > 0 && (
        <ul className="kalvor-composition-avertissements" data-testid="avertissements-composition">
          {avertissements.map((a) => (
            <li key={a} role="alert">
              {a}
            </li>
          ))}
        </ul>
      )}
      {peutEcrire && (
        <p className="kalvor-muted kalvor-composition-aide">
          {choisi
            ? `${choisi.nom} choisi : touchez un poste, « Banc » ou « Retirer ».`
            : selection && 'poste' in selection
              ? 'Poste choisi : touchez un joueur de l’effectif ou un autre poste pour échanger.'
              : 'Touchez un joueur puis un poste (ou un poste puis un joueur).'}
        </p>
      )}
      <div className="kalvor-composition-corps">
        <div className="kalvor-terrain" data-testid="terrain-composition">
          <svg
            className="kalvor-terrain-fond"
            viewBox="0 0 68 100"
            preserveAspectRatio="none"
            aria-hidden="true"
          >
            <rect x="1" y="1" width="66" height="98" />
            <line x1="1" y1="50" x2="67" y2="50" />
            <circle cx="34" cy="50" r="9" />
            <rect x="14" y="1" width="40" height="16" />
            <rect x="25" y="1" width="18" height="6" />
            <rect x="14" y="83" width="40" height="16" />
            <rect x="25" y="93" width="18" height="6" />
          </svg>
          {postes.map((poste) => {
            const t = parPoste.get(poste.code);
            return (
              <button
                key={poste.code}
                type="button"
                className={`kalvor-poste${t ? ' kalvor-poste-occupe' : ''}${survol === `poste:${poste.code}` ? ' kalvor-cible-survolee' : ''}`}
                data-cible-compo={`poste:${poste.code}`}
                onPointerDown={(e) => t && commencerGlisse(e, { poste: poste.code })}
                style={{ left: `${poste.x * 100}%`, top: `${poste.y * 100}%` }}
                data-testid={`poste-${poste.code}`}
                aria-pressed={estChoisi({ poste: poste.code })}
                aria-label={`${poste.libelle} : ${t ? `${t.nom}, n° ${texteNumero(t.numero)}` : 'libre'}`}
                disabled={!peutEcrire}
                onClick={() => choisirPoste(poste.code)}
              >
                <span className="kalvor-poste-rond">{t ? texteNumero(t.numero) : poste.code}</span>
                {t && <span className="kalvor-poste-nom">{t.nom}</span>}
              </button>
            );
          })}
        </div>
        <div className="kalvor-composition-effectif">
          <h4>Effectif</h4>
          {effectif === null ? (
            <p className="kalvor-muted">Lecture de l'effectif…</p>
          ) : effectif.length === 0 ? (
            <p className="kalvor-muted">Aucun joueur dans l'effectif.</p>
          ) : (
            <ul
              className={`kalvor-composition-liste${survol === 'effectif' ? ' kalvor-cible-survolee' : ''}`}
              data-cible-compo="effectif"
            >
              {effectif.map((j) => {
                const place = placeDe(j.id);
                const inapte = (STATUTS_INAPTES as readonly string[]).includes(j.statut);
                return (
                  <li key={j.id}>
                    <button
                      type="button"
                      className={`kalvor-joueur-compo${inapte ? ' kalvor-joueur-inapte' : ''}`}
                      data-testid={`joueur-compo-${j.id}`}
                      onPointerDown={(e) => commencerGlisse(e, { joueur: j.id })}
                      aria-pressed={estChoisi({ joueur: j.id })}
                      disabled={!peutEcrire}
                      onClick={() => choisirJoueur(j)}
                    >
                      <span className="kalvor-joueur-numero">{texteNumero(j.numero)}</span>
                      <span className="kalvor-joueur-nom">{j.nom}</span>
                      <span className="kalvor-joueur-place">
                        {place}
                        {inapte ? ` ${place ? '· ' : ''}${j.statut}` : ''}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
          {peutEcrire && (
            <div className="kalvor-composition-actions">
              <button
                type="button"
                className="kalvor-btn kalvor-btn-compact"
                data-testid="btn-compo-banc"
                data-cible-compo="banc"
                disabled={!choisi}
                onClick={() => choisi && changer(mettreSurBanc(composition, choisi))}
              >
                Banc
              </button>
              <button
                type="button"
                className="kalvor-btn kalvor-btn-compact"
                data-testid="btn-compo-retirer"
                disabled={!choisi}
                onClick={() => choisi && changer(retirer(composition, choisi.id))}
              >
                Retirer
              </button>
            </div>
          )}
          <h4>{`Remplaçants (${composition.remplacants.length})`}</h4>
          <p
            data-testid="banc-composition"
            data-cible-compo="banc"
            className={`kalvor-composition-banc${survol === 'banc' ? ' kalvor-cible-survolee' : ''}`}
          >
            {composition.remplacants.length === 0
              ? 'Aucun remplaçant.'
              : composition.remplacants
                  .map((r) => `${r.nom} (n° ${texteNumero(r.numero)})`)
                  .join(', ')}
          </p>
        </div>
      </div>
      {peutEcrire && (
        <div className="kalvor-composition-pied">
          <button
            type="button"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="btn-enregistrer-composition"
            disabled={enCours || !sale}
            onClick={() => void enregistrer()}
          >
            {enCours ? 'Enregistrement…' : 'Enregistrer la composition'}
          </button>
          <span className="kalvor-muted">
            {`${composition.titulaires.length}/${postes.length} titulaires`}
            {sale ? ' · modifications non enregistrées' : ''}
          </span>
        </div>
      )}
      <div className="kalvor-composition-pied">
        <button
          type="button"
          className="kalvor-btn"
          data-testid="btn-convoquer-whatsapp"
          disabled={effectif === null}
          onClick={() => void convoquer()}
        >
          Convoquer sur WhatsApp
        </button>
      </div>
      {message && (
        <p role="status" data-testid="message-composition">
          {message}
        </p>
      )}
    </section>
  );
}
