// @vitest-environment node
// Each code is drawn to PNG by librsvg and read back by zbar, a reader we did
// not write, so a wrong mask, format word or codeword order cannot pass.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { correctionReedSolomon, matriceQr, qrCodeSvg } from './qr-code';

const dossier = mkdtempSync(join(tmpdir(), 'kalvor-qr-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const PREFIXE = 'data:image/svg+xml;charset=utf-8,';
let numero = 0;

/** Renders the data URL with rsvg-convert and returns the bytes zbarimg reads. */
function decoder(url: string): Buffer {
  expect(url.startsWith(PREFIXE)).toBe(true);
  const svg = decodeURIComponent(url.slice(PREFIXE.length));
  const base = join(dossier, `qr-${numero++}`);
  writeFileSync(`${base}.svg`, svg);
  execFileSync('rsvg-convert', ['-w', '600', '-h', '600', '-o', `${base}.png`, `${base}.svg`]);
  return execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', `${base}.png`]);
}

const ascii = (n: number): string =>
  Array.from({ length: n }, (_, i) => String.fromCharCode(33 + ((i * 7) % 94))).join('');
const LIEN = 'http://192.168.1.20:47820/rejoindre-equipe?invite=042917';

describe('qrCodeSvg read back by a standard reader', () => {
  const cas: [string, string, number, number][] = [
    // label, text, expected version, expected size
    ['1 octet', 'A', 1, 21],
    ['17 octets', ascii(17), 1, 21],
    ['18 octets', ascii(18), 2, 25],
    ['53 octets', ascii(53), 3, 29],
    ['150 octets', ascii(150), 7, 45],
    ['192 octets', ascii(192), 8, 49],
    ['non ASCII', 'Équipe « Lions » — à vous ⚽ 日本', 3, 29],
    ['lien d’invitation', LIEN, 4, 33],
  ];
  it.each(cas)('%s', (_libelle, texte, version, taille) => {
    const m = matriceQr(texte);
    expect([m.version, m.taille]).toEqual([version, taille]);
    expect(decoder(qrCodeSvg(texte)).equals(Buffer.from(texte, 'utf8'))).toBe(true);
  });

  it('keeps the first 192 bytes of a longer text, in version 8', () => {
    const texte = ascii(300);
    expect(matriceQr(texte).taille).toBe(49);
    expect(decoder(qrCodeSvg(texte)).toString('latin1')).toBe(texte.slice(0, 192));
  });

  it('counts non-ASCII characters by their UTF-8 bytes', () => {
    // 9 two-byte letters are 18 bytes: one too many for version 1.
    expect(matriceQr('é'.repeat(8)).version).toBe(1);
    expect(matriceQr('é'.repeat(9)).version).toBe(2);
  });
});

describe('qrCodeSvg structure', () => {
  it('writes the version blocks from version 7 only', () => {
    const lire = (m: ReturnType<typeof matriceQr>, transpose: boolean): number => {
      let mot = 0;
      for (let i = 0; i < 18; i++) {
        const a = Math.floor(i / 3);
        const b = m.taille - 11 + (i % 3);
        if (transpose ? m.sombre[b][a] : m.sombre[a][b]) mot |= 1 << i;
      }
      return mot;
    };
    const v7 = matriceQr(ascii(150));
    const v8 = matriceQr(ascii(192));
    expect([lire(v7, false), lire(v7, true)]).toEqual([0x7c94, 0x7c94]);
    expect([lire(v8, false), lire(v8, true)]).toEqual([0x85bc, 0x85bc]);
    // Below 7 the same cells are data, not reserved.
    const v6 = matriceQr(ascii(130));
    expect(v6.version).toBe(6);
    expect(v6.fonction[0][v6.taille - 11]).toBe(false);
  });

  it('draws the SVG in the documented form', () => {
    const svg = decodeURIComponent(qrCodeSvg('A', 200).slice(PREFIXE.length));
    expect(svg).toMatch(
      /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" width="200" height="200" viewBox="0 0 29 29"><rect width="100%" height="100%" fill="#FFFFFF"\/><path fill="#111318" d="(M\d+,\d+h1v1h-1z)+"\/><\/svg>$/,
    );
    // The top-left finder starts the path: its first dark module sits inside the quiet zone.
    expect(svg).toContain('d="M4,4h1v1h-1zM5,4h1v1h-1z');
    expect(qrCodeSvg('A')).toContain('width%3D%22220%22');
  });

  it('escapes the data URL as a URI component', () => {
    const url = qrCodeSvg('x');
    const corps = url.slice(PREFIXE.length);
    expect(corps).toMatch(/^[A-Za-z0-9\-_.!~*'()%]+$/);
    expect(corps.startsWith('%3Csvg%20xmlns%3D%22http%3A%2F%2F')).toBe(true);
  });

  it('computes Reed–Solomon codewords of a known block', () => {
    // "HELLO WORLD" at version 1-M is the textbook example; its data and EC words are published.
    const donnees = Uint8Array.from([
      32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17,
    ]);
    expect(Array.from(correctionReedSolomon(donnees, 10))).toEqual([
      196, 35, 39, 119, 235, 215, 231, 226, 93, 23,
    ]);
  });
});
