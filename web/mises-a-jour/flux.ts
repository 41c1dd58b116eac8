// The check and the installation wired to this page's host, deployment,
// backup and journal. Screens call these; tests call the functions they
// wrap with their own dependencies.
import { ajouterJournal } from '../security';
import { sauvegardePreventive } from '../backup';
import {
  enregistrerFichierLocal,
  hotePresent,
  lireManifesteMaj,
  lirePlateformeMaj,
  telechargerEtInstallerMaj,
} from '../bridge';
import { DEPLOIEMENT } from '../deploiement';
import {
  installerMiseAJour,
  type ProgressionInstallation,
  type ResultatInstallation,
} from './installation';
import type { ManifesteMaj } from './manifeste';
import { verifierMiseAJour, type ResultatVerificationMaj } from './verification';
import { slugApplication } from './versions';

export async function verifierMiseAJourAppareil(
  versionCourante: string,
  identifiantPaquet: string,
): Promise<ResultatVerificationMaj> {
  return await verifierMiseAJour({
    versionCourante,
    slug: slugApplication(identifiantPaquet),
    plateforme: await lirePlateformeMaj(),
    maj: DEPLOIEMENT.maj,
    lireManifesteHote: lireManifesteMaj,
  });
}

export async function installerMiseAJourAppareil(
  manifeste: ManifesteMaj,
  utilisateur: string,
  progression: (p: ProgressionInstallation) => void,
): Promise<ResultatInstallation> {
  const qui = utilisateur || 'proprietaire';
  return await installerMiseAJour(manifeste, progression, {
    maj: DEPLOIEMENT.maj,
    plateforme: await lirePlateformeMaj(),
    sauvegardePreventive: () => sauvegardePreventive({ utilisateur: qui }),
    journaliser: async (action, cible, details) => {
      await ajouterJournal(qui, action, cible, details);
    },
    telechargerHote: hotePresent() ? telechargerEtInstallerMaj : null,
    enregistrerFichier: (nom, type, fichier) => enregistrerFichierLocal(nom, type, fichier, true),
  });
}
