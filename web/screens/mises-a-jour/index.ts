export {
  EcranMisesAJour,
  texteProgression,
  TEXTE_VERIFICATION_EN_COURS,
} from './ecran-mises-a-jour';
