// What the principal device shows about its sharing: the badge, the time of
// each session's last activity, and the host's notices about its sharing files.

/** "Dernière activité" of a session: hours, minutes, seconds in French format. */
export function heureActivite(ms: unknown): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '—';
  return new Date(ms).toLocaleTimeString('fr-FR', {
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
}

/** The principal's sharing badge, from the server state the host last reported. */
export function badgeServeurPartage(etat: { actif?: unknown; url_base?: unknown } | null): {
  actif: boolean;
  texte: string;
} {
  const actif = etat?.actif === true;
  const url = typeof etat?.url_base === 'string' ? etat.url_base : '';
  return { actif, texte: actif ? `Actif · ${url}` : 'Serveur Wi-Fi arrêté' };
}

/**
 * The host's French notices about damage it found in its sharing files at a
 * start (what it kept, where it put the damaged file), oldest first.
 */
export function avisAvariesServeur(etat: Record<string, unknown> | null): string[] {
  const avaries: unknown[] = Array.isArray(etat?.avaries) ? etat.avaries : [];
  return avaries.flatMap((a) => {
    const message = a && typeof a === 'object' ? (a as { message?: unknown }).message : undefined;
    return typeof message === 'string' && message !== '' ? [message] : [];
  });
}
