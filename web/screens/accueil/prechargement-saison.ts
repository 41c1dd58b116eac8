// The season's records read ahead of Home on the owner's device: started at
// boot, the read runs while the PIN is typed and checked, and Home then
// paints its board from memory instead of waiting for 10 000 records. The
// records stay in this page's memory as Home keeps them anyway; nothing is
// shown before the PIN is accepted. The figures are computed ahead too.
import { sourceLocale } from '../module/source';
import { cacheSaison } from './cache-saison';

export function prechargerTableauSaison(): void {
  // A failed read costs only the head start: Home reads again itself.
  void cacheSaison
    .lire(sourceLocale)
    .then((fiches) => cacheSaison.chiffres(fiches))
    .catch(() => undefined);
}
