// Links each teammate's account to its player's sheet, so that answers for
// matches and sessions carry the roster's names. A link to a sheet deleted
// since is shown as such; the answers then fall back to the account's name.
import { useEffect, useState, type ReactElement } from 'react';
import {
  lierCompteJoueur,
  lireVueDisponibilites,
  surveillerTables,
  TABLES_VUE_DISPONIBILITES,
  type Compte,
  type VueDisponibilites,
} from '../../core';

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
  const [vue, setVue] = useState<VueDisponibilites | null>(null);
  const [message, setMessage] = useState('');
  useEffect(() => {
    let actif = true;
    const lire = (): void => {
      lireVueDisponibilites()
        .then((v) => {
          if (actif) setVue(v);
        })
        .catch(() => undefined);
    };
    lire();
    const arreter = surveillerTables(TABLES_VUE_DISPONIBILITES, lire);
    return () => {
      actif = false;
      arreter();
    };
  }, []);
  const equipiers = comptes.filter((c) => c.role !== 'proprietaire');
  if (!vue || equipiers.length === 0) return null;
  const joueurs = [...vue.joueurs.values()]
    .filter((f) => f.est_formation !== true)
    .sort((a, b) => nomJoueur(a).localeCompare(nomJoueur(b), 'fr'));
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
              className="kalvor-input"
              data-testid={`select-joueur-${c.identifiant}`}
              value={perdu ? '' : lie}
              onChange={(e) => void lier(c, e.target.value)}
            >
              <option value="">— Aucune fiche —</option>
              {joueurs.map((j) => (
                <option key={j.id} value={j.id}>
                  {nomJoueur(j)}
                </option>
              ))}
            </select>
            {perdu && <span className="kalvor-muted">{MESSAGE_JOUEUR_SUPPRIME}</span>}
          </label>
        );
      })}
      {message && <p role="status">{message}</p>}
    </div>
  );
}
