// Sharing that ran when the principal last stopped starts again at the next
// start: what the store remembers of the last run, and the setting that
// allows the resume.
import { PORT_WIFI_DEFAUT } from '../../bridge';
import { ajouterJournal, ecrireMeta, ecrireParametre, lireMeta, lireParametre } from '../../core';

/** Meta key: whether sharing ran when the page last started or stopped it, and on which port. */
export const CLE_DERNIER_PARTAGE = 'partage_wifi_dernier_etat';
/** Setting: sharing that ran at the last stop starts again at the next start (on unless false). */
export const CLE_REPRISE_PARTAGE = 'reprendre_partage_demarrage';
export const LIBELLE_REPRISE_PARTAGE = 'Reprendre le partage au démarrage';
export interface DernierPartage {
  actif: boolean;
  port: number;
}

/** The setting "Reprendre le partage au démarrage" (on unless turned off). */
export async function repriseVoulue(): Promise<boolean> {
  return (await lireParametre<unknown>(CLE_REPRISE_PARTAGE, true).catch(() => true)) !== false;
}

export async function definirReprise(utilisateur: string, active: boolean): Promise<void> {
  await ecrireParametre(CLE_REPRISE_PARTAGE, active);
  await ajouterJournal(
    utilisateur,
    'REGLAGE_REPRISE_WIFI',
    'serveur_lan',
    active ? 'active' : 'desactivee',
  );
}

export async function lireDernierPartage(): Promise<DernierPartage | null> {
  const brut = await lireMeta<unknown>(CLE_DERNIER_PARTAGE, null).catch(() => null);
  if (!brut || typeof brut !== 'object') return null;
  const { actif, port } = brut as Record<string, unknown>;
  return {
    actif: actif === true,
    port:
      typeof port === 'number' && Number.isInteger(port) && port > 0 && port <= 65535
        ? port
        : PORT_WIFI_DEFAUT,
  };
}

/** Remembered for the next start; a failed write only costs that resume. */
export async function noterDernierPartage(dernier: DernierPartage): Promise<void> {
  await ecrireMeta(CLE_DERNIER_PARTAGE, dernier).catch(() => undefined);
}
