import { describe, expect, it } from 'vitest';
import { messageExport, messageImpression } from './messages';

describe('document messages', () => {
  // The orientation label carries its own brackets: it is never put inside others.
  it.each([
    [
      messageImpression({ ok: true }, 'portrait'),
      'Impression prête. Orientation : Portrait (A4 vertical).',
    ],
    [
      messageExport({ ok: true }, 'portrait'),
      'Export PDF terminé. Orientation : Portrait (A4 vertical).',
    ],
    [
      messageExport({ ok: true, message: 'PDF enregistré : Liste.pdf' }, 'landscape'),
      'PDF enregistré : Liste.pdf. Orientation : Paysage (A4 horizontal).',
    ],
    [messageImpression({ ok: false }, 'portrait'), 'Impression impossible.'],
  ])('%s', (message, attendu) => {
    expect(message).toBe(attendu);
    expect(message).not.toMatch(/\([^)]*\(/);
  });
});
