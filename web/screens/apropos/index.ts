// The About screen's content.
export {
  contenuAPropos,
  STYLE_CARTE_EDITEUR,
  type ContenuAPropos,
  type LigneAPropos,
} from './contenu-apropos';
export { EcranAPropos } from './ecran-apropos';
