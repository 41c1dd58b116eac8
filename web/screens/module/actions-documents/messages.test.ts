import { describe, expect, it } from 'vitest';
import { messageExport, messageImpression } from './messages';

describe('document messages', () => {
  // The short orientation form in brackets, never brackets inside brackets.
  it.each([
    [messageImpression({ ok: true }, 'portrait'), 'Impression prête (A4 Portrait).'],
    [messageExport({ ok: true }, 'portrait'), 'Export PDF terminé (A4 Portrait).'],
    [
      messageExport({ ok: true, message: 'Fichier enregistré dans : /d/Liste.pdf' }, 'landscape'),
      'Fichier enregistré dans : /d/Liste.pdf (A4 Paysage)',
    ],
    [
      messageImpression(
        { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." },
        'landscape',
      ),
      "Aperçu d'impression A4 envoyé vers l'imprimante (A4 Paysage).",
    ],
    [messageImpression({ ok: false }, 'portrait'), 'Impression impossible.'],
  ])('%s', (message, attendu) => {
    expect(message).toBe(attendu);
    expect(message).not.toMatch(/\([^)]*\(/);
  });
});
