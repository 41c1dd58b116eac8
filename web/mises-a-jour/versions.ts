// Version numbers as the update server and this device write them.

/** The first three parts, "v" dropped, a part that is not a number read as 0. */
function parties(version: unknown): number[] {
  const texte = String(version ?? '')
    .trim()
    .replace(/^v/i, '');
  const lues = texte.split('.').map((p) => {
    const n = Number.parseInt(p, 10);
    return Number.isFinite(n) ? n : 0;
  });
  return [0, 1, 2].map((i) => lues[i] ?? 0);
}

/** 1 when a is newer than b, -1 when older, 0 when the same version. */
export function comparerVersions(a: unknown, b: unknown): -1 | 0 | 1 {
  const pa = parties(a);
  const pb = parties(b);
  for (let i = 0; i < 3; i += 1) {
    if (pa[i] > pb[i]) return 1;
    if (pa[i] < pb[i]) return -1;
  }
  return 0;
}

/**
 * Numbers separated by dots, as the server announces a version: three, or
 * fewer when the last ones are zero ("2.1" is 2.1.0, as the comparison reads it).
 */
export function versionBienFormee(version: unknown): version is string {
  return typeof version === 'string' && /^\d{1,9}(?:\.\d{1,9}){0,2}$/.test(version);
}

/** `identifiantPaquet` without "com.kalvor.", every other run of characters as "-". */
export function slugApplication(identifiantPaquet: string): string {
  return identifiantPaquet
    .replace(/^com\.kalvor\./i, '')
    .replace(/[^A-Za-z0-9]+/g, '-')
    .toLowerCase();
}
