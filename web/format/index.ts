// French formats: every number, amount and date the user sees goes through here.

export {
  analyserSaisieNombre,
  arrondirMontant,
  CHIFFRES_MAX_SAISIE,
  formaterMontant,
  formaterNombreFr,
  formaterNombreSaisie,
  grouperParTrois,
  libelleDevise,
  lireNombreSaisie,
  nettoyerTexteNombre,
  versNombre,
  type LectureSaisieNombre,
} from './nombres';
export { montantEnLettres, motsDevise } from './lettres';
export {
  estChampDistance,
  estChampMontant,
  estChampPourcentage,
  formaterValeurChamp,
  type ChampFormat,
} from './champs';
export { CODE_PAYS_DEFAUT, PAYS, paysParCode, type Pays } from './pays';
export { aujourdhui, dateIsoVersAffichage, formaterDateFr, horodatageVersAffichage } from './dates';
