// The deployment settings of this build. Vite picks the file: the root
// deployment file, or the test deployment for the test program's page.
import brut from '@deploiement';
import { lireDeploiement, type Deploiement } from './deploiement';

export { lireDeploiement };
export type { Deploiement, DeploiementMaj, Fabricant } from './deploiement';

export const DEPLOIEMENT: Readonly<Deploiement> = Object.freeze(lireDeploiement(brut));
