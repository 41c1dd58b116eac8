// The update flow without React: the change log, the reminder and welcome
// rules, the signed-manifest check and the verified installation.
export { comparerVersions, slugApplication, versionBienFormee } from './versions';
export { stockageNavigateur, type StockageCles } from './stockage';
export {
  acquitterBienvenue,
  bienvenueApresMaj,
  CLE_ANCRE_RAPPEL_MAJ,
  CLE_BIENVENUE_MAJ,
  CLE_DERNIERE_VERIFICATION_MAJ,
  CLE_DERNIERE_VERSION_VUE,
  dateDerniereVerification,
  DELAI_RAPPEL_MAJ_MS,
  noterVerificationMaj,
  rappelMajDu,
} from './rappel';
export {
  base64UrlVersOctets,
  empreinteManifeste,
  lireManifeste,
  MESSAGES_MANIFESTE,
  nomFichierSur,
  STATUT_CERTIFIE,
  tailleAnnoncee,
  TAILLE_MAX_MANIFESTE_CARACTERES,
  texteSigne,
  verifierManifeste,
  verifierOffre,
  verifierSignatureManifeste,
  type ManifesteMaj,
  type Verdict,
} from './manifeste';
export {
  adressesManifeste,
  DELAI_MANIFESTE_DIRECT_MS,
  MESSAGE_HORS_CONNEXION,
  MESSAGE_REFUS_SECURITE,
  verifierMiseAJour,
  type DependancesVerification,
  type ReponseManifesteHote,
  type ResultatVerificationMaj,
} from './verification';
export {
  ACTION_INSTALLATION,
  ACTION_TELECHARGEMENT,
  installerMiseAJour,
  MESSAGE_COUPE,
  MESSAGE_ENDOMMAGE,
  MESSAGE_SIGNATURE_INVALIDE,
  nomPaquet,
  OCTETS_PAR_MO,
  type DependancesInstallation,
  type ProgressionInstallation,
  type ResultatInstallation,
} from './installation';
export { GardeMaj, type OperationMaj } from './garde';
export {
  blocsJournal,
  FILTRES_JOURNAL,
  idFiltreJournal,
  JOURNAL_NOUVEAUTES,
  type BlocVersion,
  type CategorieChangement,
  type EntreeJournalNouveautes,
  type FiltreJournal,
} from './journal-nouveautes';
export { installerMiseAJourAppareil, verifierMiseAJourAppareil } from './flux';
