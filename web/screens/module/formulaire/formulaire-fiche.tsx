// The generic record form: one component for every module, driven by the
// catalogue. It holds no record state of its own; the module view does.
import { useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import { ListeDeroulante, MessageErreurChamp, useErreursChamps } from '../../../composants';
import type { DefinitionChamp, DefinitionModule } from '../../../core';
import { SaisieDate } from '../saisie-date/saisie-date';
import {
  agencementLarge,
  agencementTelephone,
  type ColonneTelephone,
  type PlaceChamp,
} from './agencement';
import { formaterValeurChamp } from './formats';
import {
  aideChamp,
  estCleTelephone,
  infobulleChamp,
  libelleCourt,
  placeholderChamp,
} from './libelles';
import {
  champRequis,
  afficherNombre,
  lireSaisieNombre,
  nettoyerSaisieNombre,
  type ValeursFormulaire,
} from './saisie';
import './formulaire.css';

export interface ProprietesFormulaire {
  module: DefinitionModule;
  devise: string;
  /** Values with the computed fields already recomputed. */
  valeurs: ValeursFormulaire;
  erreurs: Record<string, string>;
  edition: boolean;
  enCours?: boolean;
  onChange: (cle: string, valeur: unknown) => void;
  onEnregistrer: () => void;
  onAnnuler: () => void;
  /** Extra controls in the heading (the training-mode switch, when the shell offers it). */
  enteteExtra?: ReactNode;
}

function texteValeur(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

/** Position in `brut` of the caret that sat after `position` characters of `groupe`. */
function positionDansBrut(groupe: string, brut: string, position: number): number {
  const utiles = groupe.slice(0, position).replace(/\s/g, '').length;
  return Math.min(utiles, brut.length);
}

function ChampNombre(props: {
  champ: DefinitionChamp;
  valeur: unknown;
  compact: boolean;
  commun: Record<string, unknown>;
  onChange: (valeur: unknown) => void;
  /** The box's own verdict on its text (null when it reads as a number). */
  onRefus: (message: string | null) => void;
}) {
  const [focus, setFocus] = useState(false);
  // A lone "-" stores nothing yet but must stay on screen, or a negative
  // number could never be typed one key at a time.
  const [enAttente, setEnAttente] = useState<string | null>(null);
  return (
    <input
      {...props.commun}
      type="text"
      inputMode="numeric"
      className={props.compact ? 'kalvor-input kalvor-input-centre' : 'kalvor-input'}
      value={focus && enAttente !== null ? enAttente : afficherNombre(props.valeur, focus)}
      onFocus={(e) => {
        // Focus swaps "60 000" for "60000". Done here, on the element itself,
        // before anything else runs: the selection the browser made (Tab
        // selects everything, a click places the caret) is carried over to
        // the raw digits, and React later finds the text already in place and
        // leaves the selection alone. Otherwise the next keystroke would
        // append to the old amount instead of replacing it.
        const cible = e.currentTarget;
        const groupe = cible.value;
        const brut = afficherNombre(props.valeur, true);
        if (brut !== groupe) {
          const debut = cible.selectionStart ?? groupe.length;
          const fin = cible.selectionEnd ?? groupe.length;
          const tout = groupe.length > 0 && debut === 0 && fin === groupe.length;
          cible.value = brut;
          if (tout) cible.setSelectionRange(0, brut.length);
          else
            cible.setSelectionRange(
              positionDansBrut(groupe, brut, debut),
              positionDansBrut(groupe, brut, fin),
            );
        }
        setFocus(true);
      }}
      onBlur={(e) => {
        setFocus(false);
        setEnAttente(null);
        // A separator left waiting for digits ("75.") is an error once the user moves on.
        const lecture = lireSaisieNombre(e.target.value, props.champ);
        props.onRefus(lecture.etat === 'ok' ? null : lecture.message);
      }}
      onChange={(e) => {
        const texte = e.target.value;
        const lecture = lireSaisieNombre(texte, props.champ);
        if (lecture.etat === 'ok') {
          setEnAttente(lecture.valeur === '' ? nettoyerSaisieNombre(texte) : null);
          props.onChange(lecture.valeur);
          props.onRefus(null);
          return;
        }
        // The text stays as typed and is stored as text, which the save
        // refuses: no other number ever takes its place silently.
        setEnAttente(null);
        props.onChange(texte.trim());
        props.onRefus(lecture.etat === 'erreur' ? lecture.message : null);
      }}
    />
  );
}

function Champ(props: {
  champ: DefinitionChamp;
  place: PlaceChamp;
  colonne: ColonneTelephone;
  devise: string;
  valeur: unknown;
  /** Whether the field must be filled with the record's current values. */
  requis: boolean;
  erreur?: string;
  onChange: (valeur: unknown) => void;
}) {
  const { champ, place, devise, valeur, erreur, requis } = props;
  // The number box's verdict on what is being typed, before any save.
  const [refus, setRefus] = useState<string | null>(null);
  const erreurAffichee = refus ?? erreur;
  const id = `f-${champ.cle}`;
  const court = libelleCourt(champ, devise);
  const aide = aideChamp(champ);
  const estDate = champ.type === 'date';
  const idAide = `${id}-aide`;
  const idErreur = `${id}-erreur`;
  const commun = {
    id,
    name: champ.cle,
    'data-testid': `champ-${champ.cle}`,
    placeholder: placeholderChamp(champ),
    'aria-invalid': erreurAffichee ? true : undefined,
    'aria-describedby': erreurAffichee ? `${idAide} ${idErreur}` : idAide,
    'aria-required': requis ? true : undefined,
  };
  let saisie: ReactNode;
  switch (champ.type) {
    case 'select':
    case 'statut':
      saisie = (
        <ListeDeroulante
          {...commun}
          className="kalvor-input"
          title={texteValeur(valeur) || undefined}
          value={texteValeur(valeur)}
          onChange={(e) => props.onChange(e.target.value)}
        >
          <option value="">Sélectionner...</option>
          {(champ.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </ListeDeroulante>
      );
      break;
    case 'textarea':
      saisie = (
        <textarea
          {...commun}
          className="kalvor-input kalvor-textarea"
          rows={3}
          value={texteValeur(valeur)}
          onChange={(e) => props.onChange(e.target.value)}
        />
      );
      break;
    case 'calcule':
      saisie = (
        <input
          {...commun}
          type="text"
          readOnly
          className="kalvor-input kalvor-input-calcule"
          value={formaterValeurChamp(champ, valeur, devise)}
        />
      );
      break;
    case 'date':
      saisie = (
        <SaisieDate
          id={id}
          cle={champ.cle}
          valeur={texteValeur(valeur)}
          requis={requis}
          libelle={court}
          erreurExterne={erreur ?? null}
          onChange={(v) => props.onChange(v)}
        />
      );
      break;
    case 'entier':
    case 'montant':
      saisie = (
        <ChampNombre
          champ={champ}
          valeur={valeur}
          compact={place.profil === 'compact'}
          commun={commun}
          onChange={props.onChange}
          onRefus={setRefus}
        />
      );
      break;
    default: {
      const telephone = estCleTelephone(champ.cle);
      saisie = (
        <input
          {...commun}
          type={telephone ? 'tel' : 'text'}
          inputMode={telephone ? 'tel' : undefined}
          autoComplete={telephone ? 'tel' : 'off'}
          className={champ.auto ? 'kalvor-input kalvor-input-auto' : 'kalvor-input'}
          value={texteValeur(valeur)}
          onChange={(e) => props.onChange(e.target.value)}
        />
      );
    }
  }
  const style = { '--kalvor-ratio': `${place.ratioPct}%` } as CSSProperties;
  return (
    <div
      className="kalvor-champ"
      style={style}
      data-ratio-pct={place.ratioPct}
      data-profil-largeur={place.profil}
      data-ligne-form={place.ligne}
      data-mob-col={props.colonne}
    >
      <div className="kalvor-champ-tete">
        <label htmlFor={id} title={infobulleChamp(champ)}>
          <span className="kalvor-champ-libelle">{court}</span>
          {requis ? <span className="kalvor-champ-requis">{'\u00a0*'}</span> : null}
        </label>
        {!estDate && (
          <span className="kalvor-aide-marque" title={aide} aria-hidden="true">
            ?
          </span>
        )}
      </div>
      {saisie}
      {!estDate && (
        <small id={idAide} className="kalvor-champ-aide">
          {aide}
        </small>
      )}
      {erreurAffichee && !estDate && (
        <MessageErreurChamp id={idErreur} cle={champ.cle} texte={erreurAffichee} />
      )}
    </div>
  );
}

export function FormulaireFiche(props: ProprietesFormulaire) {
  const { module, devise } = props;
  const lignes = useMemo(() => agencementLarge(module.champs), [module]);
  const colonnes = useMemo(() => agencementTelephone(module.champs, devise), [module, devise]);
  const champs = useMemo(() => new Map(module.champs.map((c) => [c.cle, c])), [module]);
  // A save's messages stay until the field they speak of changes.
  const erreurs = useErreursChamps(props.erreurs);
  const changer = (cle: string, valeur: unknown) => {
    erreurs.changer(cle);
    props.onChange(cle, valeur);
  };
  return (
    <section className="kalvor-carte kalvor-formulaire" data-testid={`formulaire-${module.id}`}>
      <div className="kalvor-formulaire-entete">
        <h2>
          {props.edition ? 'Modifier — ' : 'Enregistrer — '}
          {module.objetCentral}
        </h2>
        {props.enteteExtra}
      </div>
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          props.onEnregistrer();
        }}
      >
        <div className="kalvor-grille-form" data-agencement-adaptatif="1">
          {lignes.map((ligne, n) => (
            <div
              className="kalvor-ligne-form"
              key={n}
              style={
                {
                  '--kalvor-colonnes-ligne': ligne
                    .map((place) => `minmax(0, ${place.ratioPct}fr)`)
                    .join(' '),
                } as CSSProperties
              }
            >
              {ligne.map((place) => {
                const champ = champs.get(place.cle)!;
                return (
                  <Champ
                    key={place.cle}
                    champ={champ}
                    place={place}
                    colonne={colonnes[place.cle]}
                    devise={devise}
                    valeur={props.valeurs[place.cle]}
                    requis={champRequis(champ, props.valeurs)}
                    erreur={erreurs.erreur(place.cle)}
                    onChange={(v) => changer(place.cle, v)}
                  />
                );
              })}
            </div>
          ))}
        </div>
        <div className="kalvor-formulaire-actions">
          <button type="button" className="kalvor-btn" onClick={props.onAnnuler}>
            Annuler
          </button>
          <button
            type="submit"
            className="kalvor-btn kalvor-btn-primaire"
            data-testid="bouton-enregistrer"
            disabled={props.enCours}
          >
            {props.edition ? 'Mettre à jour' : 'Enregistrer'}
          </button>
        </div>
      </form>
    </section>
  );
}
