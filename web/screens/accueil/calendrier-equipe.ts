// The team calendar as the LAN server serves it to phones that subscribed:
// the same events and text as the exported file, read from the store.
import { lireFiches, lireStructure } from '../../core';
import { TABLE_MATCHS, TABLE_SEANCES } from './chiffres-saison';
import { ecrireCalendrierIcs, evenementsAVenir } from './calendrier-ics';

export async function calendrierEquipeIcs(maintenant: Date = new Date()): Promise<string> {
  const [matchs, seances, structure] = await Promise.all([
    lireFiches(TABLE_MATCHS),
    lireFiches(TABLE_SEANCES),
    lireStructure(),
  ]);
  return ecrireCalendrierIcs(
    evenementsAVenir({ [TABLE_MATCHS]: matchs, [TABLE_SEANCES]: seances }, maintenant),
    { nomCalendrier: structure.nomOrganisme, paysCode: structure.paysCode, maintenant },
  );
}
