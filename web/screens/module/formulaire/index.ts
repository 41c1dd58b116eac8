// The generic record form and its rules.
export { FormulaireFiche, type ProprietesFormulaire } from './formulaire-fiche';
export { Dialogue, DialogueProtectionSaisie, DialogueSuppression } from './dialogue';
export { agencementLarge, agencementTelephone, estimerLargeurLibelle } from './agencement';
export { aideChamp, libelleCourt, placeholderChamp } from './libelles';
export {
  champRequis,
  cleBrouillon,
  lireSaisieNombre,
  validerFiche,
  valeursCalculees,
  valeursNouvelleFiche,
  type ValeursFormulaire,
} from './saisie';
