// What the settings say about where the club is kept: whether the browser
// granted persistent storage, and the host's own copy beside it.
import type { EtatStockagePersistant } from '../../bridge';

const COPIE_HOTE = " L'application garde aussi une copie du club dans son propre dossier.";

export function texteStockagePersistant(etat: EtatStockagePersistant, copieHote: boolean): string {
  const copie = copieHote ? COPIE_HOTE : '';
  if (etat === 'accorde') {
    return `Stockage persistant accordé : le navigateur n'effacera pas les données du club pour faire de la place.${copie}`;
  }
  if (etat === 'refuse') {
    return `Stockage persistant refusé par le navigateur : il peut effacer les données du club quand la place manque.${copie}`;
  }
  return `Stockage persistant non proposé par ce navigateur.${copie}`;
}
