// Shrinks the phone header title until it fits: first the size, then the
// letter spacing, then the size again down to the floor. Bounded in rounds
// so a pathological layout can never hang the frame.

export const TITRE_TAILLE_MIN_PX = 10;
export const TITRE_TAILLE_MAX_PX = 16.5;
export const TITRE_TAILLE_PALIER_PX = 11.2;
export const TITRE_ESPACEMENT_PLANCHER_EM = -0.04;
export const TITRE_TOURS_MAX = 60;
const LARGEUR_BOITE_MIN_PX = 40;
const TOLERANCE_DEBORDEMENT_PX = 0.5;

const arrondi = (n: number, decimales: number): number => Number(n.toFixed(decimales));

export function mesurerEtAjusterTitre(
  element: HTMLElement | null,
  telephone: boolean,
  min = TITRE_TAILLE_MIN_PX,
  max = TITRE_TAILLE_MAX_PX,
): void {
  if (!element) return;
  if (!telephone) {
    element.style.fontSize = '';
    element.style.letterSpacing = '';
    return;
  }
  let taille = max;
  let espacement = 0;
  element.style.fontSize = `${taille}px`;
  element.style.letterSpacing = '';
  if (element.clientWidth < LARGEUR_BOITE_MIN_PX) return;
  const palier = Math.max(min, TITRE_TAILLE_PALIER_PX);
  for (let tour = 0; tour < TITRE_TOURS_MAX; tour += 1) {
    if (element.scrollWidth - element.clientWidth <= TOLERANCE_DEBORDEMENT_PX) return;
    if (taille > palier) {
      taille = Math.max(palier, arrondi(taille - 0.4, 2));
    } else if (espacement > TITRE_ESPACEMENT_PLANCHER_EM) {
      espacement = Math.max(TITRE_ESPACEMENT_PLANCHER_EM, arrondi(espacement - 0.005, 3));
    } else if (taille > min) {
      taille = Math.max(min, arrondi(taille - 0.3, 2));
    } else {
      return;
    }
    element.style.fontSize = `${taille}px`;
    element.style.letterSpacing = espacement ? `${espacement}em` : '';
  }
}
