// Place of the sharing card (server start and stop, connected devices) at the
// top of the team screen. The local-network sharing work provides the card;
// until it lands, nothing is shown here.
import type { ReactElement } from 'react';

export function CartePartage(): ReactElement | null {
  return null;
}
