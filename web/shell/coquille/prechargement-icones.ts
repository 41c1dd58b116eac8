// The shell's icons are SVG files, and the browser parses each one as a
// small document of its own, one task each, the first time it is used.
// Unlocking draws the header, the drawers and home at once: some twenty such
// tasks then held up the home screen. They are loaded instead while the PIN
// screen waits for the user, and kept, so unlocking finds them parsed.
import { catalogueModules } from '../../core';
import { cheminPublic } from '../../types';
import { ICONES_NAVIGATION } from './navigation';

/** Icons the header shows (both theme buttons: the theme may change before unlocking). */
const ICONES_ENTETE = [
  'menu',
  'mode-sombre',
  'mode-clair',
  'parametres',
  'cadenas',
  'ajouter',
  'imprimer',
  'aide',
];

export function iconesCoquille(): string[] {
  return [
    ...new Set([...ICONES_ENTETE, ...ICONES_NAVIGATION, ...catalogueModules.map((m) => m.icone)]),
  ];
}

// Held for the life of the page so the loaded images stay in the browser's cache.
const chargees: HTMLImageElement[] = [];

export function prechargerIconesCoquille(): void {
  if (chargees.length > 0 || typeof Image === 'undefined') return;
  for (const nom of iconesCoquille()) {
    const image = new Image();
    image.src = cheminPublic(`icones/${nom}.svg`);
    chargees.push(image);
  }
}
