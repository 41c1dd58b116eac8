// The one way from the web interface to a host (desktop, mobile) or, when
// none is present, to what the browser itself can do. Each host service is
// a climb of the same ladder (appel.ts) with its answers checked
// (reponses.ts); apart from the team sharing commands, none throws: failures
// come back as `ok: false` with a French message ending with the host's or
// the browser's own text.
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
  ouvrirDossierLocal,
  partagerFichier,
  type ContenuFichier,
  type ResultatFichier,
} from './fichiers';
export { imprimerPdf } from './impression';
export { ouvrirWhatsApp, adresseWhatsApp, type ResultatWhatsApp } from './whatsapp';
export { renduPdfNatifDisponible, rendrePagesPdf, type ResultatPagesPdf } from './pages-pdf';
export {
  demarrerServeurWifi,
  arreterServeurWifi,
  lireEtatServeurWifi,
  majSnapshotDeltaWifi,
  majSnapshotWifi,
  tirerMutationsWifi,
  acquitterMutationsWifi,
  veillerMutationsWifi,
  revoquerSessionWifi,
  etatServeurParDefaut,
  PORT_WIFI_DEFAUT,
  type EtatServeurWifi,
  type MutationsTirees,
} from './serveur-wifi';
export {
  lireManifesteMaj,
  lirePlateformeMaj,
  telechargerEtInstallerMaj,
  installerApkVerifie,
  type ReponseManifeste,
  type ResultatMaj,
  type ProgressionMaj,
} from './mise-a-jour';
export { ecouterBoutonRetourMobile } from './bouton-retour';
export type { ResultatSimple } from './resultats';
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
