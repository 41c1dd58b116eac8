// The one way from the web interface to a host (desktop, mobile) or, when
// none is present, to what the browser itself can do.
export {
  hoteBureau,
  hoteMobile,
  hotePresent,
  plateformeHote,
  texteErreur,
  type HoteBureau,
  type PluginMobile,
  type Plateforme,
} from './detection';
export {
  octetsVersBase64,
  texteVersBase64,
  base64VersOctets,
  nomDossierApplication,
  dossierApplication,
} from './encodage';
export {
  enregistrerFichierLocal,
  imprimerPdf,
  ouvrirWhatsApp,
  adresseWhatsApp,
  ouvrirUrlExterne,
  renduPdfNatifDisponible,
  rendrePagesPdf,
  partagerFichier,
  demarrerServeurWifi,
  arreterServeurWifi,
  lireEtatServeurWifi,
  majSnapshotDeltaWifi,
  majSnapshotWifi,
  tirerMutationsWifi,
  acquitterMutationsWifi,
  veillerMutationsWifi,
  revoquerSessionWifi,
  lireManifesteMaj,
  lirePlateformeMaj,
  telechargerEtInstallerMaj,
  installerApkVerifie,
  ecouterBoutonRetourMobile,
  etatServeurParDefaut,
  PORT_WIFI_DEFAUT,
  type ContenuFichier,
  type ResultatFichier,
  type ResultatSimple,
  type ResultatWhatsApp,
  type ResultatPagesPdf,
  type ReponseManifeste,
  type ResultatMaj,
  type ProgressionMaj,
  type EtatServeurWifi,
  type MutationsTirees,
} from './operations';
export { majCalendrierWifi, type ResultatCalendrierWifi } from './calendrier-wifi';
export type { VeilleHote } from './hors-fil';
export {
  CLE_SESSION_UID,
  ecrireLocal,
  ecrireSession,
  lireJsonLocal,
  lireLocal,
  lireSession,
  retirerLocal,
  retirerSession,
} from './stockage';
export {
  copieHotePossible,
  demanderStockagePersistant,
  ecrireCopieClub,
  ecrireCopieClubParRoute,
  lireCopieClub,
  lireStockagePersistant,
  routeCopieHote,
  type CopieClubHote,
  type EtatStockagePersistant,
} from './conservation';
export {
  erreurDeReseau,
  MESSAGE_HOTE_FERME,
  signalerHoteInjoignable,
  surveillerFermetureHote,
} from './hote-ferme';
