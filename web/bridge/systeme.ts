// How the messages name the host's system.
import type { VoieHote } from './appel';

/**
 * The host's system in messages. The desktop host's page runs on the host's
 * own machine, so the engine's system is the host's.
 */
export function systeme(voie: VoieHote): string {
  if (voie !== 'bureau') return 'Android';
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  return /Linux/i.test(agent) && !/Android/i.test(agent) ? 'Linux' : 'Windows';
}
