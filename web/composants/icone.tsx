import { cheminPublic } from '../types';

/** One interface icon: decorative, so hidden from assistive technology. */
export function Icone({ nom, taille = 20 }: { nom: string; taille?: number }) {
  return (
    <img
      className="kalvor-icone"
      src={cheminPublic(`icones/${nom}.svg`)}
      alt=""
      aria-hidden="true"
      width={taille}
      height={taille}
      style={taille === 20 ? undefined : { width: taille, height: taille }}
      draggable={false}
    />
  );
}
