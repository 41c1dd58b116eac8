// Links each teammate's account to its player's sheet, so that answers for
// matches and sessions carry the roster's names. A link to a sheet deleted
// since is shown as such; the answers then fall back to the account's name.
import { useEffect, useMemo, useState, type ReactElement } from 'react';
import {
  lierCompteJoueur,
  lireJoueursLiens,
  lireLiensJoueurs,
  surveillerTables,
  TABLE_JOUEURS,
  type Compte,
  type Fiche,
  type LiensJoueurs as Liens,
} from '../../core';

const COLLATION = new Intl.Collator('fr');

interface VueLiens {
  liens: Liens;
  joueurs: Map<string, Fiche>;
}

export const MESSAGE_JOUEUR_SUPPRIME =
  'Fiche joueur supprimée : les réponses portent le nom du compte.';

function nomJoueur(fiche: Record<string, unknown>): string {
  const nom = typeof fiche.nom_surnom === 'string' ? fiche.nom_surnom.trim() : '';
  return nom || String(fiche.id ?? '');
}

export function LiensJoueurs({
  comptes,
  utilisateur,
}: {
  comptes: readonly Compte[];
  utilisateur: string;
}): ReactElement | null {
  const [vue, setVue] = useState<VueLiens | null>(null);
  const [message, setMessage] = useState('');
  useEffect(() => {
    let actif = true;
    // Reads queue one after the other, so a later change is never laid
    // under an earlier, slower read.
    let file: Promise<void> = Promise.resolve();
    const enFile = (travail: () => Promise<void>): void => {
      file = file.then(travail).catch(() => undefined);
    };
    enFile(async () => {
      const [liens, joueurs] = await Promise.all([lireLiensJoueurs(), lireJoueursLiens()]);
      if (actif) setVue({ liens, joueurs: joueurs as Map<string, Fiche> });
    });
    // A change reads only what it touched: the whole roster is read once,
    // then only the players a committed write named (all of them when the
    // write named no keys).
    const arreter = surveillerTables(['meta', TABLE_JOUEURS], (modifiees) => {
      const cles = modifiees.get(TABLE_JOUEURS);
      enFile(async () => {
        const liens = modifiees.has('meta') ? await lireLiensJoueurs() : null;
        const lus = modifiees.has(TABLE_JOUEURS)
          ? await lireJoueursLiens(cles ? [...cles] : undefined)
          : null;
        if (!actif) return;
        setVue((v) => {
          if (!v) return v;
          let joueurs = v.joueurs;
          if (lus && !cles) joueurs = lus as Map<string, Fiche>;
          else if (lus) {
            joueurs = new Map(joueurs);
            for (const [id, f] of lus) {
              if (f) joueurs.set(id, f);
              else joueurs.delete(id);
            }
          }
          return { liens: liens ?? v.liens, joueurs };
        });
      });
    });
    return () => {
      actif = false;
      arreter();
    };
  }, []);
  const parId = vue?.joueurs;
  // One choice element per player, kept while the player's name stays: a
  // roster of thousands redraws only the choices that changed.
  const [optionsGardees] = useState(
    () => new Map<string, { nom: string; element: ReactElement }>(),
  );
  const options = useMemo(() => {
    if (!parId) return [];
    const noms = [...parId.values()].map((f) => ({ id: String(f.id), nom: nomJoueur(f) }));
    noms.sort((a, b) => COLLATION.compare(a.nom, b.nom));
    const vus = new Set<string>();
    const liste = noms.map(({ id, nom }) => {
      vus.add(id);
      const gardee = optionsGardees.get(id);
      if (gardee && gardee.nom === nom) return gardee.element;
      const element = (
        <option key={id} value={id}>
          {nom}
        </option>
      );
      optionsGardees.set(id, { nom, element });
      return element;
    });
    for (const id of [...optionsGardees.keys()]) if (!vus.has(id)) optionsGardees.delete(id);
    return liste;
  }, [parId, optionsGardees]);
  const equipiers = comptes.filter((c) => c.role !== 'proprietaire');
  if (!vue || equipiers.length === 0) return null;
  const lier = async (compte: Compte, joueurId: string): Promise<void> => {
    try {
      await lierCompteJoueur(compte.id, joueurId || null, utilisateur);
      setMessage(
        joueurId
          ? `Compte ${compte.identifiant} lié à la fiche de ${nomJoueur(vue.joueurs.get(joueurId) ?? { id: joueurId })}.`
          : `Compte ${compte.identifiant} délié de sa fiche joueur.`,
      );
    } catch (erreur) {
      setMessage(`Lien impossible : ${erreur instanceof Error ? erreur.message : String(erreur)}.`);
    }
  };
  return (
    <div className="kalvor-equipe-ligne" data-testid="liens-joueurs">
      <h3>Fiche joueur de chaque compte</h3>
      {equipiers.map((c) => {
        const lie = vue.liens[c.id] ?? '';
        const perdu = lie !== '' && !vue.joueurs.has(lie);
        return (
          <label key={c.id} className="kalvor-champ" data-testid={`lien-joueur-${c.identifiant}`}>
            <span>
              {c.nom_complet || c.identifiant} ({c.identifiant})
            </span>
            <select
              className="kalvor-input kalvor-select-joueur"
              data-testid={`select-joueur-${c.identifiant}`}
              value={perdu ? '' : lie}
              onChange={(e) => void lier(c, e.target.value)}
            >
              <option value="">— Aucune fiche —</option>
              {options}
            </select>
            {perdu && <span className="kalvor-muted">{MESSAGE_JOUEUR_SUPPRIME}</span>}
          </label>
        );
      })}
      {message && <p role="status">{message}</p>}
    </div>
  );
}
